"""Stored documents and their pages over REST."""
import json
import struct
import zlib

import pytest
from PIL import Image

from harness.host import MODULE_PREFIX, found_below
from harness.images import add, encoded, listed, multi_page_tiff, picture, pixels, relinked
from harness.pdf import HandMadePdf, check_pdf, difference, encrypted, page_texts, pdf_info, rendered, text_pdf
from harness.rest import DOCUMENTS, Api, failure, ok, page_number, picture_of, require_tokens

A, B, C, D = [picture(seed) for seed in range(4)]
INVALID = (400, -2113)


@pytest.fixture
def document(api):
    return api.create_document(multi_page_tiff(A, B, C))


def test_a_protected_document_outlives_the_service_until_it_is_deleted(api, host):
    document = api.create_document(encoded(A), encoded(B, "BMP"), password="s" * 32)
    described = ok(document.patch(json={"metadata": {"b": 1, "a": "ü"}})).json()
    assert described == {"uid": document.uid, "metadata": {"a": "ü", "b": 1},
                         "pages": [{"uid": uid} for uid in document.page_uids()]}
    host.restart()

    for password in (None, "wrong"):
        stranger = Api(host, document.prefix, {"KVT-DOC-PASSWORD": password})
        attempts = [stranger.get(), stranger.get("/content"), stranger.patch(json={"metadata": "x"}),
                    stranger.post("/pages", data=encoded(C)), stranger.delete("/pages/0"), stranger.delete()]
        assert {failure(attempt) for attempt in attempts} == {(403, -1043)}
    assert ok(document.get()).json() == described
    assert pixels(*document.pictures()) == pixels(A, B)

    assert ok(document.delete(), 204).content == b""
    attempts = [document.get(), document.get("/content"), document.post("/pages", data=encoded(C)), document.delete()]
    assert {failure(attempt) for attempt in attempts} == {(404, -1040)}
    assert not list(found_below(host.home, document.uid))


def test_the_password_of_the_body_holds_over_the_header(api):
    created = ok(api.post(DOCUMENTS, json={"password": "body"}, headers={"KVT-DOC-PASSWORD": "header"}), 201).json()
    assert created == {"uid": created["uid"], "pages": []}
    ok(api.get(f"{DOCUMENTS}/{created['uid']}", headers={"KVT-DOC-PASSWORD": "body"}))

    for body, refusal in [({"password": 1}, INVALID), ({"password": None}, INVALID), (["password"], (400, -1001)),
                          ({"password": "s" * 33}, (400, -1042))]:
        assert failure(api.post(DOCUMENTS, json=body)) == refusal, body
    assert len(list(found_below(api.host.home, "storage.bin"))) == 1


def test_metadata_is_a_text_or_an_object(document):
    for given, answered in [("[1,2]", [1, 2]), ("plain", "plain")]:
        assert ok(document.patch(json={"metadata": given})).json()["metadata"] == answered
    for body in ['{"metadata": 1}', '{"metadata": []}', '{"metadata": null}', "{}", '{"metadata": "cut', ""]:
        assert failure(document.patch(data=body)) == INVALID, body
    assert ok(document.get()).json()["metadata"] == "plain"


def test_creating_takes_the_token_s_right(stopped_host):
    administrator = Api(require_tokens(stopped_host).start()).log_in()
    reader = administrator.issue_token(documentManagement={"allowCreateDocuments": False})
    for path in (DOCUMENTS, "/api/storage/pdf/merge-jobs"):
        assert failure(reader.post(path)) == (401, -2136)
    document = administrator.issue_token().create_document()
    ok(reader.get(document.prefix))
    assert failure(Api(stopped_host).get(document.prefix)) == (401, -2136)


def test_content_as_the_query_asks(document, tmp_path):
    whole = ok(document.get("/content", params={"title": "Report", "password": "open"}))
    assert whole.headers["Content-Type"] == "application/pdf"
    (file := tmp_path / "whole.pdf").write_bytes(whole.content)
    check_pdf(file, "open")
    info = pdf_info(file, "-upw", "open")
    assert (info["Pages"], info["Title"], info["Encrypted"][:3]) == ("3", "Report", "yes")

    uids = document.page_uids()
    assert pixels(*document.pictures(pages="2,0-1")) == pixels(C, A, B)
    assert pixels(*document.pictures(pages=f"{uids[2]},{uids[1]}")) == pixels(C, B)
    assert pixels(picture_of(document.get("/content?type=image/png"))) == pixels(A)
    second = picture_of(document.get("/content?type=image/jpeg&pages=1&quality=95"))
    assert second.format == "JPEG" and difference(second, B) < 8
    assert difference(document.pictures(pages=0, width=60)[0], A.resize((60, 40))) < 10
    assert pixels(*document.pictures()) == pixels(A, B, C)

    for query in ["type=image/jpeg&pages=0,1", f"pages=1,{uids[0]}", "pages=2-0", "pages=0-2000000000", "quality=0",
                  "scaleFactor=0", "scaleFactor=inf", "type=text/plain", "compression=-1", "password=" + "s" * 33,
                  "width=10px", "compression=jpeg"]:
        assert failure(document.get("/content?" + query)) == INVALID, query


def test_content_never_silently_lacks_a_page(api, document):
    assert failure(api.create_document().get("/content")) == (400, -2006)
    assert failure(document.get("/content?pages=1-3")) == (400, -2006)
    document.damage(1)
    assert failure(document.get("/content")) == (400, -2006)
    assert pixels(*document.pictures(pages="0,2")) == pixels(A, C)


def test_files_are_inserted_where_the_query_or_the_form_says(api):
    large = Image.effect_noise((900, 700), 64)  # travels in a file of the host's
    document = api.create_document(encoded(A))
    ok(document.post("/pages?insertPos=0", data=multi_page_tiff(B, C)))
    ok(document.post("/pages", data={"insertPos": "1"}, files={"file": ("large.png", encoded(large))}))
    answer = ok(document.post("/pages?insertPos=99", data=encoded(D))).json()
    assert answer == ok(document.get()).json()
    assert pixels(*document.pictures()) == pixels(B, large, C, A, D)


def test_each_page_of_a_pdf_becomes_a_page(api, tmp_path):
    plain = text_pdf(tmp_path / "source.pdf", "one", "two", "three")
    locked = encrypted(plain, "secret").read_bytes()
    document = api.create_document(encoded(A))
    for broken in (locked, b"%PDF-1.4 and nothing more"):
        assert failure(document.post("/pages", data=broken))[0] == 400
    ok(document.post("/pages?insertPos=0", data=locked, headers={"KVT-SOURCE-PASSWORD": "secret"}))

    first, second, third, last = document.pictures()
    expected = rendered(plain, page=2, dpi=200)
    differences = [difference(page.convert("L").resize(expected.size), expected) for page in (first, second, third)]
    assert differences[1] < min(differences[0], differences[2]) and pixels(last) == pixels(A)
    (file := tmp_path / "stored.pdf").write_bytes(ok(document.get("/content?type=application/octet-stream")).content)
    assert page_texts(file) == ["one"]


def test_the_pages_of_stored_pdfs_come_in_their_order(api, page, tmp_path):
    """A page that cannot be rendered, one too large for any image, fails alone: a page's load passes over it."""
    first = text_pdf(tmp_path / "first.pdf", "one", "two", "three")
    second = HandMadePdf().text_page("four").page("", size=(14400, 14400)).text_page("five").write(tmp_path / "2.pdf")
    document = api.create_document(first.read_bytes(), encoded(A), second.read_bytes())
    texts = [rendered(first, page, dpi=200) for page in (1, 2, 3)] + [rendered(second, page, dpi=200) for page in (1, 3)]

    def shown(image):
        if image.size == A.size:
            return "A" if pixels(image) == pixels(A) else "?"
        return min(range(len(texts)), key=lambda text: difference(image.convert("L").resize(texts[text].size),
                                                                  texts[text].convert("L")))

    assert [shown(image) for image in document.pictures(pages="6,4,0-3")] == [4, 3, 0, 1, 2, "A"]
    assert failure(document.get("/content")) == failure(document.get("/content?pages=5")) == (400, -2006)
    (file := tmp_path / "content.pdf").write_bytes(ok(document.get("/content?pages=0-4,6")).content)
    assert pdf_info(file)["Pages"] == "6"
    page.ok("LoadFromLocalStorage", json.dumps({"uid": document.uid, "password": ""}))
    assert [shown(image) for image in listed(page)] == [0, 1, 2, "A", 3, 4]


def test_pages_from_the_urls_of_a_job_and_of_a_page_s_image(api, host, page):
    host.script_scanner(resolution=50)
    job = api.create_job()
    urls = [ok(job.get("/next-page-info")).json()["url"] for _ in range(3)]
    add(page, A)
    document = api.create_document()
    ok(document.post("/pages", json={"source": urls[2]}))
    ok(document.post("/pages", json={"source": f"{host.url}{job.prefix}/content?page=0", "insertPos": 0}))
    ok(document.post("/pages", json={"source": f"{host.url}/kvt{MODULE_PREFIX}/img?id={page.id}&index=0"}))

    assert failure(document.post("/pages", json={"source": f"{host.url}{job.prefix}/next-page?page=9"})) == (400, -1033)
    assert job.remaining_pages() == [1, 2, 3]
    ok(job.delete(), 204)
    assert failure(document.post("/pages", json={"source": urls[0]})) == (400, -1033)
    *scanned, loaded = document.pictures()
    assert [page_number(image) for image in scanned] == [1, 3] and pixels(loaded) == pixels(A)


def test_pages_are_copied_and_moved_between_documents(api):
    source = api.create_document(multi_page_tiff(A, B, C), password="source")
    target = api.create_document(encoded(D), password="target")

    def take(pages=None, password="source", method="copy", **body):
        named = {"uid": source.uid, "password": password} | ({"pages": pages} if pages else {})
        return target.post("/pages", json={"source": {"document": named, "method": method}} | body)

    assert failure(take(password="target", method="move")) == (403, -1043)
    assert failure(take([0, 3], method="move")) == (400, -1033)
    ok(take([2, "0-1"], insertPos="0"))
    assert pixels(*target.pictures()) == pixels(C, A, B, D)
    ok(take([source.page_uids()[1]], method="MOVE", insertPos=1))
    assert pixels(*source.pictures()) == pixels(A, C)
    assert ok(take(method="move")).json() == ok(target.get()).json()
    assert source.page_uids() == [] and pixels(*target.pictures()) == pixels(C, B, A, B, D, A, C)


def test_refused_sources_change_nothing(api, document):
    before = document.page_uids()

    def moving(**members):
        return {"method": "move", "document": {"uid": document.uid} | members}

    sources = [7, None, [], {}, {"document": document.uid}, moving() | {"method": "clone"}, moving() | {"method": 1},
               moving(uid=""), moving(uid=1), moving(password=None), moving(pages=[]), moving(pages="0"),
               moving(pages=[-1]), moving(pages=[0.5]), moving(pages=[0, before[0]]), moving(pages=["0-2000000000"]),
               "ftp://localhost/kvt/kvtc_1/img?id=1&index=0", "http://localhost", "http://localhost/a.png?page=0",
               f"{api.host.url}/api/device/scanners/jobs/a/next-page"]
    for source in sources:
        assert failure(document.post("/pages", json={"source": source})) == INVALID, source
    for position in [-1, "end", 0.5, None, {}]:
        assert failure(document.post("/pages", json={"source": moving(), "insertPos": position})) == INVALID, position
    assert failure(document.post("/pages?insertPos=-1", data=encoded(D))) == INVALID
    assert failure(document.post("/pages")) == INVALID
    assert failure(document.post("/pages", json={"source": moving(uid=f"../{document.uid}")})) == (404, -1040)
    assert document.page_uids() == before


def test_a_file_that_is_no_image_is_kept_as_it_is(api):
    """The answer lists what the document holds then, as for an image."""
    document = api.create_document()
    for text in (b"first", b"second"):
        added = ok(document.post("/pages", data=text, headers={"Content-Type": "text/plain"})).json()["pages"]
        assert [page["uid"] for page in added] == document.page_uids() and len(added) == 1
    content = ok(document.get("/content"))
    assert (content.content, content.headers["Content-Type"], len(document.page_uids())) == (b"second", "text/plain", 1)


def test_a_raw_page_stays_the_document_s_only_page(api, tmp_path):
    """The document can give a raw page back only as it is, so that nothing goes beside it, on any road."""
    pdf = text_pdf(tmp_path / "one.pdf", "one").read_bytes()
    raw = api.create_document()
    ok(raw.post("/pages", data=b"raw", headers={"Content-Type": "text/plain"}))
    images = api.create_document(encoded(A))

    def copy(source, target):
        return target.post("/pages", json={"source": {"document": {"uid": source.uid}}})

    for refused in [raw.post("/pages", data=encoded(B)), raw.post("/pages", data=pdf), copy(images, raw),
                    copy(raw, images)]:
        assert failure(refused) == (400, -1111)
    job = api.create_job(output={"document": {"uid": raw.uid}})
    assert "document" not in ok(job.get("/next-page-info")).json()  # the page stays with the job alone
    assert len(raw.page_uids()) == len(images.page_uids()) == 1
    for query in ["", "?pages=0", f"?pages={raw.page_uids()[0]}", "?type=application/pdf&pages=0"]:
        content = ok(raw.get("/content" + query))
        assert (content.content, content.headers["Content-Type"]) == (b"raw", "text/plain"), query
    assert pixels(*images.pictures()) == pixels(A)

    # Into an empty document, the raw page is copied as it is.
    ok(copy(raw, empty := api.create_document()))
    assert ok(empty.get("/content")).content == b"raw"


def test_a_document_is_not_deleted_while_a_job_writes_into_it(api):
    document = api.create_document()
    job = api.create_job(output={"document": {"uid": document.uid}}, autoRun=False)
    assert failure(document.delete()) == (423, -1044)
    ok(job.patch(json={"status": "running"}))
    assert len(job.remaining_pages()) == 3
    assert len(document.page_uids()) == 3
    ok(document.delete(), 204)

    # A pending job that is cancelled writes nothing more either.
    document = api.create_document()
    job = api.create_job(output={"document": {"uid": document.uid}}, autoRun=False)
    ok(job.patch(json={"status": "canceled"}))
    ok(document.delete(), 204)


def test_undecodable_data_never_overwrites_a_page(api, tmp_path):
    pdf = text_pdf(tmp_path / "one.pdf", "one").read_bytes()
    # A raw page may be replaced, but not by what claims to be an image and is none.
    for file, refusal in [(encoded(A), -1111), (pdf, -1111), (b"raw", -1034)]:
        document = api.create_document(file)
        stored = lambda: (document.page_uids(), ok(document.get("/content?type=application/octet-stream")).content)
        before = stored()
        for data in (b"no image at all", b'{"sorce": "misspelt"}', b'{"source": "cut'):
            assert failure(document.post("/pages", data=data, headers={"Content-Type": "image/png"})) == (400, refusal)
        assert failure(document.post("/pages", data=encoded(A)[:60])) == (400, -2521)  # the decoder's
        assert stored() == before


def lying_png(image):
    """The PNG of the picture, with a header that claims twice its rows."""
    data = bytearray(encoded(image))
    header = data[12:29]
    header[8:12] = struct.pack(">I", 2 * image.height)
    data[12:33] = header + struct.pack(">I", zlib.crc32(header))
    return bytes(data)


def lying_jpeg(image):
    """The JPEG of the picture, with a frame that claims a component count that its scan lacks."""
    data = bytearray(encoded(image, "JPEG"))
    frame = data.index(b"\xff\xc0")
    data[frame + 9] = 4
    return bytes(data)


def test_a_file_that_begins_as_an_image_does_but_cannot_be_decoded_is_refused(api):
    """As a page it could never be given back: a file of no known type is what a raw page is for."""
    files = {"looping TIFF": relinked(multi_page_tiff(A, B, C), 2, 0), "lying PNG": lying_png(A),
             "lying JPEG": lying_jpeg(A), "truncated BMP": encoded(A, "BMP")[:2000]}
    empty, images = api.create_document(), api.create_document(encoded(A))
    for name, data in files.items():
        for document in (empty, images):
            for content_type in ("image/png", "application/octet-stream"):
                refused = document.post("/pages", data=data, headers={"Content-Type": content_type})
                assert failure(refused) == (400, -2521), name
    assert empty.page_uids() == [] and pixels(*images.pictures()) == pixels(A)


def test_a_page_is_deleted_by_its_place_or_its_uid(document):
    first, second, third = document.page_uids()
    ok(document.delete("/pages/1"), 204)
    ok(document.delete(f"/pages/{first}"), 204)
    for key, kind in [("1", "index"), ("1a", "index"), ("-1", "index"), (second, "UID")]:
        refusal = document.delete(f"/pages/{key}")
        assert (failure(refusal), refusal.json()["message"]) == ((404, -1040), f"The provided page {kind} is invalid.")
    assert document.page_uids() == [third] and pixels(*document.pictures()) == pixels(C)
