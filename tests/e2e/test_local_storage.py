"""Images that a page keeps in the encrypted documents of the local storage."""
import json

from harness.host import found_below
from harness.images import add, listed, picture, pixels
from harness.page import Page


def call(page, method, **options):
    return page.call(method, json.dumps(options))


def create(page, **options):
    return options | page.ok("CreateLocalStorage", json.dumps(options))


def pages_of(host, document):
    with Page(host) as page:
        assert not call(page.activate(), "LoadFromLocalStorage", **document).error
        return pixels(*listed(page))


def test_a_document_outlives_the_service(host):
    with Page(host) as page:
        a, _, c = add(page.activate(), picture(1), picture(2), picture(3, mode="1"))
        document = create(page, password="secret")
        saved, = call(page, "SaveToLocalStorage", indices=[2, 0], maxThreads=2, **document).result

    host.restart()
    with Page(host) as page:
        assert page.activate().ok("LocalStorageExist", document["uid"]) is True
        loaded, = call(page, "LoadFromLocalStorage", **document).result
        assert [entry["oriImageId"] for entry in loaded["mapImageIds"]] == saved["imageIds"]
        assert pixels(*listed(page)) == pixels(c, a)

        page.ok("RotateRight", 1)
        assert not call(page, "SaveToLocalStorage", indicies=[1, 0], **document).error
        assert pages_of(host, document) == pixels(a.rotate(-90, expand=True), c)

        assert call(page, "RemoveLocalStorage", **document).result == [True]
        assert page.ok("LocalStorageExist", document["uid"]) is False


def test_only_an_empty_list_empties_a_document(host, page):
    images = add(page, picture(1), picture(2))
    document = create(page, password="secret")
    call(page, "SaveToLocalStorage", indices=[0, 1], **document)

    for method, options, code in [
        ("SaveToLocalStorage", {}, -2201), ("SaveToLocalStorage", {"indices": "0"}, -2201),
        ("SaveToLocalStorage", {"indices": [1, None]}, -2201), ("SaveToLocalStorage", {"indices": [1, 99]}, -1033),
        ("SaveToLocalStorage", {"indices": [], "password": "guess"}, -1043),
        ("LoadFromLocalStorage", {"password": None}, -1043), ("RemoveLocalStorage", {"password": ""}, -1043),
        ("LoadFromLocalStorage", {"uid": "unknown"}, -1040), ("RemoveLocalStorage", {"uid": ""}, -1041),
    ]:
        answer = call(page, method, **document | options)
        assert (answer.result, answer.error) == ([False], code), (method, options)
    assert pages_of(host, document) == pixels(*images)

    assert not call(page, "SaveToLocalStorage", indices=[], **document).error
    assert pages_of(host, document) == []


def test_no_document_is_made_without_the_password_that_was_meant(host, page):
    for text, code in [("{'password': 'secret'}", -2201), ('[{"password": "secret"}]', -2201),
                       ('{"password": 1234}', -2201), (json.dumps({"password": "x" * 33}), -1042)]:
        assert page.call("CreateLocalStorage", text).error == code, text
    assert list(found_below(host.home, "storage.bin")) == []
    assert page.ok("CreateLocalStorage", "")["uid"]
    assert len(list(found_below(host.home, "storage.bin"))) == 1
