"""What every REST request goes through, and the routes of the service itself."""
import json

import pytest
import yaml

from harness.ftp import PASSWORD, USER, FtpServer
from harness.images import PNG, encoded, picture, text64
from harness.page import Page
from harness.rest import DOCUMENTS, JOBS, SYSADMIN_PASSWORD, Api, failure, ok, require_tokens
from harness.wine import PATIENCE, ROOT, wait_until, windows_path

SCANNERS = "/api/device/scanners"
TOKENS = "/api/auth/tokens"
DISALLOWED = (401, -2136)


def token_path(holder):
    return f"{TOKENS}/{json.loads(holder.token['info'])['uid']}"


def test_requests_that_fit_no_route_get_their_status(api, page):
    for method, path, headers, expected in [
        ("GET", SCANNERS + "/", {}, (404, -2112)),
        ("GET", JOBS + "/a.b", {}, (404, -2112)),
        ("GET", JOBS + "/unknown", {}, (404, -1034)),
        ("DELETE", "/KVTAPI/ScanJobs/unknown", {}, (404, -1034)),
        ("DELETE", f"{JOBS}/{page.id}", {}, (404, -1034)),
        ("GET", "/api/server", {"kvt-api-version": "20260331"}, (505, -2207)),
        ("GET", SCANNERS + "?type=-1", {}, (400, -2113)),
    ]:
        assert failure(api.request(method, path, headers=headers)) == expected, path

    wrong_method = api.request("PUT", "/api/server")
    assert wrong_method.headers["Allow"] == "GET, PATCH"
    assert wrong_method.json() == {"statusCode": 405, "code": -2112, "message": "This endpoint only supports GET, PATCH."}
    assert ok(api.get(SCANNERS + "?type=512", headers={"KVT-API-VERSION": "20230905"})).json() == []


def test_every_route_but_the_version_needs_the_api_key(stopped_host):
    stopped_host.configure(**{"KVT-API-KEY": "sesame"})
    api = Api(stopped_host.start())
    assert ok(api.get("/api/server/version?x=1")).json() == {"version": "20260331", "compatible": True,
                                                             "moduleVersions": {"core": "1.0.0"}}
    assert failure(api.get("/api/server")) == failure(api.get("/api/none", headers={"KVT-API-KEY": "x"})) == (401, -1001)
    ok(api.get("/api/server", headers={"kvt-api-key": "sesame"}))


def test_bodies_of_every_size_and_form_are_read_and_bad_ones_change_nothing(api, host):
    def level(**body):
        return ok(api.patch("/api/server", **body)).json()["logLevel"]

    assert level(json={"logLevel": 1}) == 1
    assert level(json={"padding": "é" * 1_000_000, "logLevel": 0}) == 0
    assert level(data={"first": "field"}, files={"file": ("a.json", '{"logLevel": 1}')}) == 1

    for value in [5, -1, "0", 0.5, None]:
        assert failure(api.patch("/api/server", json={"logLevel": value, "status": "stopped"})) == (400, -2113)
    assert failure(api.patch("/api/server", json=[{"logLevel": 0}])) == (400, -1001)
    for malformed in [b'{"logLevel": 0', b"\xff\x00", b"[" * 100_000]:
        assert level(data=malformed) == 1
    ok(api.patch("/api/server", data=b"--x", headers={"Content-Type": "multipart/form-data; boundary=y"}), 400)

    oversized = Api(host, headers={"Content-Length": str(1 << 30)}).begin("PATCH", "/api/server")
    assert oversized.getresponse().status == 413
    assert api.get("/api/server").json() == {"logLevel": 1}


def test_a_body_of_json_that_is_no_object_gets_the_service_s_own_words_and_changes_nothing(api):
    """Every route that reads a body as an object, where the JSON library's own complaint was the answer."""
    document, job = api.create_document(), api.create_job(autoRun=False)
    general_failure = {"statusCode": 400, "code": -1001, "message": "General failure."}
    for method, path in [("PATCH", "/api/server"), ("POST", JOBS), ("POST", "/api/server/login"),
                         ("POST", DOCUMENTS), ("PATCH", document.prefix), ("POST", "/api/storage/pdf/merge-jobs"),
                         ("POST", "/api/app/webviews"), ("POST", "/api/device/capture"), ("PATCH", job.prefix),
                         ("POST", job.prefix + "/process")]:
        for body in [[1], []]:
            response = api.request(method, path, json=body)
            assert (response.status_code, response.json()) == (400, general_failure), (path, body)
    assert job.state()["status"] == "pending"
    legacy = api.post("/KVTAPI/ScanJobs", json=[1])
    assert (legacy.status_code, legacy.text) == (400, "General failure.")


def test_one_off_requests_leave_nothing_behind(api, host):
    ok(api.get(SCANNERS))
    for _ in range(5):
        ok(api.patch("/api/server", json={"padding": "x" * 100_000}))
        api.post(JOBS, json={"device": 1})
    wait_until(lambda: not [*host.home.glob("cache/*"), *host.home.glob("request-parts/*")])


def test_a_client_stops_the_service_and_still_gets_its_answer(api, host):
    assert ok(api.patch("/api/server", json={"status": "stopped"})).json() == {"logLevel": 0}
    assert host.process.wait(PATIENCE) == 0


def test_the_description_refers_to_nothing_that_it_lacks():
    text = (ROOT / "docs/openapi.yaml").read_text()
    components = yaml.safe_load(text)["components"]
    for reference in text.split("#/components/")[1:]:
        kind, name = reference.split("'")[0].split("/")
        assert name in components[kind]


@pytest.fixture
def guarded(stopped_host):
    return Api(require_tokens(stopped_host).start())


def test_the_administrator_logs_in(guarded, stopped_host):
    assert failure(guarded.get(SCANNERS)) == DISALLOWED
    assert failure(guarded.get("/api/server", headers={"Authorization": "Bearer a.b.c"})) == DISALLOWED
    assert failure(guarded.post("/api/server/login", json={"password": "wrong"})) == (401, -2113)
    assert failure(guarded.post("/api/server/login", json={"password": 1})) == (400, -2113)

    sysadmin = guarded.log_in()
    ok(sysadmin.patch("/api/server", json={"logLevel": 1}))
    user = guarded.log_in().issue_token()
    ok(user.get(SCANNERS))
    stopped_host.restart()
    ok(user.get("/api/server"))

    log = (stopped_host.home / "log/qxs.log").read_text()
    assert "send back:" in log
    assert SYSADMIN_PASSWORD not in log and user.token["accessToken"].split(".")[2] not in log


def test_a_locked_service_opens_with_the_login(stopped_host):
    api = Api(require_tokens(stopped_host, "--locked").start())
    user = api.log_in().issue_token()
    stopped_host.restart()
    assert failure(user.get("/api/server")) == (423, -2138)
    api.log_in()
    ok(user.get("/api/server"))


def test_roles_decide_who_issues_reads_and_deletes_tokens(guarded):
    admin = guarded.log_in().issue_token("admin")
    user, other = admin.issue_token(), admin.issue_token()
    claims = {"username": "Bob", "userid": "bob", "allowedIPDomains": ["localhost"]}

    for response in [admin.post(TOKENS, json=claims | {"role": "admin"}), user.post(TOKENS, json=claims | {"role": "user"}),
                     user.get(TOKENS), user.get(token_path(other)), user.delete(token_path(other))]:
        assert failure(response) == DISALLOWED
    assert failure(admin.post(TOKENS, json={"role": "user"})) == failure(admin.get(TOKENS + "/none")) == (400, -2113)
    assert failure(admin.delete(TOKENS + "/none")) in [(400, -3002), (400, -3003)]
    assert ok(admin.get(TOKENS)).json() == []
    assert user.get(token_path(user)).json() == admin.get(token_path(user)).json() == json.loads(user.token["info"])

    ok(user.delete(token_path(user)), 204)
    ok(admin.delete(token_path(other)), 204)
    assert failure(user.get("/api/server")) == failure(other.get("/api/server")) == DISALLOWED

    brief = admin.issue_token(duration=1)
    wait_until(lambda: not brief.get("/api/server").ok)
    assert failure(brief.get("/api/server")) == (401, -2139)


def test_a_token_carries_rights_and_a_job_keeps_its_claims(guarded):
    user = guarded.log_in().issue_token(scannerManagement={"allowListScanners": False})
    assert failure(user.get(SCANNERS)) == DISALLOWED
    assert failure(guarded.post(JOBS)) == DISALLOWED

    job = user.create_job(autoRun=False)
    ok(guarded.get(job.prefix))
    assert failure(job.delete(headers={"Authorization": "Bearer forged"})) == DISALLOWED
    assert job.state()["status"] == "pending"


def test_what_a_token_opened_closes_when_it_is_revoked(guarded, tmp_path):
    """A job closes with the token that opened it, and gives up its scanner; a page keeps the token's claims, and must
    ask whether it still stands."""
    (tmp_path / "a.bin").write_bytes(b"bytes")
    source, copy = windows_path(tmp_path / "a.bin"), windows_path(tmp_path / "b.bin")
    sysadmin = guarded.log_in()
    user = sysadmin.issue_token()
    job = user.create_job(autoRun=False)
    job_without_token = Api(guarded.host, job.prefix)
    ok(job_without_token.get())
    with Page(guarded.host) as page:
        page.activate("", 0, "", False, 0, 0, user.token["accessToken"])
        assert page.call("GetFile", source).payload == b"bytes"

        ok(user.delete(token_path(user)), 204)
        assert failure(user.get("/api/server")) == DISALLOWED
        for method, path, body in [
                ("GET", "", None), ("PATCH", "", {"status": "running"}), ("GET", "/next-page-info", None),
                ("GET", "/content", None), ("POST", "/process", {"command": "KVTCopyFile", "parameters": [source, copy]}),
                ("POST", "/process", {"command": "GetFile", "parameters": [source]})]:
            assert failure(job_without_token.request(method, path, json=body)) == (410, -1034), (method, path)
        for command, parameters in [("GetFile", [source]), ("CaptureImage", [False])]:
            assert page.call(command, *parameters).error == -2140, command
    assert not (tmp_path / "b.bin").exists()
    assert failure(sysadmin.get(job.prefix)) == (410, -1034)
    ok(sysadmin.create_job(autoRun=False).delete(), 204)


@pytest.mark.parametrize("command, options", [
    ("StartScan", lambda files: {"ui": {"bShowUI": False}, "transferMode": 1,
                                 "fileXfer": {"fileName": files, "fileFormat": 2}}),
    ("AcquireImage", lambda files: {"IfShowUI": False, "TransferMode": 1, "SetFileXferInfo": [files, 2]}),
])
def test_a_revoked_token_ends_the_scan_that_it_let_a_page_start(guarded, tmp_path, command, options):
    """As a job's scan ends: the scan answers as cancelled, and nothing that the scanner gives afterwards is sent to the
    page. The driver may finish the sheet that it has under way, as it does for a job, and scans no other."""
    host = guarded.host
    host.script_scanner(resolution=50, sheets=4, fault={"kind": "hold", "page": 2})
    files = tmp_path / "scans"
    files.mkdir()
    user = guarded.log_in().issue_token()
    with Page(host) as page:
        page.activate("", 0, "", False, 0, 0, user.token["accessToken"])
        scan = page.post(command, options(windows_path(files / "page<>.bmp")))
        page.await_event("OnPostTransferAsync")
        ok(user.delete(token_path(user)), 204)
        assert page.answer(scan).error == -1032

        (host.home / "virtual-scanner.release").touch()
        wait_until(lambda: not host.scan_workers())
        assert [event.event for event in page.events].count("OnPostTransferAsync") == 1
        assert page.call("HowManyImagesInBuffer").error == -2140
    assert {"page1.bmp"} <= {file.name for file in files.iterdir()} <= {"page1.bmp", "page2.bmp"}


def test_commands_that_waited_behind_a_running_one_are_refused_once_the_token_is_revoked(guarded, tmp_path):
    """A command is judged as it begins, not only as it comes: those that waited through the revocation run nothing,
    and nothing of them reaches the page."""
    host = guarded.host
    host.script_scanner(resolution=50, sheets=3, fault={"kind": "hold", "page": 2})
    (tmp_path / "a.png").write_bytes(encoded(picture()))
    user = guarded.log_in().issue_token()
    with Page(host) as page:
        page.activate("", 0, "", False, 0, 0, user.token["accessToken"])
        scan = page.post("AcquireImage", {"IfShowUI": False})
        page.await_event("OnPostTransferAsync")
        # Behind the scan in its queue, which the held sheet keeps from going on.
        waiting = [page.post("LoadImage", windows_path(tmp_path / "a.png"), 0) for _ in range(2)]
        waiting.append(page.post("LoadImageFromBase64Binary", text64(encoded(picture())), PNG, 0))
        changes = [event.event for event in page.events].count("OnBitmapChanged")

        ok(user.delete(token_path(user)), 204)
        assert page.answer(scan).error == -1032
        assert [page.answer(command).error for command in waiting] == [-2140] * len(waiting)
        assert [event.event for event in page.events].count("OnBitmapChanged") == changes
        (host.home / "virtual-scanner.release").touch()


def test_a_revoked_token_ends_the_transfer_that_it_let_a_page_start(guarded, tmp_path):
    (tmp_path / "ftp").mkdir()
    user = guarded.log_in().issue_token()
    with FtpServer(tmp_path / "ftp") as ftp, Page(guarded.host) as page:
        page.activate("", 0, "", False, 0, 0, user.token["accessToken"])
        for name, value in {"FTPUserName": USER, "FTPPassword": PASSWORD, "FTPPort": ftp.port}.items():
            page.ok(name, value)
        page.ok("LoadImageFromBase64Binary", text64(encoded(picture())), PNG, 0)
        gate = ftp.hold("a.bmp")
        upload = page.post("FTPUpload", "127.0.0.1", 0, "a.bmp")
        gate.await_transfer()
        ok(user.delete(token_path(user)), 204)
        assert page.answer(upload).error == -1032  # while the server still holds the file back
        gate.open()
        ftp.await_command("DELE")
        assert ftp.files() == []


def test_commands_are_no_way_around_a_token_s_rights(guarded):
    admin = guarded.log_in()
    barred = admin.issue_token(scannerManagement={"allowListScanners": False},
                               documentManagement={"allowCreateDocuments": False})
    commands = [("GetSources", [64, False, False]), ("CreateLocalStorage", ["{}"])]
    for holder, code in [(admin.issue_token(), 0), (barred, -2136)]:
        job = holder.create_job(autoRun=False)
        with Page(guarded.host) as page:
            page.activate("", 0, "", False, 0, 0, holder.token["accessToken"])
            for name, parameters in commands:
                response = job.post("/process", json={"command": name, "parameters": parameters})
                assert response.json().get("code", 0) == page.call(name, *parameters).error == code, name
        ok(job.delete(), 204)


def test_without_a_policy_there_are_no_tokens(api):
    assert failure(api.post(TOKENS, json={})) == failure(api.get(TOKENS)) == DISALLOWED
    assert failure(api.post("/api/server/login", json={"password": ""})) == (401, -2113)
