"""Images from bytes and files into a page's list, and back out to the page, to files and to the host."""
import base64
import hashlib
import json

import pytest
from PIL import Image, ImageOps

from harness.host import MODULE_PREFIX
from harness.images import (BMP, JPEG, NO_EVENTS, PDF, PNG, TIFF, add, decoded, encoded, fetch, frames, listed, load,
                            multi_page_tiff, noise, picture, pixels, post, relinked, text64, without_tag)
from harness.page import Page, with_user
from harness.pdf import check_pdf, difference, encrypted, page_texts, pdf_info, stored_images, text_pdf
from harness.wine import windows_path

LOSSY = 10  # the mean difference that JPEG may make; another picture differs by about 80
WRITTEN_FORMATS = [("BMP", "bmp", 0), ("JPEG", "jpg", LOSSY), ("PNG", "png", 0), ("TIFF", "tif", 0),
                   ("PDF", "pdf", LOSSY)]


@pytest.fixture
def page(page):
    page.ok("IfShowFileDialog", False)
    return page


def checksum(data):
    return f"{hashlib.md5(data).hexdigest().upper()};{len(data)}"


def pdf_pages(path, data=None):
    if data:
        path.write_bytes(data)
    check_pdf(path)
    return stored_images(path)


# ---- Loading ----

def test_every_format_loads_by_every_way(page, tmp_path):
    source = picture()
    for format, extension, tolerance in [*WRITTEN_FORMATS, ("GIF", "gif", 0), ("JPEG2000", "jp2", 0)]:
        file = encoded(source.quantize() if format == "GIF" else source, format)
        path = tmp_path / f"Größe.{extension}"
        path.write_bytes(file)
        page.ok("RemoveAllImages")
        load(page, file)
        page.ok("LoadImageFromBase64Binary", text64(file), JPEG, NO_EVENTS)
        page.ok("LoadImage", windows_path(path), NO_EVENTS)
        assert [difference(image, source) <= tolerance for image in listed(page)] == [True] * 3, format


def test_a_load_waits_for_the_echo_of_its_event(page, tmp_path):
    path = tmp_path / "two.tif"
    path.write_bytes(multi_page_tiff(picture(1), picture(2)))
    page.hold = {"OnPostLoad"}
    loading = page.post("LoadImageEx", windows_path(path), TIFF, 1)
    handle, text = page.await_event("OnPostLoad").result
    assert text.split(",") == [text64(windows_path(tmp_path).encode()), text64(b"two.tif"), str(TIFF)]
    assert pixels(*listed(page)) == pixels(picture(1), picture(2))

    page.post("OnPostLoad", handle)
    assert not page.answer(loading).error


def test_large_pages_of_a_file_keep_their_pixels_and_their_order(page, tmp_path):
    # Each is larger than the worker's pipe takes: they cross in sections of memory that take turns.
    sources = [noise((1400, 1100), seed) for seed in range(3)]
    path = tmp_path / "large.tif"
    path.write_bytes(multi_page_tiff(*sources))
    page.hold = {"OnPostLoad"}
    loading = page.post("LoadImageEx", windows_path(path), TIFF, 1)
    handle, _ = page.await_event("OnPostLoad").result
    page.post("OnPostLoad", handle)
    assert not page.answer(loading).error
    assert pixels(*listed(page)) == pixels(*sources)


def test_loads_that_are_refused_or_fail(page, tmp_path):
    file = encoded(picture())
    size = len(file)
    for method, parameters, payload, code, result in [
        ("LoadImageFromBytes", [size + 1, 0, PNG, ""], file, -2201, False),
        ("LoadImageFromBytes", [size, 1, PNG, ""], file, -2201, False),
        ("LoadImageFromBytes", [size, -1, PNG, ""], file, -2201, False),
        ("LoadImageFromBytes", [size, 0, PNG, ""], None, -1002, False),
        ("LoadImageFromBytes", [size, 0, PNG, "", 0, 0, 0], None, -2201, False),
        *(("LoadImageFromBytes", [size, 0, package, ""], file, -2214, False) for package in (100, 101, 102)),
        *(("LoadImageFromBase64Binary", [text64(file), package, 0], None, -2214, False) for package in (100, 101, 102)),
        ("LoadImageFromBytes", [8, 0, PNG, ""], b"no image", -2521, -1),
        ("LoadImageFromBase64Binary", ["bm8gaW1hZ2U=", PNG, 0], None, -2521, -1),
        ("LoadImage", [windows_path(tmp_path / "missing.png"), 0], None, -2419, -1),
        ("LoadImage", [windows_path(tmp_path), 0], None, -2418, -1),
        ("LoadImage", ["", 0], None, -2419, -1),
    ]:
        answer = page.call(method, *parameters, payload=payload)
        assert (answer.error, answer.result) == (code, [result]), (method, parameters)
    assert listed(page) == []


def test_a_synchronous_load_answers_with_the_images_that_it_added(host, page):
    file = multi_page_tiff(picture(1), picture(2, (30, 20), "L"))

    def load_over_http(client, detailed, data=file):
        return post(host, "/f/", client.id, "LoadImageFromBytes", 0, 0, TIFF, "", 0, 0, NO_EVENTS, detailed,
                    data=base64.b64encode(data))

    def sizes(events):
        return [(event["images"][0]["id"], event["images"][0]["width"]) for event in events]

    assert sizes(load_over_http(page, False).result) == [(0, 120), (1, 30)]
    assert sizes(json.loads(load_over_http(page, True).result[0]["imageInfos"])) == [(2, 120), (3, 30)]
    half = load_over_http(page, False, file[:-100])
    assert half.error and sizes(half.result) == [(4, 120)]
    assert page.ok("HowManyImagesInBuffer") == 5
    assert not any(event.event == "OnBitmapChanged" for event in page.events)

    with Page(host) as old:
        old.ok("ActiveUI", "12.0.0")
        assert load_over_http(old, False).result == [0, 1]
        details, = load_over_http(old, True).result
        assert details["ids"] == "2,3"
        assert details["metaData"][1] == {"id": "3", "type": 1, "width": 30, "height": 20, "bitDepth": 8,
                                          "resolutionX": 96, "resolutionY": 96}


# ---- Saving ----

def test_an_edited_page_survives_each_format(page, tmp_path):
    load(page, encoded(picture(), dpi=(200, 200)))
    page.ok("RotateRight", 0)
    expected = picture().rotate(-90, expand=True)
    for index, (format, extension, tolerance) in enumerate(WRITTEN_FORMATS, 1):
        path = tmp_path / "new folder" / f"Größe.{extension}"
        assert page.ok("SaveAs" + format, windows_path(path.with_suffix("")), 0) is True
        saved, = pdf_pages(path) if format == "PDF" else [Image.open(path, formats=[format])]
        assert difference(saved, expected) <= tolerance, format

        page.ok("LoadImage", windows_path(path), NO_EVENTS)
        assert difference(fetch(page, index), expected) <= tolerance, format
        assert page.ok("GetImageXResolution", index) == 200, format


def test_which_pages_go_into_a_document(page, tmp_path):
    a, b, c = add(page, picture(1), picture(2, mode="L"), picture(3, mode="1"))
    page.ok("PDFCompressionType", 3)
    page.ok("SetSelectedImages", 0, "2,1")
    tiff, pdf = tmp_path / "a.tif", tmp_path / "a.pdf"
    for method, parameters, expected in [
        ("SaveAllAsMultiPageTIFF", [], [a, b, c]), ("SaveAsTIFF", [1], [b]),
        ("SaveSelectedImagesAsMultiPageTIFF", ["2,0"], [b, c, a]),
        ("SaveSelectedImagesAsMultiPageTIFF", [""], [b, c, a, c, b]),
    ]:
        page.ok(method, windows_path(tiff), *parameters)
        assert pixels(*frames(tiff.read_bytes())) == pixels(*expected), method

    page.ok("SaveSelectedImagesAsMultiPagePDF", windows_path(pdf), "")
    assert pixels(*pdf_pages(pdf)) == pixels(c, b)
    page.ok("SaveAllAsPDF", windows_path(pdf))
    assert pixels(*pdf_pages(pdf)) == pixels(a, b, c)


def test_a_numbered_name_keeps_its_ending_only_where_the_page_allows_it(page, tmp_path):
    add(page, picture())
    page.ok("SaveAsPNG", windows_path(tmp_path / "sheet.001"), 0)
    page.ok("runCommand", {"command": "setProperties", "parameter": {"fileExtensionPolicy": "allowNumeric"}})
    page.ok("SaveAsPNG", windows_path(tmp_path / "sheet.002"), 0)
    assert sorted(path.name for path in tmp_path.glob("sheet.*")) == ["sheet.001.png", "sheet.002"]


def test_a_save_that_fails_leaves_the_file(page, tmp_path):
    add(page, picture())
    path = tmp_path / "kept.pdf"
    path.write_bytes(b"precious")
    for method, parameters, code in [
        ("SaveAsPDF", [windows_path(path), 1], -1033),
        ("SaveSelectedImagesAsMultiPagePDF", [windows_path(path), "0,1"], -1033),
        ("SaveAsGIF", [windows_path(path), 0], -2118),
        ("SaveAsPDF", [windows_path(tmp_path) + r"\a\..\kept.pdf", 0], -2525),
    ]:
        answer = page.call(method, *parameters)
        assert (answer.result, answer.error) == ([False], code), method
    assert path.read_bytes() == b"precious"


def test_the_user_chooses_where_a_save_goes(host, page, tmp_path):
    image, = add(page, picture())
    page.ok("IfShowFileDialog", True)
    suggested = windows_path(tmp_path / "suggested.png")
    assert with_user(page, host, None, "SaveAsPNG", suggested, 0).error == -1032
    assert page.await_event("OnGetFilePath").result[1].startswith("1,-1,-1032,")
    assert with_user(page, host, tmp_path / "chosen.png", "SaveAsPNG", suggested, 0).result == [True]
    assert page.await_event("OnGetFilePath").result[1].endswith("," + text64(b"chosen.png"))

    answer = with_user(page, host, "", "SaveBlobToFile", windows_path(tmp_path / "notes.txt"), payload=b"words")
    assert answer.result == [True, "Successful.", "Corvantis 19.4"]
    assert page.call("SaveBlobToFile", windows_path(tmp_path / "run.bat"), payload=b"words").error == -2525
    assert {path.name: path.read_bytes() for path in tmp_path.glob("*.*")} == {
        "chosen.png": page.call("ConvertToBlob", PNG, "0").payload, "notes.txt": b"words"}


def test_a_page_may_read_the_file_that_the_user_picked(host, page, tmp_path):
    picked, other = tmp_path / "picked.txt", tmp_path / "other.txt"
    picked.write_bytes(b"picked")
    other.write_bytes(b"other")
    dialog = ["ShowFileDialog", False, "Texts|*.txt", 1, "txt", windows_path(tmp_path), False, False]

    cancelled = with_user(page, host, None, *dialog, 0)
    assert (cancelled.result, cancelled.error) == ([False], -1032)
    assert with_user(page, host, picked, *dialog, 100).result == [text64(windows_path(picked).encode())]

    assert page.call("SaveSelectedImagesToBytes", 0, 0, windows_path(other), True).error == -2112
    assert page.call("SaveSelectedImagesToBytes", 0, 0, windows_path(picked), True).payload == b"picked"
    assert (picked.exists(), other.exists()) == (False, True)


# ---- Handing out ----

def test_whole_files_come_with_their_checksums(page, tmp_path):
    a, b = add(page, picture(1), picture(2))
    blob = page.call("ConvertToBlob", TIFF, "1,0")
    assert blob.result == [checksum(blob.payload)]
    assert pixels(*frames(blob.payload)) == pixels(b, a)

    text = text64(blob.payload)
    md5, length = checksum(text.encode()).split(";")
    assert page.call("ConvertToBase64", TIFF, "1,0").result == [f"{md5};{length};{text}"]
    assert page.call("ConvertToBase64", TIFF, "1,0", {}, 1).result == [text, int(length), md5]
    assert page.ok("GetSelectedImagesSize", TIFF, "1,0") == len(blob.payload)
    assert page.ok("SaveSelectedImagesToBase64Binary", "") == text
    assert page.call("SaveSelectedImagesToBase64Binary", "").error == -2005
    assert pixels(decoded(page.call("SaveSelectedImagesToBytes", BMP, 0).payload)) == pixels(a)

    pdf = page.call("ConvertToBlob", PDF, "0,1", {"pdfSetup": {"title": "Größe", "compression": 3}}).payload
    assert pixels(*pdf_pages(tmp_path / "a.pdf", pdf)) == pixels(a, b)
    assert pdf_info(tmp_path / "a.pdf")["Title"] == "Größe"


@pytest.mark.parametrize("as_text", [False, True])
def test_a_file_is_read_in_pieces(page, as_text):
    add(page, picture())
    file = page.call("ConvertToBlob", BMP, "0").payload
    whole = text64(file).encode() if as_text else file

    def ask(offset, length):
        if as_text:
            return page.call("SaveSelectedImagesToBase64Binary", BMP, offset, length, "0")
        return page.call("SaveSelectedImagesToBytes", BMP, 0, "", offset, length)

    def piece(offset, length):
        answer = ask(offset, length)
        return answer.error or (answer.result[0].encode() if as_text else answer.payload)

    assert piece(0, 10) == -2201
    assert ask(0, 0).result == [checksum(whole)]
    assert (piece(0, 10000), piece(10000, 2**31 - 1)) == (whole[:10000], whole[10000:])
    assert piece(0, 10) == -2201  # the last piece ended it
    for offset, length in [(-1, 10), (10, -1), (0, -2), (len(whole), 1)]:
        ask(0, 0)
        assert (piece(offset, length), piece(0, 10)) == (-2201, -2201), (offset, length)
    ask(0, 0)
    # No number of 32 bits: a parameter of the wrong type, whose refusal changes nothing.
    assert (piece(2**32, 1), piece(0, 10)) == (-2201, whole[:10])


def test_areas_become_a_file(page):
    a, b = add(page, picture(1), picture(2))
    areas = [{"index": 1, "left": 10.9, "top": 5, "width": 40, "height": 25}, {"width": 20, "height": 30, "top": "x"}]
    answer = page.call("OutputSelectedArea", areas, TIFF, 0)
    assert answer.result == [str(len(answer.payload))]
    assert pixels(*frames(answer.payload)) == pixels(b.crop((10, 5, 50, 30)), a.crop((0, 0, 20, 30)))
    first = base64.b64decode(page.ok("OutputSelectedArea", areas, PNG, 2))
    assert pixels(decoded(first)) == pixels(b.crop((10, 5, 50, 30)))
    for wrong, code in [([], -1034), ("areas", -1034), ([{"left": 500, "width": 1e300, "height": 5}], -2535)]:
        answer = page.call("OutputSelectedArea", wrong, PNG, 0)
        assert (answer.result, answer.error) == ([""], code), wrong


def test_upload_data_is_enciphered_on_disk_and_served_once(host, page):
    add(page, picture(1), picture(2))
    file = page.call("ConvertToBlob", TIFF, "1,0").payload
    succeeded, id = page.call("GenerateURLForUploadData", "", "", TIFF, "1,0").result
    assert succeeded is True
    assert file[:8] not in (host.home / "upload" / id).read_bytes()
    assert host.request("GET", f"/upload-data?GUID={id}").content == file
    assert host.request("GET", f"/upload-data?GUID={id}").status_code == 404

    assert page.call("GenerateURLForUploadData", "", "", TIFF, "").error == -2211
    failed = page.call("GenerateURLForUploadData", "", "", TIFF, "2")
    assert (failed.result[0], failed.error) == (False, -1033)
    assert list((host.home / "upload").iterdir()) == []


def test_the_prefix_routes(host, page, tmp_path):
    source, = add(page, picture(size=(600, 400)))

    def get(route, **query):
        return host.request("GET", MODULE_PREFIX + route, params=query, headers={"Origin": host.url})

    thumbnail = get("/img", id=page.id, index=0, width=150, height=150)
    assert (thumbnail.headers["Content-Type"], decoded(thumbnail.content).size) == ("image/jpeg", (150, 100))
    assert get("/img", id=page.id, index=1).json()["exception"] == -1033

    assert post(host, "/fa/", page.id, "Mirror", 0).result == [True]
    exact = get("/img", id=page.id, index=0, width=-1, height=-1, quality=-1, type=PNG)
    assert exact.headers["Content-Type"] == "image/png"
    assert pixels(decoded(exact.content)) == pixels(ImageOps.mirror(source))

    setup = {"responseContentType": "application/pdf"}
    request = {"id": page.id, "method": "ConvertToBlob", "parameter": [PDF, "0", setup]}
    blob = host.request("POST", MODULE_PREFIX + "/f/", json=request, headers={"Origin": host.url})
    assert (blob.headers["Content-Type"], blob.content[:5]) == ("application/pdf", b"%PDF-")

    path = tmp_path / "Größe & 100%.bin"
    path.write_bytes(bytes(range(256)))
    assert get("/file", p=windows_path(path)).content == bytes(range(256))
    upload = host.request("POST", f"{MODULE_PREFIX}/upload?id={page.id}", data="x", headers={"Origin": host.url})
    assert upload.json()["result"] == [True]


# ---- PDF and TIFF ----

def test_pdf_reader_options_are_taken_whole_or_not_at_all(page):
    render = {"renderAnnotations": False, "renderGrayscale": False, "resolution": 300, "maxWidth": 800, "maxHeight": 0}
    page.ok("SetPDFReaderOptions", {"convertMode": 1, "renderOptions": {"resolution": 300, "maxWidth": 800}})
    for wrong in [{"convertMode": "3"}, {"convertMode": 5}, {"password": 1}, {"renderOptions": []},
                  {"convertMode": 2, "renderOptions": {"resolution": 0}}, {"renderOptions": {"maxHeight": -1}},
                  {"renderOptions": {"renderGrayscale": 1}}]:
        answer = page.call("SetPDFReaderOptions", wrong)
        assert (answer.result, answer.error) == ([False], -1010), wrong
    assert (page.call("SetPDFConvertMode", 5).error, page.call("SetPDFResolution", 0).error) == (-1010, -1010)
    assert json.loads(page.ok("GetPDFReaderOptions")) == {"convertMode": 1, "password": "", "renderOptions": render}
    assert page.ok("GetPDFConvertMode") == 1

    page.ok("SetPDFReaderOptions", {})
    assert json.loads(page.ok("GetPDFReaderOptions")) == {
        "convertMode": 3, "password": "", "renderOptions": render | {"resolution": 200, "maxWidth": 0}}


def test_pdfs_are_questioned_rendered_and_unlocked(page, tmp_path):
    text, scan = text_pdf(tmp_path / "text.pdf", "one", "two"), tmp_path / "scan.pdf"
    scan.write_bytes(encoded(picture(), "PDF"))
    for path, expected in [(text, True), (scan, False)]:
        assert page.ok("IsTextBasedPDF", windows_path(path)) is expected
        assert page.ok("IsRasterizationRequired", {"file": windows_path(path)}) is expected

    page.ok("SetPDFResolution", 144)
    locked = windows_path(encrypted(text, "secret"))
    assert page.call("LoadImage", locked, NO_EVENTS).result == [-1]
    assert page.call("ConvertPDFToImage", locked, 72).error == -1120
    page.ok("SetPDFPassword", "secret")
    page.ok("LoadImage", locked, NO_EVENTS)
    assert page.ok("ConvertPDFToImage", locked, 72) is True  # the kept password and resolution, not its argument
    assert [round(image.width, -1) for image in listed(page)] == [400, 400, 400, 400]


def test_a_module_outside_the_home_is_not_loaded(host, page, tmp_path):
    (tmp_path / "planted.dll").write_bytes(b"MZ, and nothing that could be loaded")
    for name in [r"..\planted.dll", windows_path(tmp_path / "planted.dll")]:
        page.ok("SetPDFConvertMode", 3, name)
        load(page, encoded(picture(), "PDF"))
    (tmp_path / "planted.dll").rename(host.home / "planted.dll")
    page.ok("SetPDFConvertMode", 3, "planted.dll")
    assert page.call("ConvertToBlob", PDF, "0").error

    with Page(host) as other:  # a mode that is refused takes no module either
        add(other.activate(), picture())
        assert other.call("SetPDFConvertMode", 5, "planted.dll").error == -1010
        assert other.call("ConvertToBlob", PDF, "0").payload


def test_unchanged_pages_of_a_pdf_keep_their_text(page, tmp_path):
    page.ok("SetPDFReaderOptions", {"preserveUnmodifiedOnSave": True})
    load(page, text_pdf(tmp_path / "text.pdf", "one", "two", "three").read_bytes())
    page.ok("Invert", 1)
    page.ok("SetPDFSettings", json.dumps({"password": "secret", "title": "Kept"}))
    saved = tmp_path / "saved.pdf"
    page.ok("SaveSelectedImagesAsMultiPagePDF", windows_path(saved), "2,1,0")
    check_pdf(saved, "secret")
    info = pdf_info(saved, "-upw", "secret")
    assert (page_texts(saved, "secret"), info["Title"], info["Encrypted"][:3]) == (["three", "", "one"], "Kept", "yes")


def test_settings_whose_password_cannot_be_read_are_refused(page, tmp_path):
    add(page, picture())
    page.ok("SetPDFSettings", json.dumps({"password": "secret"}))
    for settings in [json.dumps({"password": 1234}), json.dumps({"password": ["x"]}), '{"password": "x"']:
        answer = page.call("SetPDFSettings", settings)
        assert (answer.result, answer.error) == ([False], -2201), settings
    saved = tmp_path / "saved.pdf"
    page.ok("SaveAsPDF", windows_path(saved), 0)
    assert pdf_info(saved, "-upw", "secret")["Encrypted"][:3] == "yes"

    assert page.ok("SetPDFSettings", "null") is True
    page.ok("SaveAsPDF", windows_path(saved), 0)
    assert pdf_info(saved)["Encrypted"][:2] == "no"


def test_a_long_title_is_cut_between_characters(page):
    page.ok("PDFTitle", "a" + "é" * 200)
    assert page.ok("PDFTitle") == "a" + "é" * 126


def test_tiffs_are_tagged_split_and_merged(page, tmp_path):
    images = add(page, *map(picture, range(3)))
    whole, merged, png = (tmp_path / name for name in ("whole.tif", "merged.tif", "other.png"))
    page.ok("SetTiffCustomTag", 65000, "text", False)
    page.ok("SaveAllAsMultiPageTIFF", windows_path(whole))
    page.ok("ClearTiffCustomTag")
    assert Image.open(whole).tag_v2[65000] == "text"
    assert 65000 not in decoded(page.call("ConvertToBlob", TIFF, "0").payload).tag_v2

    assert page.ok("TiffPageCount", windows_path(whole)) == 3
    assert page.ok("SplitTiff", windows_path(whole), 2, windows_path(tmp_path / "part.tif")) == 2
    first, second = (windows_path(tmp_path / f"part_{number}.tif") for number in (1, 2))
    assert page.ok("MergeTiff", f"{second},{first}", windows_path(merged)) == 1

    png.write_bytes(encoded(picture()))
    refused = page.call("MergeTiff", f"{first},{windows_path(png)}", windows_path(merged))
    assert (refused.result, refused.error, refused.json["description"]) == (
        [0], -2527, f"Only merge tiff file.({windows_path(png)})")
    assert pixels(*frames(merged.read_bytes())) == pixels(images[2], images[0], images[1])
    assert page.call("MergeTiff", f"{first},{second}", "").json["description"] == "Destination filename cannot be empty."


def test_no_road_follows_a_chain_of_pages_that_leads_back(host, page, tmp_path):
    """Such a file is damaged: each road says so and leaves it as it was, and the client is there for the next command,
    on a new connection too."""
    one, three = multi_page_tiff(picture(0)), multi_page_tiff(*map(picture, range(3)))
    books = {"a page that leads to itself": relinked(one, 0, 0), "the last page leads to the first": relinked(three, 2, 0),
             "the last page leads to the one before": relinked(three, 2, 1)}
    page.ok("IfTiffMultiPage", True)
    image, = add(page, picture(9))
    whole, book = tmp_path / "whole.tif", tmp_path / "book.tif"
    whole.write_bytes(one)
    for name, data in books.items():
        book.write_bytes(data)
        for method, *parameters, code in [
            ("SaveAsTIFF", windows_path(book), 0, -2526), ("TiffPageCount", windows_path(book), -2505),
            ("LoadImage", windows_path(book), NO_EVENTS, -2521),
            ("SplitTiff", windows_path(book), 1, windows_path(tmp_path / "part.tif"), -2520),
            ("MergeTiff", f"{windows_path(whole)},{windows_path(book)}", windows_path(tmp_path / "merged.tif"), -2527),
        ]:
            assert page.call(method, *parameters).error == code, (name, method)
        assert book.read_bytes() == data, name
        assert sorted(path.name for path in tmp_path.iterdir() if path != host.home) == ["book.tif", "whole.tif"], name
    assert pixels(*listed(page)) == pixels(image)
    with Page(host, client_id=page.id) as again:
        assert again.ok("HowManyImagesInBuffer") == 1


def test_a_split_that_fails_leaves_no_part(page, tmp_path):
    """The second page has lost its RowsPerStrip, so that its first strip is taken for the whole page, and it ends too
    soon. A destination that ends in a separator is a folder, which must be there."""
    source, whole, kept = tmp_path / "pages.tif", tmp_path / "whole.tif", tmp_path / "part_2.tif"
    pages = encoded(picture(0), "TIFF", save_all=True, append_images=[noise((300, 200))], compression="tiff_lzw")
    source.write_bytes(without_tag(pages, 1, 278))
    whole.write_bytes(multi_page_tiff(picture(0), picture(1)))
    kept.write_bytes(b"kept")
    assert page.call("SplitTiff", windows_path(source), 1, windows_path(tmp_path / "part.tif")).error == -2520
    missing = windows_path(tmp_path / "nofolder") + "\\"
    for method, *parameters in [("SplitTiff", windows_path(whole), 1, missing), ("KVTCopyFile", windows_path(whole), missing),
                                ("MergeTiff", f"{windows_path(whole)},{windows_path(whole)}", missing)]:
        assert page.call(method, *parameters).error == -2420, method
    assert sorted(path.name for path in tmp_path.iterdir() if path.is_file()) == ["pages.tif", "part_2.tif", "whole.tif"]
    assert kept.read_bytes() == b"kept"
