"""The request plug-in and the library's services for it, with tests/doubles/request_plugin."""
import base64
import json
import shutil

import pytest
from PIL import Image

from harness.host import MODULE_PREFIX
from harness.images import decoded, encoded, frames, multi_page_tiff, picture, pixels
from harness.rest import Api, failure, ok, page_number, require_tokens
from harness.wine import BIN, wait_until, windows_path

PLUGIN = "/api/plugin"
INVALID = (400, -2113)
DISALLOWED = (401, -2136)


def install(host):
    (host.home / "http_modules").mkdir()
    shutil.copy(BIN / "doubles/request_plugin.dll", host.home / "http_modules/request_handlerx64.dll")
    return host


@pytest.fixture
def plugin(host):
    return Api(install(host), PLUGIN)


def pixels_of(response):
    """The picture, and the depth of the image that it was made from."""
    format = json.loads(ok(response).headers["Pixel-Format"])
    assert (format["dataBitDepth"], len(response.content)) == (24, format["bytesPerRow"] * format["height"])
    size = format["width"], format["height"]
    return Image.frombytes("RGB", size, response.content, "raw", "BGR", format["bytesPerRow"]), format["imageBitDepth"]


def test_the_plugin_gets_unknown_paths_and_the_processes_that_it_claims(api, host):
    assert failure(api.get("/api/unknown")) == (404, -2112)
    install(host)

    body = encoded(picture()) * 400
    assert ok(api.request("PUT", "/api/unknown?a=b", data=body, headers={"KVT-DOC-PASSWORD": "secret"})).json() == {
        "libraryFolder": windows_path(host.home) + "\\", "url": "/api/unknown?a=b", "method": "PUT",
        "body": base64.b64encode(body).decode(), "isBinary": 1, "fields": {"a": "b"}, "documentPassword": "secret"}
    assert ok(api.post("/api/process/sharpen", data="text")).json()["isBinary"] == 0
    assert failure(api.post("/api/process/blur")) == (404, -2118)
    assert failure(api.get("/api/process/sharpen")) == (405, -2112)
    assert failure(api.get(PLUGIN + "/silence")) == (499, -1032)


def test_the_plugin_works_with_documents(plugin, host):
    owner = Api(host, PLUGIN, {"KVT-DOC-PASSWORD": "secret"})
    uid = ok(owner.post("/create")).json()["uid"]

    def call(service, data=None, **query):
        return owner.post(service, data=data, params={"uid": uid} | query)

    first, second, third = picture(1, (33, 20)), picture(2, mode="L"), picture(3)
    ok(call("/add", multi_page_tiff(first, third)))
    ok(call("/add", encoded(second), position=1))
    pages = ok(call("/list")).json()
    assert ok(call("/page", page=2)).content == ok(call("/page", page=pages[2])).content != call("/page", page=0).content

    assert ok(call("/content")).content.startswith(b"%PDF")
    assert ok(call("/content", type="text/html")).content == call("/page", page=0).content
    assert pixels(*frames(ok(call("/content", type="image/TIFF", pages="1-2")).content)) == pixels(second, third)
    assert decoded(ok(call("/content", type="image/png", pages=pages[1], scale=0.5)).content).size == (60, 40)
    for index, original, depth in [(0, first, 24), (1, second, 8)]:
        image, original_depth = pixels_of(call("/content", type="image/rgb", pages=index))
        assert (pixels(image), original_depth) == (pixels(original), depth)

    for refused in [call("/add"), call("/page"), call("/content", settings="{"),
                    call("/content", pages="2-1"), plugin.post("/list")]:
        assert failure(refused) == INVALID
    assert failure(call("/add", b"no image")) == (400, -1111)
    assert failure(plugin.post("/delete", params={"uid": uid})) == (400, -1043)
    assert ok(call("/list")).json() == pages
    ok(call("/delete"))
    assert failure(call("/list")) == (400, -1040)


def test_the_plugin_has_pixels_and_bytes_encoded(plugin):
    image = picture()

    def encode(**query):
        return plugin.post("/encode", data=image.convert("RGBA").tobytes(),
                           params={"width": 120, "height": 80, "bytesPerRow": 480} | query)

    assert decoded(ok(encode()).content).format == "JPEG"
    assert pixels(decoded(ok(encode(type="image/png")).content)) == pixels(image)
    for query in [{"bytesPerRow": 360}, {"height": 81}, {"height": 2 ** 27}, {"width": 2 ** 30 + 120}, {"type": "image/rgb"}]:
        assert failure(encode(**query)) == INVALID, query
    assert ok(plugin.post("/base64", data=b"\0\xff")).content == b"AP8="


def test_the_plugin_gets_the_pages_of_jobs_that_admit_its_caller(plugin, host):
    site = {"Origin": host.url}
    job = Api(host, headers=site).create_job()
    url = [ok(job.get("/next-page-info")).json()["url"] for _ in range(2)][1]

    def fetch(url, headers=site):
        return plugin.get("/image", params={"url": url}, headers=headers)

    assert page_number(pixels_of(fetch(url))[0]) == 2
    assert failure(fetch(url, {})) == (400, -2210)
    assert failure(fetch(url.replace(job.uid, "0"))) == failure(fetch(host.url + "/elsewhere")) == INVALID
    # The session that is checked is the one that is read.
    open_job = Api(host).create_job(autoRun=False)
    assert failure(fetch(f"{host.url}/kvt{MODULE_PREFIX}/img?id={job.uid}&id={open_job.uid}&index=0", {})) == (400, -2210)


def test_the_key_and_the_token_are_checked_before_the_plugin_is_called(stopped_host):
    api = Api(require_tokens(install(stopped_host)).start())
    for path in (PLUGIN + "/create", "/api/process/sharpen"):
        assert failure(api.post(path)) == failure(api.post(path, headers={"Authorization": "Bearer x"})) == DISALLOWED

    admin = api.log_in()
    barred = admin.issue_token(documentManagement={"allowCreateDocuments": False})
    uid = ok(admin.issue_token().post(PLUGIN + "/create")).json()["uid"]
    assert failure(barred.post(PLUGIN + "/create")) == (400, -2136)
    assert ok(barred.get(PLUGIN + "/list", params={"uid": uid})).json() == []

    stopped_host.configure(**{"KVT-API-KEY": "key"})
    assert failure(admin.post("/api/process/sharpen")) == failure(admin.post(PLUGIN + "/create")) == (401, -1001)


def test_the_service_waits_for_the_plugin_when_it_stops(plugin, host):
    log = host.home / "http_modules/plugin.log"
    waiting = plugin.begin("GET", "/wait")
    wait_until(lambda: log.exists() and log.read_text())
    ok(plugin.get("/another"))
    host.stop()
    waiting.close()
    assert log.read_text().split() == ["waiting", "cancelAll", "destroy", "created", "cancelAll"]
