"""Scan jobs over REST, with the virtual scanner."""
import itertools
import json
import re
import shutil
import socket
import subprocess
import time
from contextlib import suppress

import pytest
from PIL import ImageSequence

from harness.crowd import content_length, read_head
from harness.host import MODULE_PREFIX
from harness.images import add, encoded, listed, picture
from harness.page import SCRIPT_VERSION, Page, Socket
from harness.pdf import check_pdf, pdf_info
from harness.rest import JOBS, Api, Job, failure, ok, page_number, picture_of
from harness.wine import BIN, PATIENCE, ROOT, wait_until, windows_path

X_RESOLUTION, PIXEL_TYPE = 0x1118, 0x0101


@pytest.fixture(autouse=True)
def script(stopped_host):
    """Scripts the scanner, whose pages are small."""
    def script(fault=None, page=1, **settings):
        faults = {"fault": {"kind": fault, "page": page}} if fault else {}
        stopped_host.script_scanner(resolution=50, **faults, **settings)

    script()
    return script


def release_scanner(host):
    (host.home / "virtual-scanner.release").touch()


def scanner(api, name="Virtual Scanner"):
    return next(entry for entry in ok(api.get("/api/device/scanners")).json() if entry["name"] == name)


def outcome(job):
    state = job.state()
    return state["status"], state["code"]


def test_a_job_from_its_creation_to_its_deletion(api, host):
    chosen = scanner(api)
    job = api.create_job(device=chosen["device"], config={"Resolution": 100, "PixelType": 1})
    assert job.created == {"jobuid": job.uid, "status": "running", "scanner": chosen}

    infos = [ok(job.get("/next-page-info")).json() for _ in range(3)]
    first = job.get("/next-page")
    assert (first.headers["Content-Type"], first.headers["Cache-Control"]) == ("image/png", "no-store")
    assert (page_number(picture_of(first)), picture_of(first).width) == (1, 827)
    assert job.remaining_pages() == [2, 3]
    assert "Content-Type" not in ok(job.get("/next-page-info"), 204).headers
    assert job.state() == {"status": "completed", "code": 0, "message": "Successful."}

    # Fetched pages stay until the job is deleted.
    assert infos[1]["url"] == f"{host.url}{job.prefix}/next-page?page={infos[1]['imageuid']}"
    assert page_number(job.next_page(page=infos[1]["imageuid"])) == 2
    assert ok(job.get("/next-page-info?page=2")).json() == infos[2]

    ok(job.delete(), 204)
    assert failure(job.get()) == failure(job.get("/next-page")) == failure(job.delete()) == (410, -1034)


def test_each_readme_recipe_scans_to_a_pdf_in_a_fresh_shell(host, tmp_path):
    section = re.search(r"## Scanning with curl(.*?)\n## ", (ROOT / "README.md").read_text(), re.S)[1]
    recipes = re.findall(r"```sh\n(.*?)```", section, re.S)
    assert len(recipes) == 2
    for number, commands in enumerate(recipes):
        folder = tmp_path / str(number)
        folder.mkdir()
        subprocess.run(["bash", "-euo", "pipefail", "-c", commands.replace("http://127.0.0.1:18622", host.url)],
                       cwd=folder, env={"PATH": "/usr/bin:/bin"}, timeout=PATIENCE, check=True)
        check_pdf(folder / "scan.pdf")
        assert pdf_info(folder / "scan.pdf")["Pages"] == "3", commands


def test_content_takes_the_form_that_the_query_asks_for(api, tmp_path):
    job = api.create_job()
    job.remaining_pages()
    stored = job.next_page(page=0)

    def pages(query):
        content = picture_of(job.get("/content?" + query))
        return content.format, [(page_number(frame), frame.size) for frame in ImageSequence.Iterator(content)]

    width, height = stored.size
    for query, expected in [
        ("type=image/tiff&pages=2,0-1", ("TIFF", [(3, stored.size), (1, stored.size), (2, stored.size)])),
        ("type=IMAGE/JPEG&pages=1&quality=50", ("JPEG", [(2, stored.size)])),
        ("page=2&scaleFactor=0.5", ("PNG", [(3, (width // 2, height // 2))])),
        # The number is where a resampled page has it; a cropped one would have it elsewhere.
        ("page=2&width=200", ("PNG", [(3, (200, round(200 * height / width)))])),
        (f"page=2&height={2 * height}&type=image/bmp", ("BMP", [(3, (2 * width, 2 * height))])),
    ]:
        assert pages(query) == expected, query
    assert page_number(job.next_page(page=2, rotation=180).rotate(180)) == 3
    assert job.next_page(page=0).tobytes() == stored.tobytes()

    (tmp_path / "a.pdf").write_bytes(ok(job.get("/content?title=Bills&password=pw&pages=0,2")).content)
    info = pdf_info(tmp_path / "a.pdf", "-upw", "pw")
    assert (info["Title"], info["Pages"], info["Encrypted"][:3]) == ("Bills", "2", "yes")

    for query in ["type=image/jpeg", "type=text/html", "quality=101", "width=0", "scaleFactor=0", "scaleFactor=1e999",
                  "rotation=nan", "rotation=1e300", "pages=3", "pages=2-0", "pages=0-2000000000", "pages=0,xyz", "page=3",
                  "compression=-1", "password=" + "p" * 33]:
        assert failure(job.get("/content?" + query)) == (400, -2113), query
    for query in ["scaleFactor=1e12", "scaleFactor=0.00001", "width=2000000000"]:
        assert failure(job.get("/content?" + query)) == (400, -1034), query


def ask_on_small_socket(host, path, origin=None):
    """Sends a request on a socket with a small buffer, which can hold little of its answer."""
    reader = socket.socket()
    reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 16)
    reader.settimeout(PATIENCE)
    reader.connect(("127.0.0.1", host.port))
    page = f"Origin: {origin}\r\n" if origin else ""
    reader.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{page}\r\n".encode())
    return reader


def begin_large_answer(host, path, origin=None, least=32 << 20):
    """Asks for an answer of more than `least` bytes on a socket with a small buffer and reads only its head: the
    socket and the answer's length."""
    reader = ask_on_small_socket(host, path, origin)
    head = read_head(reader)
    assert head.startswith(b"HTTP/1.1 200 ") and content_length(head) > least, head
    return reader, content_length(head)


def test_an_unread_rendering_keeps_its_room_until_it_is_dropped_and_a_rendering_without_room_is_told_to_wait(
        stopped_host):
    """Under a budget of 64 MiB a page of 50 dpi eight times its size takes 46 MB as a BMP, and twice that while it is
    made: one such answer that its reader leaves waiting holds all the room, whatever the buffers of the system hold."""
    stopped_host.configure(ImageMemoryMB=64)
    host = stopped_host.start()
    first, second = Api(host).create_job(), Api(host).create_job()
    assert first.remaining_pages() == second.remaining_pages() == [1, 2, 3]
    rendering = "/content?page=0&scaleFactor=8&type=image/bmp"

    reader, _ = begin_large_answer(host, first.prefix + rendering)

    busy = second.get(rendering + "&timeout=1")
    assert (busy.status_code, busy.headers["Retry-After"]) == (503, "10")
    assert busy.json() == {"statusCode": 503, "code": -2007,
                           "message": "The system is busy, some operations are not completed. Please try later."}

    reader.close()
    # Far less than the host waits for a reader that takes nothing.
    again = ok(first.get(rendering + "&timeout=20"))
    assert picture_of(again).size == (8 * 413, 8 * 585)


def test_a_reader_gets_all_of_an_answer_while_it_keeps_taking_bytes_and_loses_it_and_its_room_once_it_stops(
        stopped_host):
    """The bound on an answer that holds room counts from the last bytes that its reader took: one that takes a 46 MB
    BMP steadily over several bounds gets all of it; one that stops is dropped, which lets a waiting rendering in."""
    stall = 3
    stopped_host.configure(ImageMemoryMB=64)
    host = stopped_host.start("--stall-timeout", str(stall))
    job = Api(host).create_job()
    assert job.remaining_pages() == [1, 2, 3]
    rendering = f"{job.prefix}/content?page=0&scaleFactor=8&type=image/bmp"

    # Far slower than the host can write, so that it takes more than two bounds, in pauses far shorter than one.
    rate = 6 << 20
    reader, length = begin_large_answer(host, rendering)
    with reader:
        taken = 0
        while taken < length and (chunk := reader.recv(min(length - taken, 1 << 18))):
            taken += len(chunk)
            time.sleep(len(chunk) / rate)
        assert taken == length > 2 * stall * rate

    stopped, length = begin_large_answer(host, rendering)
    with stopped:
        taken = len(stopped.recv(1 << 16))
        # It waits for the room that the stopped answer holds.
        assert picture_of(ok(Api(host).get(rendering))).size == (8 * 413, 8 * 585)
        with suppress(ConnectionResetError):
            while chunk := stopped.recv(1 << 20):
                taken += len(chunk)
        assert taken < length


def test_a_page_whose_answers_are_left_unread_holds_only_its_share_of_the_image_memory(stopped_host):
    """Under a budget of 64 MiB (67 MB), a page of 50 dpi takes 13 MB while it is made as a BMP three times its size, 23
    MB four times and 52 MB six times. A page that leaves such an answer unread for as long as it likes may hold no
    more than half the budget, and keeps another page from no rendering that fits in half of what it leaves."""
    stopped_host.configure(ImageMemoryMB=64)
    pages = ["https://a.example", "https://b.example"]
    host = stopped_host.start("--stall-timeout", "600", *(option for page in pages for option in ("--allow-origin", page)))
    jobs = [Api(host, headers={"Origin": page}).create_job() for page in pages]
    assert [job.remaining_pages() for job in jobs] == [[1, 2, 3]] * 2
    def bmp(scale):
        return f"/content?page=0&type=image/bmp&scaleFactor={scale}"

    # Far more than the system's buffers hold.
    unread, _ = begin_large_answer(host, jobs[0].prefix + bmp(3), pages[0], least=6 << 20)
    with unread, ask_on_small_socket(host, jobs[0].prefix + bmp(6) + "&timeout=1", pages[0]) as beyond:
        assert read_head(beyond).startswith(b"HTTP/1.1 503 ")
        assert picture_of(jobs[1].get(bmp(4))).size == (4 * 413, 4 * 585)
        assert picture_of(jobs[1].get("/content?page=0&type=image/jpeg")).size == (413, 585)


def test_no_page_is_lost_to_a_client_that_leaves_or_asks_wrongly(api, host, script):
    script("hold", page=2)
    job = api.create_job()
    assert page_number(job.next_page()) == 1

    leaving = [job.begin("GET", path) for path in ["/next-page", "/next-page", "/next-page-info", "/next-page-info"]]
    assert job.state()["status"] == "running"
    for connection in leaving[:2]:
        connection.close()
    mistaken = job.begin("GET", "/next-page?quality=0")
    release_scanner(host)

    assert mistaken.getresponse().status == 400
    assert job.remaining_pages() == [2, 3]
    assert len({json.load(connection.getresponse())["imageuid"] for connection in leaving[2:]}) == 2


def test_a_legacy_job_speaks_plain_text_and_closes_when_its_pages_are_fetched(api, script):
    device = ok(api.get("/KVTAPI/Scanners")).json()[0]["device"]
    created = ok(api.post("/KVTAPI/ScanJobs", json={"device": device}), 201)
    assert created.headers["Content-Type"] == "text/plain"
    job = Api(api.host, "/KVTAPI/ScanJobs/" + created.text)

    assert "imageInfo" in ok(job.get("/DocumentInfo")).json()
    refused = job.get("/NextDocument?type=nonsense")
    assert (refused.status_code, refused.text) == (400, "The parameter is not valid.")
    assert [page_number(picture_of(job.get("/NextDocument"))) for _ in range(3)] == [1, 2, 3]
    wait_until(lambda: job.get("/DocumentInfo?page=0").status_code == 410)

    unfetched = ok(api.post("/KVTAPI/ScanJobs"), 201).text
    ok(api.delete("/KVTAPI/ScanJobs/" + unfetched), 200)

    script(sheets=0)
    empty = api.post("/KVTAPI/ScanJobs")
    assert (empty.status_code, empty.text) == (400, "Source has nothing to capture.")


def test_a_legacy_page_whose_transfer_breaks_off_is_handed_out_again(api):
    # Far more than the sockets' buffers hold.
    created = ok(api.post("/KVTAPI/ScanJobs", json={"config": {"Resolution": 300}}), 201)
    job = Api(api.host, "/KVTAPI/ScanJobs/" + created.text)
    leaving = job.begin("GET", "/NextDocument?type=image/bmp")
    with leaving.getresponse() as response:
        assert response.read(2) == b"BM"
        ok(api.get("/KVTAPI/Scanners"))
        ok(job.get("/DocumentInfo"))
    leaving.close()
    assert [page_number(picture_of(job.get("/NextDocument?type=image/jpeg"))) for _ in range(3)] == [1, 2, 3]


def test_a_pending_job_holds_its_scanner_until_it_ends(api, host):
    shutil.copy(host.home / "Virtual Scanner.ds", host.home / "Wide.ds")
    device, other = scanner(api)["device"], scanner(api, "Wide")["device"]

    def is_locked():
        reordered = json.dumps(dict(reversed(json.loads(device).items())), indent=1)
        response = api.post(JOBS, json={"device": reordered, "autoRun": False, "output": {"document": {"uid": "no"}}})
        return {(423, -1004): True, (404, -1040): False}[failure(response)]

    ended = []
    for end in [lambda job: job.start().remaining_pages(), lambda job: ok(job.patch(json={"status": "CANCELED"}))]:
        ended.append(api.create_job(device=device, autoRun=False))
        assert is_locked()
        end(ended[-1])
        assert not is_locked()
    assert [outcome(job) for job in ended] == [("completed", 0), ("canceled", -1032)]

    holder = api.create_job(device=device, autoRun=False)
    assert failure(api.post(JOBS, json={"autoRun": False})) == (423, -1004)
    assert api.create_job(device=other, autoRun=False).created["scanner"]["name"] == "Wide"
    for job in ended:
        ok(job.delete(), 204)
    assert is_locked()
    ok(holder.delete(), 204)
    assert not is_locked()


def test_a_pending_job_whose_creator_has_left_does_not_keep_the_scanner(api, host, script):
    script(trace=True)
    body = json.dumps({"autoRun": False, "caps": {"capabilities": [{"capability": PIXEL_TYPE, "curValue": 0}]}})
    with socket.create_connection(("127.0.0.1", host.port)) as leaving:
        # Held back, so that the request and the end of the connection arrive together.
        leaving.sendall(f"POST {JOBS} HTTP/1.1\r\nHost: localhost\r\nContent-Length: {len(body)}\r\n\r\n{body}".encode(),
                        socket.MSG_MORE)
    log = host.home / "virtual-scanner.log"
    wait_until(lambda: log.exists() and "CAPABILITY SET 0x0101" in log.read_text())  # by then the job has the scanner
    wait_until(lambda: api.post(JOBS, json={"autoRun": False}).status_code == 201)


def test_a_pending_job_is_prepared_before_it_is_started(api):
    caps = {"capabilities": [{"capability": PIXEL_TYPE, "curValue": 0}]}
    job = api.create_job(autoRun=False, caps=caps)
    assert job.created["status"] == job.state()["status"] == "pending"

    entries = ok(job.get(f"/scanner/capabilities?caps={PIXEL_TYPE},{X_RESOLUTION}")).json()
    assert [entry["capability"]["value"] for entry in entries] == [PIXEL_TYPE, X_RESOLUTION]
    settings = ok(job.get("/scanner/settings?showui=false")).json()["settings"]
    assert settings and ok(job.get("/scanner/settings")).json() == {"settings": settings}

    assert failure(job.get("/next-page")) == failure(job.get("/content")) == (409, -1011)
    assert failure(job.get("/scanner/capabilities?caps=abc")) == (400, -2113)
    assert failure(job.get("/scanner/settings?showui=TRUE")) == (400, -2113)
    assert failure(job.patch(json={"status": "completed"})) == (400, -2113)
    assert failure(job.patch(json={"status": 2})) == (400, -1001)

    def is_black_and_white(job):
        return len(job.next_page().convert("RGB").getcolors(1 << 24)) == 2

    assert is_black_and_white(job.start())
    job.remaining_pages()
    for response in [job.patch(), job.patch(json={"status": "canceled"}), job.get("/scanner/settings")]:
        assert failure(response) == (409, -1011)
    assert is_black_and_white(api.create_job(settings=settings))
    assert not is_black_and_white(api.create_job())


def test_a_creation_that_is_refused_feeds_no_paper(api, host, script):
    script(trace=True)
    unknown = json.dumps({"name": "Tm9uZQ==", "deviceType": 64, "deviceInfo": {}})
    for body in [{"device": {}}, {"device": "{}"}, {"device": "[1]"}, {"output": 1}, {"output": {"document": "d"}},
                 {"settings": 1}, {"caps": []}, {"config": "x", "logLevel": 1}, {"checkFeederLoaded": 1},
                 {"webviewuid": "none"}]:
        assert failure(api.post(JOBS, json=body)) == (400, -2113), body
    assert failure(api.post(JOBS, json=[1])) == (400, -1001)
    assert api.post(JOBS, json={"device": unknown}).status_code == 400

    refused = api.post(JOBS, json={"caps": {"exception": "fail", "capabilities": [{"capability": PIXEL_TYPE, "curValue": 77}]}})
    assert failure(refused) == (400, -1001) and json.loads(refused.json()["message"])["code"] != 0
    assert "USERINTERFACE" not in (host.home / "virtual-scanner.log").read_text()
    assert api.get("/api/server").json() == {"logLevel": 0}


def test_members_and_a_query_of_another_type_than_documented_count_as_absent(api):
    """As docs/openapi.yaml says: only the members that it names refuse a value of the wrong type."""
    body = {"autoRun": "no", "jobTimeout": "x", "scannerFailureTimeout": PATIENCE}
    lenient = Job(api, ok(api.post(JOBS + "?timeout=abc", json=body), 201).json())
    assert lenient.remaining_pages() == [1, 2, 3]
    assert ok(api.get("/api/server?timeout=abc")).json() == {"logLevel": 0}


@pytest.mark.parametrize("fault, expected", [("jam", ("faulted", -1020)), ("hang", ("canceled", -2415))])
def test_a_scan_that_breaks_off_keeps_its_pages(api, script, fault, expected):
    script(fault, page=3)
    job = api.create_job(scannerFailureTimeout=0)
    for _ in range(2):
        ok(job.get("/next-page-info"))
    ok(job.get("/next-page-info", params={"timeout": 1} if fault == "hang" else {}), 204)
    assert outcome(job) == expected
    assert job.remaining_pages() == [1, 2]

    script()
    assert api.create_job().remaining_pages() == [1, 2, 3]


def test_a_scanner_that_never_begins_times_the_creation_out(api, script):
    script(dialog="wait")
    response = api.post(JOBS + "?timeout=600", json={"scannerFailureTimeout": 1, "config": {"IfShowUI": True}})
    assert failure(response) == (504, -2415)


def test_a_driver_that_hangs_while_its_sources_are_listed_times_the_creation_out(api, script):
    script("hang-on-list")
    assert failure(api.post(JOBS, json={"scannerFailureTimeout": 1})) == (504, -2415)
    script()
    assert api.create_job().remaining_pages() == [1, 2, 3]


def test_a_job_that_outlives_its_time_out_is_gone_and_frees_its_scanner(api):
    job = api.create_job(autoRun=False, jobTimeout=1)
    wait_until(lambda: job.get().json().get("status") != "pending")
    assert job.get().json()["code"] in (-2415, -1034)  # it reports its end until it has closed
    assert api.create_job(autoRun=False)


def test_a_cancelled_job_keeps_the_sheet_under_way(api, host, script):
    script("hold", page=2, trace=True)
    job = api.create_job(scannerFailureTimeout=0)
    wait_until(lambda: (host.home / "virtual-scanner.log").read_text().count("IMAGENATIVEXFER") == 2)
    assert ok(job.patch(json={"status": "canceled"})).json() == {"status": "canceled"}
    release_scanner(host)
    assert job.remaining_pages() == [1, 2]
    assert outcome(job) == ("canceled", -1032)


def test_a_hanging_job_can_be_deleted_and_every_request_is_answered(api, script):
    script("hang", page=2)
    job = api.create_job(scannerFailureTimeout=0)
    job.next_page()
    waiting = job.begin("GET", "/next-page")
    assert job.state()["status"] == "running"
    deletions = [job.begin("DELETE") for _ in range(3)]
    statuses = {deletion.getresponse().status for deletion in deletions}
    assert 204 in statuses and statuses <= {204, 410}
    assert waiting.getresponse().status in (499, 410)


def test_the_host_stops_while_a_scanner_hangs(api, host, script):
    script("hang")
    waiting = api.create_job(scannerFailureTimeout=0).begin("GET", "/next-page")
    host.stop()
    waiting.close()


def test_a_job_announces_its_pages_over_its_web_socket_and_takes_no_commands_there(api, host):
    job = api.create_job(autoRun=False, requireWebsocket=True)
    protocol = json.loads(job.created["protocol"])
    assert protocol["callback"] == {"method": "POST", "url": host.url + job.prefix}
    assert protocol["websocket"]["server"] == host.url.replace("http", "ws")

    with Socket(host) as channel:
        channel.send(json.dumps(protocol["websocket"]["response"]))
        assert json.loads(channel.receive()) == {"code": 0, "message": "Successful.", "statusCode": 200}
        channel.send(json.dumps({"id": job.uid, "method": "AcquireImage", "parameter": []}))
        assert json.loads(channel.receive())["code"] == -2118
        channel.send(json.dumps({"id": job.uid, "method": "ActiveUI", "parameter": [SCRIPT_VERSION]}))
        channel.receive()

        job.start()
        messages = (json.loads(frame) for frame in iter(channel.receive, None))
        *pages, end = itertools.islice((message for message in messages if "evt" in message), 4)
    assert [page_number(picture_of(host.http.get(event["callback"]["url"]))) for event in pages] == [1, 2, 3]
    assert pages[0]["evt"] == {"name": "onPostTransferAsync", "info": job.get("/next-page-info").json()}
    assert end == {"jobuid": job.uid, "method": "rest.ws.event", "evt": {"name": "onPostAllTransferAsync"},
                   "websocket": {"response": {"jobuid": job.uid, "method": "onPostAllTransferAsync"}}}
    ok(job.delete(), 204)


def test_pages_that_the_scanner_writes_to_files_are_handed_out_as_they_are(api, script, tmp_path):
    script("hang", page=3)
    folder = tmp_path / "scans"
    folder.mkdir()
    job = api.create_job(config={"TransferMode": 1, "SetFileXferInfo": [windows_path(folder / "page<>.bmp"), 2],
                                 "setOperationTimeout": {"operation": "pageTransfer", "timeout": 1}},
                         scannerFailureTimeout=0)
    assert page_number(job.next_page()) == 1
    second = ok(job.get("/next-page?scaleFactor=0.5")).content
    ok(job.patch(json={"status": "canceled"}))
    assert job.remaining_pages() == []

    assert second == ok(job.get("/next-page?page=1")).content == sorted(folder.iterdir())[1].read_bytes()
    ok(job.get("/next-page-info"), 204)

    document = api.create_document()
    ok(document.post("/pages", json={"source": f"{api.host.url}{job.prefix}/next-page?page=1"}))
    assert [page_number(image) for image in document.pictures()] == [2]
    ok(job.delete(), 204)
    assert not [file for file in folder.iterdir() if file.stat().st_size]


def test_files_that_a_scan_worker_names_on_its_own_are_neither_served_nor_removed(stopped_host, tmp_path):
    """The worker points its source at files of its choosing, as one that a driver has taken over could, and names
    them as the pages."""
    home = stopped_host.home
    (home / "ZARUZ2x64.exe").unlink()  # a link into the pristine home
    shutil.copy(BIN / "doubles/lying-scan-worker.exe", home / "ZARUZ2x64.exe")
    outside, folder = tmp_path / "outside", tmp_path / "scans"
    outside.mkdir()
    folder.mkdir()
    (home / "lying-scan-worker.txt").write_text(windows_path(outside / "kept<>.bmp"))
    api = Api(stopped_host.start())

    listed = ok(api.get("/api/device/scanners")).json()
    device = next(entry["device"] for entry in listed if entry["name"] == "Virtual Scanner" and entry["type"] == 64)
    job = api.create_job(device=device,
                         config={"TransferMode": 1, "SetFileXferInfo": [windows_path(folder / "page<>.bmp"), 2]})
    served = job.get("/next-page")
    status = outcome(job)
    written = sorted(outside.iterdir())
    ok(job.delete(), 204)
    assert written and sorted(outside.iterdir()) == written
    assert served.status_code == 204
    assert status == ("faulted", -1001)


def test_every_page_goes_into_the_output_document(api, page):
    uid = page.ok("CreateLocalStorage", json.dumps({"password": "pw"}))["uid"]
    output = {"document": {"uid": uid}}
    assert failure(api.post(JOBS, json={"output": output})) == (403, -1043)

    job = Api(api.host, headers={"KVT-DOC-PASSWORD": "pw"}).create_job(output=output)
    saved = [ok(job.get("/next-page-info")).json()["document"] for _ in range(3)]
    ok(job.delete(), 204)

    loaded = page.ok("LoadFromLocalStorage", json.dumps({"uid": uid, "password": "pw"}))
    assert saved == [{"uid": uid, "page": entry["oriImageId"]} for entry in loaded["mapImageIds"]]
    assert [page_number(image) for image in listed(page)] == [1, 2, 3]


def test_pages_that_the_output_document_cannot_take_fault_the_job_and_stay_with_it(api, host):
    document = api.create_document(encoded(picture()))
    host.configure(DiskReserveMB=2**31 - 1)  # more than any disk has
    assert failure(document.post("/pages", data=encoded(picture()))) == (400, -1039)

    job = api.create_job(output={"document": {"uid": document.uid}})
    assert ["document" in ok(job.get("/next-page-info")).json() for _ in range(3)] == [False] * 3
    assert job.remaining_pages() == [1, 2, 3]
    assert job.state() == {"status": "faulted", "code": -1039, "message": "Insufficient disk space."}
    assert len(document.page_uids()) == 1


def test_a_job_serves_only_the_site_that_created_it(stopped_host):
    host = stopped_host.start("--allow-origin", "https://a.example", "--allow-origin", "https://b.example")
    job = Api(host, headers={"Origin": "https://a.example"}).create_job()
    for response in [job.get("/next-page", headers={"Origin": "https://b.example"}),
                     job.delete(headers={"Origin": "https://b.example"})]:
        assert failure(response) == (403, -2210)
    assert job.remaining_pages() == [1, 2, 3]

    # Nor does another site get its pages by naming them as a source.
    with Page(host) as page:
        add(page.activate(), picture())
        sources = [ok(job.get("/next-page-info")).json()["url"], f"{host.url}/kvt{MODULE_PREFIX}/img?id={page.id}&index=0"]

        def check(source, origin):
            return Api(host, headers={"Origin": origin}).post("/api/process/check-blank", json={"source": source})

        for source, owner in zip(sources, ["https://a.example", host.url]):
            assert failure(check(source, "https://b.example")) == (400, -2210)
            ok(check(source, owner))


def test_a_program_keeps_its_job_when_a_site_has_fetched_from_it(api, host):
    job = api.create_job()
    assert page_number(picture_of(job.get("/next-page", headers={"Origin": host.url}))) == 1
    assert job.remaining_pages() == [2, 3]
