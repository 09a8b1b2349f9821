"""A page's image list, the edits of its images, and the refusals that every command shares."""
import json

import pytest
from PIL import Image, ImageChops, ImageOps

from harness.images import (BMP, JPEG, NO_EVENTS, PDF, PNG, RGBA, TIFF, add, decoded, encoded, fetch, listed, load,
                            multi_page_tiff, picture, pixels)
from harness.host import MODULE_PREFIX
from harness.page import Page
from harness.pdf import difference
from harness.wine import windows_path

DESCRIPTIONS = {-2201: "Invalid parameter type.", -2202: "Invalid parameter count.", -1033: "Invalid index.",
                -1035: "There is no image."}
WRONG = {"no": "parameter takes an object"}


def assert_refusals(page, cases):
    """Whole answers, compared as JSON so that false is not 0."""
    for method, parameters, code, value in cases:
        answer = page.call(method, *parameters).json
        expected = {"id": page.id, "cmdId": answer["cmdId"], "method": method, "exception": code,
                    "description": DESCRIPTIONS[code], "result": [value]}
        assert json.dumps(answer, sort_keys=True) == json.dumps(expected, sort_keys=True), parameters


# The shortest call of each command, and the value beside its refusal.
SHORTEST_CALLS = [
    ("GetImageWidth", [0], 0), ("GetImageInfo", [0], ""), ("GetImageSize", [0, 1, 1], 0),
    ("GetImageSizeWithSpecifiedType", [0, PNG], 0), ("GetImageByIndex", ["0"], False),
    ("GetSelectedImagesSize", [PNG], 0), ("SetSelectedImages", [0, "0"], False), ("SetViewMode", [1, 1], False),
    ("MoveImage", [0, 0], False), ("RemoveImage", [0], False), ("Rotate", [0, 1.5, True], False),
    ("RotateEx", [0, 1.5, True, 1], False), ("Crop", [0, 0, 0, 9, 9], False), ("SetDPI", [0, 9, 9, True, 1], False),
    ("ConvertToBW", [0], False), ("AddText", [0, 0, 0, "a", 0, 0, 0, 0], False),
    ("CreateTextFont", [0] * 13 + ["Arial"], False), ("OverlayRectangle", [0] * 7, False),
    ("LoadDibFromClipboard", [0], False), ("LoadImage", ["a", 0], False), ("LoadImageEx", ["a", PNG, 0], False),
    ("LoadImageFromBase64Binary", ["a", PNG, 0], 0), ("LoadImageFromBytes", [0, 0, PNG, ""], False),
    ("SaveAsPNG", ["a", 0], False), ("SaveAllAsPDF", ["a"], False), ("SaveBlobToFile", ["a"], False),
    ("SaveSelectedImagesAsMultiPageTIFF", ["a", "0"], False),
    ("ShowFileDialog", [False, "", 0, "", "", False, False, 0], False), ("ConvertToBlob", [PNG, "0"], ""),
    ("ConvertToBase64", [PNG, "0"], ""), ("SaveSelectedImagesToBytes", [PNG, 0], ""),
    ("SaveSelectedImagesToBase64Binary", ["0"], ""), ("GenerateURLForUploadData", ["", "", PNG, "0"], False),
    ("OutputSelectedArea", [[], PNG, 0], ""), ("SetPDFConvertMode", [1], False), ("SetPDFSettings", ["{}"], False),
    ("ConvertPDFToImage", ["a", 200], False), ("IsRasterizationRequired", ["a"], False),
    ("SetTiffCustomTag", [700, "a", False], False), ("SplitTiff", ["a", 1, "b"], 0), ("MergeTiff", ["a", "b"], 0),
    ("KVTCopyFile", ["a", "b"], False), ("GetFileSize", ["a"], False), ("EncodeAsBase64", ["a"], False),
    ("SaveToLocalStorage", ["{}"], False), ("LocalStorageExist", ["a"], False),
]


def test_too_few_parameters_and_wrong_types_change_nothing(page):
    images = add(page, picture())
    assert_refusals(page, [(method, call[:-1], -2202, value) for method, call, value in SHORTEST_CALLS])
    assert_refusals(page, [(method, [*call[:-1], WRONG], -2201, value) for method, call, value in SHORTEST_CALLS])
    assert_refusals(page, [
        ("MaxImagesInBuffer", [WRONG], -2201, 1), ("IfAppendImage", [[]], -2201, True),
        ("PDFTitle", [WRONG], -2201, ""), ("PDFCompressionType", [None], -2201, 1),
        ("RemoveImage", ["first"], -2201, False), ("RemoveAllImages", [WRONG], -2201, False),
        ("ConvertToBW", [0, True], -2201, False), ("IsRasterizationRequired", ["a", "b"], -2202, False),
        ("SetPDFReaderOptions", ["{}"], -2201, False), ("GetFile", [""], -2201, False),
        ("KVTCopyFile", ["a", ""], -2201, False), ("GetImageByIndex", ["0", -2, 10], -2201, False),
        ("GetImageSize", [0, -5, 10], -2201, -1), ("GetImageSize", [0, 10**5, 10**5], -2201, -1),
    ])
    assert pixels(*listed(page)) == pixels(*images)


def test_a_number_too_large_for_its_parameter_and_a_list_with_more_after_its_numbers_are_refused(page, tmp_path):
    """Neither is wrapped or cut to a value that the page did not mean. A list whose only entry is no number named
    every image."""
    images = add(page, picture(1), picture(2))
    page.ok("SetSelectedImages", 1, "1")
    page.ok("IfShowFileDialog", False)
    saved = tmp_path / "saved.pdf"
    assert_refusals(page, [
        ("FTPPort", [4294967297], -2201, 1), ("FTPPort", ["4294967297"], -2201, 1), ("Flip", [2**31], -2201, False),
        ("RemoveImage", [-2**31 - 1], -2201, False), ("SetSelectedImages", [0, "0,0\u0000junk"], -2201, False),
        ("GetSelectedImagesSize", [BMP, "0,1\u0000junk"], -2201, 0), ("Rotate", [0, 1e39, True], -2201, False),
        ("SetSelectedImages", [0, "0,1junk"], -2201, False), ("SetSelectedImages", [0, "x"], -2201, False),
        ("GetSelectedImagesSize", [PDF, "x"], -2201, 0), ("ConvertToBlob", [PDF, "4294967296"], -2201, ""),
        ("ConvertToBlob", [TIFF, "0,,1"], -2201, ""),
        ("SaveSelectedImagesAsMultiPagePDF", [windows_path(saved), "1a"], -2201, False),
    ])
    assert (page.ok("CurrentImageIndexInBuffer"), page.ok("SelectedImagesCount"), saved.exists()) == (1, 1, False)
    assert [page.call("FTPPort", port).error for port in (65536, -1)] == [-1010, -1010]
    assert page.ok("FTPPort") == 21
    assert pixels(*listed(page)) == pixels(*images)


def test_images_that_do_not_exist(page):
    assert_refusals(page, [("GetImageWidth", [0], -1035, 0), ("ConvertToBlob", [PDF, "0"], -1035, "")])
    images = add(page, picture(1), picture(2))
    assert_refusals(page, [(method, parameters, -1033, value) for method, parameters, value in [
        ("GetImageHeight", [2], 0), ("GetImageInfo", [-2], ""), ("GetImageByIndex", ["ff"], False),
        ("GetImageByIndex", ["no-such-uid"], False), ("GetImageSize", [2, -1, -1], -1), ("RemoveImage", [2], False),
        ("MoveImage", [0, 2], False), ("SwitchImage", [-1, 0], False), ("CurrentImageIndexInBuffer", [2], 1),
        ("SetSelectedImageIndex", [0, 0], False), ("Flip", [2**31 - 1], False), ("Crop", [2, 0, 0, 5, 5], False),
        ("CutToClipboard", [2], False), ("ConvertToBlob", [TIFF, "0,2"], ""), ("GetSelectedImagesSize", [BMP, ""], 0),
        ("OutputSelectedArea", [[{"index": 2}], PDF, 0], ""),
    ]])
    assert pixels(*listed(page)) == pixels(*images)


def test_properties_keep_what_they_accept(page):
    for name, default, value in [("IfAppendImage", True, False), ("IfSortBySelectionOrder", False, True),
                                 ("IfShowFileDialog", True, False), ("MaxImagesInBuffer", 32767, 5),
                                 ("BufferMemoryLimit", 800, 500), ("IfAllowLocalCache", True, False),
                                 ("BackgroundFillColor", 0xFFFFFF, 0xFF000001), ("AutoCropMethod", 0, 1),
                                 ("PDFCompressionType", 0, -1), ("PDFKeywords", "", "Größe")]:
        assert page.ok(name) == default, name
        page.ok(name, value)
        assert page.ok(name) == value, name
    for name, refused, kept in [("MaxImagesInBuffer", 0, 5), ("MaxImagesInBuffer", 40000, 5), ("AutoCropMethod", 2, 1)]:
        assert (page.call(name, refused).error, page.ok(name)) == (-1010, kept)
    page.ok("SetViewMode", -1, -1)
    page.ok("SetViewMode", 3, 2)
    assert (page.ok("GetViewModeH"), page.ok("GetViewModeV")) == (3, 2)


def test_the_header_of_an_image(page):
    load(page, encoded(picture(size=(101, 50), mode="L"), dpi=(300, 150)))
    questions = ["Width", "Height", "BitDepth", "XResolution", "YResolution", "Info"]
    assert [page.ok("GetImage" + question, 0) for question in questions] == [101, 50, 8, 300, 150, "101,50"]
    assert (page.ok("GetImageSize", 0, -1, -1), page.ok("GetImageSize", 0, 10, 10)) == (104 * 50, 12 * 10)
    assert page.ok("GetImageSizeWithSpecifiedType", 0, PNG) == len(page.call("ConvertToBlob", PNG, "0").payload)
    assert page.call("GetImageSizeWithSpecifiedType", 0, 6).error == -1111


def test_ordering_selecting_and_removing_by_index(page):
    a, b, c, d = add(page, *map(picture, range(4)))
    page.ok("MoveImage", 0, 2)
    page.ok("SwitchImage", 0, 3)
    assert pixels(*listed(page)) == pixels(d, c, a, b)

    assert page.call("SelectedImagesCount", 9).error == -1034
    assert (page.ok("SelectedImagesCount"), page.ok("GetSelectedImageIndex", 4)) == (4, -1)
    page.ok("SetSelectedImages", 1, "3,0")
    assert (page.ok("SelectedImagesCount"), page.ok("CurrentImageIndexInBuffer")) == (2, 1)
    assert pixels(decoded(page.call("ConvertToBlob", PNG, "").payload)) == pixels(b)

    page.ok("RemoveAllSelectedImages", "2,3")  # the current one goes, whatever is listed
    page.ok("RemoveImage", 0)
    assert pixels(*listed(page)) == pixels(a, b)
    page.ok("RemoveAllImages")
    assert (listed(page), page.ok("CurrentImageIndexInBuffer")) == ([], -1)


def test_ids_and_uids_name_an_image_wherever_it_moves(host):
    with Page(host) as page:
        images = add(page.activate("visit", 1), *map(picture, range(3)))
        added = [json.loads(page.await_event("OnBitmapChanged").result[1])["images"][0] for _ in images]
        first, second, third = (image["id"] for image in added)

        answer = page.call("RemoveAllSelectedImages", f"{first},99999,{second}")
        assert (answer.result, answer.error) == ([False], -1033)
        removal = json.loads(page.await_event("OnBitmapChanged").result[1])
        assert (removal["type"], removal["images"], removal["count"]) == (3, [{"id": first}], 2)
        assert pixels(fetch(page, second), fetch(page, third), fetch(page, added[2]["uid"])) == pixels(
            images[1], images[2], images[2])


def test_the_forms_of_a_fetched_image(page):
    colour, black_and_white = add(page, picture(size=(600, 400)), picture(mode="1"))
    for parameters, format, size in [(["0"], "JPEG", (600, 400)), (["0", 300, -1], "JPEG", (300, 200)),
                                     (["0", 600, 400], "PNG", (600, 400)), (["0", -1, 100, 50, BMP], "BMP", (150, 100)),
                                     (["1", -1, -1, 90, JPEG], "PNG", (120, 80))]:
        image = decoded(page.call("GetImageByIndex", *parameters).payload)
        assert (image.format, image.size) == (format, size), parameters
    assert page.call("GetImageByIndex", "0", -1, -1, -1, RGBA).payload == colour.convert("RGBA").tobytes()
    low, high = (len(page.call("GetImageByIndex", "0", -1, -1, quality, JPEG).payload) for quality in (10, 95))
    assert low < high


def test_an_image_asked_for_at_a_side_comes_at_that_side(host, page):
    """An A4 page at 100 dpi, of which a scale of 200 / 827 in single precision gave 199 pixels."""
    add(page, picture(size=(827, 1169)))
    for width, height, size in [(200, -1, (200, 282)), (201, -1, (201, 284)), (300, -1, (300, 424)),
                                (-1, 200, (141, 200)), (-1, 1000, (707, 1000)), (200, 2000, (200, 282)),
                                (2000, 300, (212, 300)), (1000, -1, (827, 1169))]:
        query = f"id={page.id}&index=0&width={width}&height={height}"
        answer = host.request("GET", f"{MODULE_PREFIX}/img?{query}", headers={"Referer": host.url + "/"})
        assert answer.status_code == 200 and decoded(answer.content).size == size, (width, height)


def test_a_pending_edit_is_undone_or_made_final(page):
    revert_only, commit_only = 3, 4
    original, = add(page, picture())
    for modes, expected in [([revert_only], original), ([commit_only, revert_only], ImageOps.flip(original))]:
        page.ok("Flip", 0)
        for mode in modes:
            assert page.ok("GetImageByIndex", "0", mode) is False
        assert pixels(fetch(page, 0)) == pixels(expected)


def test_an_image_is_replaced_by_a_file_or_by_pixels(page):
    add(page, picture(1))
    file, raw = encoded(picture(2, (30, 20))), picture(3, (4, 2), "RGBA").tobytes()
    rgba = {"imageType": RGBA, "width": 4, "height": 2, "bit": 24, "bufferLen": len(raw)}
    two_pages = multi_page_tiff(picture(4), picture(5))

    def update(description, payload):
        return page.call("UpdateImage", json.dumps(description), payload=payload)

    assert update({"bufferLen": len(file)}, file + b"more").result == [True]
    for description, payload, code in [
        ({"bufferLen": len(file) + 1}, file, -2201), ({"bufferLen": -1}, file, -2201), ([], file, -2201),
        ({"bufferLen": len(file)}, None, -2201), (rgba | {"bufferLen": 31}, raw, -2201),
        (rgba | {"bit": 0}, raw, -2201), (rgba | {"xres": -1}, raw, -2201),
        (rgba | {"width": -4, "height": -2}, raw, -2201), (rgba | {"width": 2**30 + 4}, raw, -2201),
        ({"bufferLen": 8}, b"no image", -1051), ({"bufferLen": len(two_pages)}, two_pages, -1050),
        (rgba | {"imageId": 1}, raw, -1033), (rgba | {"imageId": "1"}, raw, -2201),
    ]:
        answer = update(description, payload)
        assert (answer.result, answer.error) == ([False], code), description
    assert pixels(*listed(page)) == pixels(decoded(file))

    assert update(rgba | {"xres": 200}, raw).result == [True]
    assert pixels(*listed(page)) == pixels(picture(3, (4, 2)))
    assert (page.ok("GetImageXResolution", 0), page.ok("GetImageYResolution", 0)) == (200, 96)


def filled(image, box, colour, size=None):
    result = Image.new("RGB", size or image.size)
    result.paste(image)
    result.paste(colour, box)
    return result


def test_each_edit_does_what_pillow_does(page):
    orange = (255, 128, 0)
    source = picture()
    page.ok("BackgroundFillColor", 0x0080FF)
    for method, parameters, expected, tolerance in [
        ("RotateRight", [], source.rotate(-90, expand=True), 0),
        ("RotateLeft", [], source.rotate(90, expand=True), 0),
        ("Rotate", [180, False], source.rotate(180), 0),
        ("RotateEx", ["30", True, 2], source.rotate(-30, Image.BILINEAR, fillcolor=orange), 6),
        ("Flip", [], ImageOps.flip(source), 0),
        ("Mirror", [], ImageOps.mirror(source), 0),
        ("Invert", [], ImageChops.invert(source), 0),
        ("Crop", [10, 5, 50, 30], source.crop((10, 5, 50, 30)), 0),
        ("Erase", [10, 5, 50, 30], filled(source, (10, 5, 50, 30), orange), 0),
        ("SetImageWidth", [150], filled(source, (120, 0, 150, 80), orange, (150, 80)), 0),
        ("ChangeImageSize", [240, 80, 1], source.resize((240, 80), Image.NEAREST), 0),
        ("SetDPI", [192, 96, True, 1], source.resize((240, 80), Image.NEAREST), 2),
        ("SetDPI", [192, 96, False, 1], source, 0),
        ("ConvertToGrayScale", [], source.convert("L"), 1),
        ("ConvertToBW", [200], source.convert("L").point(lambda value: 255 * (value > 200)), 0),
        ("ChangeBitDepth", [8, True], source, 1),
    ]:
        page.ok("RemoveAllImages")
        add(page, source)
        assert page.ok(method, 0, *parameters) is True
        assert difference(fetch(page, 0), expected) <= tolerance, method


def test_brightness_contrast_and_text(page):
    add(page, *[Image.new("RGB", (200, 60), (100, 100, 100))] * 4)
    page.ok("ChangeBrightness", 0, 200)
    page.ok("ChangeContrast", 1, 500)
    assert fetch(page, 0).getpixel((0, 0))[0] > 100 > fetch(page, 1).getpixel((0, 0))[0]

    widths = []
    for index, height in [(2, 12), (3, 40)]:
        page.ok("CreateTextFont", height, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 3, 0, "Tahoma")
        page.ok("AddText", index, 20, 5, "Größe", 0x0000FF, 0xFF0000, 0, 1)
        image = fetch(page, index)
        assert {(255, 0, 0), (0, 0, 255)} <= set(image.getdata())
        left, _, right, _ = ImageChops.difference(image, Image.new("RGB", image.size, (100, 100, 100))).getbbox()
        widths.append(right - left)
    assert widths[1] > 2 * widths[0]


@pytest.mark.xdist_group("clipboard")
def test_through_the_clipboard_and_back(page):
    source, = add(page, picture())
    box = (10, 5, 50, 30)
    for method, parameters, expected in [
        ("CutToClipboard", [], [source]),
        ("CropToClipboard", box, [source, source.crop(box)]),
        ("CutFrameToClipboard", box, [filled(source, box, "white"), source.crop(box), source.crop(box)]),
    ]:
        page.ok(method, 0, *parameters)
        page.ok("LoadDibFromClipboard", NO_EVENTS)
        assert pixels(*listed(page)) == pixels(*expected), method
