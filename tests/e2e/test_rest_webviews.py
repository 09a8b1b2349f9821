"""Webviews and captures, with tests/doubles/webview_app as the application."""
import base64
import json
import shutil
from concurrent.futures import ThreadPoolExecutor
from urllib.parse import quote

import pytest
import requests

from harness.images import decoded, encoded, picture, pixels, text64
from harness.page import Socket
from harness.rest import JOBS, Api, failure, ok, page_number, picture_of, require_tokens
from harness.wine import BIN, wait_until, windows_path

WEBVIEWS = "/api/app/webviews"
CAPTURE = "/api/device/capture"
PNG = encoded(picture())
FAILED = (400, -1001)
TIMED_OUT = (504, -2415)
CANCELLED = (499, -1032)


class Application:
    def __init__(self, home):
        (home / "app").mkdir()
        shutil.copy(BIN / "doubles/webview_app.exe", home / "app/ZIDorarir.exe")
        self.log = home / "app/webview.log"

    def reported(self, event):
        lines = self.log.read_text("utf-8").split("\n")[:-1] if self.log.exists() else []
        return [entry[event] for entry in map(json.loads, lines) if event in entry]

    def await_report(self, event, number=1):
        wait_until(lambda: len(self.reported(event)) >= number)
        return self.reported(event)[number - 1]

    def open(self, api, **body):
        """A webview whose page has connected."""
        body = {"requireWebsocket": True, "webviewCreateOptions": {"async": True}} | body
        uid = ok(api.post(WEBVIEWS, json=body), 201).json()["webviewuid"]
        assert self.await_report("connected")["code"] == 0
        webview = Api(api.host, f"{WEBVIEWS}/{uid}", api.headers)
        webview.uid = uid
        return webview


@pytest.fixture
def app(stopped_host):
    return Application(stopped_host.home)


@pytest.fixture
def meanwhile():
    """Makes a request on another thread."""
    pool = ThreadPoolExecutor()
    yield pool.submit
    pool.shutdown(wait=False)


def echo(webview, content):
    return webview.post("/scripts", json={"script": "echo " + text64(content)})


def callback_path(message, host):
    return message["callback"]["url"].removeprefix(host.url)


def test_a_webview_lives_until_it_is_deleted(app, api, host):
    webview = app.open(api)
    uid = webview.uid
    assert app.reported("started")[0]["homePage"].startswith(host.url + "/app/site/default/index.html?options=")

    for content, status, content_type, answer in [
        ("[1, 2]", 200, "application/json", b"[1,2]"),
        ('{"a": 1, "code": 0}', 200, "text/plain", b'{"a":1,"code":0}'),
        ('{"code": 5}', 400, "application/json", b'{"code":5,"statusCode":400}'),
        ("", 200, "application/json", b"null"),
        (PNG, 200, "image/png", PNG),
    ]:
        response = echo(webview, content)
        assert (response.status_code, response.headers["Content-Type"], response.content) == (status, content_type, answer)
    script = app.reported("message")[0]
    assert script["websocket"] == {"response": {"webviewuid": uid, "method": "rest.ws.run"}}
    assert failure(api.post(callback_path(script, host), data="late")) == (404, -1010)
    assert failure(webview.post("/scripts", json={"script": 1})) == (400, -2113)

    # The large one comes to the library in a file that can be read only once.
    for source in (b'{"a": 1}', PNG * 400):
        assert ok(webview.post("/sources", data=source)).json() == {"content": text64(source)}

    earlier = len(app.reported("message"))
    job = api.create_job(webviewuid=uid)
    event = app.await_report("message", earlier + 1)
    assert page_number(picture_of(api.get(callback_path(event, host), headers={"Origin": host.url}))) == 1
    assert job.remaining_pages() == [1, 2, 3]

    ok(webview.delete(), 204)
    assert echo(webview, "[]").status_code == 410
    assert not app.reported("quit")


def test_a_script_waits_alone_and_its_timeout_bounds_only_that_wait(app, api, host, meanwhile):
    webview = app.open(api)
    assert failure(webview.post("/scripts?timeout=1", json={"script": "ignored"})) == TIMED_OUT

    first = meanwhile(webview.post, "/scripts", json={"script": "ignored"})
    callback = callback_path(app.await_report("message", 2), host)
    second = meanwhile(echo, webview, "[2]")
    assert failure(api.get(callback.replace("/scripts/", "/sources/"))) == (409, -1011)
    assert failure(webview.get("/sources/other")) == (404, -1010)

    # Were it taken for the script's body parts, a page could have any file deleted.
    victim = host.home / "victim"
    victim.write_text("precious")
    with Socket(host, host.url) as socket:
        part = {"isFile": True, "content": windows_path(victim), "key": "AA==", "iv": "AA=="}
        socket.send(json.dumps({"webviewuid": webview.uid, "method": "onSourceReady", "parameter": [[part]]}))
        socket.send(json.dumps({"webviewuid": webview.uid, "method": "GetLogLevel"}))
        socket.receive()

    ok(api.post(callback, data="[1]"))
    assert (ok(first.result()).json(), ok(second.result()).json()) == ([1], [2])
    assert victim.exists()

    unanswered = meanwhile(webview.post, "/scripts", json={"script": "ignored"})
    app.await_report("message", 4)
    ok(webview.delete(), 204)
    assert failure(unanswered.result()) == FAILED


def test_the_timeout_of_a_webview_ends_it_even_while_a_script_waits(app, api, meanwhile):
    webview = app.open(api)
    script = meanwhile(webview.post, "/scripts", json={"script": "ignored"})
    app.await_report("message")
    webview.post("?timeout=1")
    assert failure(script.result()) == TIMED_OUT
    wait_until(lambda: webview.post().status_code == 410)

    created = api.post(WEBVIEWS, json={"timeout": 1, "webviewCreateOptions": {"async": True}})
    if created.ok:
        wait_until(lambda: api.post(f"{WEBVIEWS}/{created.json()['webviewuid']}").status_code == 410)
    else:  # starting the application counts, and may take all of that second
        assert failure(created) == TIMED_OUT


def test_a_synchronous_webview_answers_with_what_its_page_left(app, api, meanwhile):
    def show(**options):
        return api.post(WEBVIEWS, json={"requireWebsocket": True, "appOptions": options})

    assert ok(show(result=text64(PNG), exitCode=3)).content == PNG
    assert ok(show(exitCode=0)).content == b""
    assert failure(show(exitCode=1)) == (400, -3001)

    shown = meanwhile(show)
    app.await_report("connected")
    uid = json.loads(app.reported("options")[-1]["protocol"])["webviewuid"]
    ok(api.delete(f"{WEBVIEWS}/{uid}"), 204)
    assert failure(shown.result()) == CANCELLED
    assert app.reported("quit")


def test_a_page_hands_over_images_by_the_commands_of_its_session(app, api, meanwhile):
    shown = meanwhile(api.post, WEBVIEWS, json={"requireWebsocket": True})
    app.await_report("connected")
    uid = json.loads(app.reported("options")[-1]["protocol"])["webviewuid"]
    for command, parameters in [("LoadImageFromBase64Binary", [text64(PNG), 3, 0]), ("setCaptureResult", {"type": 3})]:
        ok(Api(api.host, f"{JOBS}/{uid}").post("/process", json={"command": command, "parameters": parameters}))
    ok(api.delete(f"{WEBVIEWS}/{uid}"), 204)
    assert pixels(decoded(base64.b64decode(ok(shown.result()).content))) == pixels(picture())


def test_the_page_of_another_site_is_admitted_and_gets_its_options_intact(app, stopped_host):
    site, stranger = "http://site.example", "http://stranger.example"
    host = stopped_host.start("--allow-origin", site, "--allow-origin", stranger)
    awkward = 'a" --flag \\" é\\'
    webview = app.open(Api(host), url=site + "/view", appOptions={"title": awkward},
                       webviewCreateOptions={"async": True, "title": awkward})

    started = app.reported("started")[0]
    assert started["title"] == app.reported("options")[0]["title"] == awkward
    launcher = f"{host.url}/app/site/launcher.html?redirect={quote(site + '/view?options=', safe='').lower()}"
    assert started["homePage"].startswith(launcher)
    assert ok(echo(webview, "[1]")).json() == [1]
    assert failure(webview.post(headers={"Origin": stranger})) == (403, -2210)

    # The capture's page is not of the site that asks for it.
    options = {"appOptions": {"result": text64("[1]"), "exitCode": 0}}
    assert ok(Api(host, headers={"Origin": site}).post(CAPTURE, json=options)).json() == [1]


def test_the_page_is_admitted_however_its_url_is_spelled(app, stopped_host):
    """As the origin that its browser sends: in lower case, without the default port or a user."""
    site, creator = "http://site.example", "http://creator.example"
    host = stopped_host.start("--allow-origin", site, "--allow-origin", creator)
    webview = app.open(Api(host, headers={"Origin": creator}), url="HTTP://User@Site.Example:80/view")
    assert ok(echo(Api(host, webview.prefix, {"Origin": site}), "[1]")).json() == [1]


def test_a_capture_answers_with_the_json_that_its_page_left(app, api, host):
    def capture(**options):
        return api.post(CAPTURE, json={"appOptions": options, "appCreateOptions": {"homePage": host.url + "/own.html"}})

    assert ok(capture(result=text64('{"images": [1]}'), exitCode=0)).content == b'{"images":[1]}'
    assert "/app/site/launcher.html?redirect=" in app.reported("started")[0]["homePage"]
    assert ok(capture(result=text64("no JSON"), exitCode=0)).content == b""
    assert failure(capture(result=text64("[1]"), exitCode=2)) == (400, -3002)


def test_what_cannot_be_shown_or_asked_is_refused(app, api, host):
    for path, body in [(WEBVIEWS, {"webviewCreateOptions": [1]}), (WEBVIEWS, [1]), (CAPTURE, {"appOptions": "x"})]:
        assert failure(api.post(path, json=body)) == FAILED
    assert not app.reported("started")

    uid = ok(api.post(WEBVIEWS, json={"webviewCreateOptions": {"async": True}}), 201).json()["webviewuid"]
    assert failure(api.post(f"{WEBVIEWS}/{uid}/scripts", json={"script": "nobody listens"})) == FAILED
    assert failure(api.get(f"{JOBS}/{uid}/next-page")) == (409, -1011)

    host.configure(WebviewApp="missing.exe")
    assert failure(api.post(WEBVIEWS)) == failure(api.post(CAPTURE)) == FAILED


def test_launching_needs_the_right_and_leaves_no_token_in_the_log(app, stopped_host):
    stopped_host.configure(LogLevel=31)
    admin = Api(require_tokens(stopped_host).start()).log_in()
    barred = admin.issue_token(imageCaptureAppManagement={"allowLaunchApp": False})
    assert failure(barred.post(WEBVIEWS)) == failure(barred.post(CAPTURE)) == (401, -2136)
    assert not app.reported("started")

    user = admin.issue_token()
    secret = user.token["accessToken"]
    webview = app.open(user, appOptions={"token": secret})
    assert ok(echo(webview, json.dumps({"token": secret}))).json() == {"token": secret}
    assert failure(webview.post("/scripts?timeout=1", json={"script": f"setToken('{secret}')"})) == TIMED_OUT
    stopped_host.stop()
    log = "".join(file.read_text("utf-8") for file in stopped_host.home.rglob("qxs.log"))
    assert "script return" in log and secret not in log


def test_a_revoked_token_ends_its_webviews_and_captures_and_their_applications_quit(app, stopped_host, meanwhile):
    admin = Api(require_tokens(stopped_host).start()).log_in()
    for number, path in enumerate([WEBVIEWS, CAPTURE], 1):  # one at a time, for the applications share their log
        user = admin.issue_token()
        shown = meanwhile(user.post, path, json={"requireWebsocket": True})
        app.await_report("options", number)
        ok(user.delete(f"/api/auth/tokens/{json.loads(user.token['info'])['uid']}"), 204)
        assert failure(shown.result()) == CANCELLED, path
        assert len(app.reported("quit")) == number, path


def test_waits_end_when_the_service_stops(app, api, host, meanwhile):
    """The application stays for as long as the host does."""
    webview = app.open(api)
    waits = [meanwhile(webview.post, "/scripts", json={"script": "ignored"}), meanwhile(api.post, WEBVIEWS),
             meanwhile(api.post, CAPTURE)]
    app.await_report("message")
    app.await_report("options", 3)
    host.stop()
    for wait in waits:
        assert isinstance(wait.exception(), requests.ConnectionError) or not wait.result().ok
