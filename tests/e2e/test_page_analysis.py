"""Barcodes, blank pages and skew."""
import base64
import json
import subprocess

import pytest
from PIL import Image, ImageDraw, ImageOps

from harness.images import RGBA, add, decoded, encoded

ALL_FORMATS = 0
CODE_128, EAN_13, QR_CODE, UPC_A = 0x10, 0x80, 0x800, 0x4000


def barcode(symbology, data, *options):
    """Cut to its bars."""
    made = subprocess.run(["zint", "-b", symbology, "-d", data, "--scale=2", "--notext", "--direct", "--filetype=png",
                           *options], capture_output=True, check=True)
    image = decoded(made.stdout).convert("L")
    return image.crop(ImageOps.invert(image).getbbox())


def sheet(*placed, size=(1400, 900)):
    image = Image.new("L", size, "white")
    for picture, position in placed:
        image.paste(picture, position)
    return image


def read(page, image=0, region=(0, 0, 0, 0), formats=ALL_FORMATS):
    answer = page.call("ReadBarcode", image, *region, formats)
    assert answer.json["exception"] == 0, answer.json
    return answer.result


def contents(*arguments, **options):
    return [found["content"] for found in read(*arguments, **options)]


def test_each_symbology_is_read_with_its_text_and_format(page):
    cases = [
        # zint's name, the data, what is read, the format
        ("CODABAR", "A12345B", "A12345B", 0x2),
        ("CODE39", "INVOICE-39", "INVOICE-39", 0x4),
        ("CODE93", "Code 93", "Code 93", 0x8),
        ("CODE128", 'say "hi" \\', 'say "hi" \\', CODE_128),
        ("EANX", "9638507", "96385074", 0x40),
        ("EANX", "400638133393", "4006381333931", EAN_13),
        ("C25INTER", "12345678", "12345678", 0x100),
        ("QRCODE", "https://example.org/?a=1", "https://example.org/?a=1", QR_CODE),
        ("QRCODE", "café crème", "café crème", QR_CODE),  # Latin-1
        ("QRCODE", "日本語", "日本語", QR_CODE),  # Shift JIS
        ("QRCODE", "€ 日本 é", "€ 日本 é", QR_CODE),  # UTF-8
        ("DBAR_OMN", "0001234567890", "0100012345678905", 0x1000),
        ("DBAR_EXP", "[01]00012345678905", "0100012345678905", 0x2000),
        ("UPCA", "03600029145", "036000291452", UPC_A),
        ("UPCE", "0123456", "01234565", 0x8000),
    ]
    add(page, *(sheet((barcode(symbology, data), (100, 100))) for symbology, data, _, _ in cases))
    found = [[(code["content"], code["format"]) for code in read(page, index)] for index in range(len(cases))]
    assert found == [[(text, format)] for _, _, text, format in cases]


def test_barcodes_are_placed_and_can_be_chosen(page):
    placed = [(barcode("CODE128", "upper"), (120, 60)), (barcode("QRCODE", "lower"), (800, 500))]
    add(page, *(sheet(*placed).convert(mode) for mode in ("RGB", "L", "1")), sheet())

    for image in range(3):
        found = read(page, image)
        assert [code["content"] for code in found] == ["upper", "lower"]
        # ZBar places the ends of a linear code up to three modules inside it.
        for code, (picture, (left, top)), tolerance in zip(found, placed, (12, 2)):
            right, bottom = left + picture.width, top + picture.height
            assert code["point"] == pytest.approx([left, top, right, top, right, bottom, left, bottom], abs=tolerance)

    assert read(page, region=(700, 400, 0, 0))[0]["point"] == pytest.approx(found[1]["point"], abs=1)
    assert contents(page, region=(-50, -50, 99999, 400)) == ["upper"]
    assert contents(page, region=(5000, 0, 10, 10)) == []
    assert contents(page, formats=QR_CODE | EAN_13) == ["lower"]
    assert contents(page, 3) == []


def test_content_with_a_zero_byte_comes_as_base64(page):
    add(page, sheet((barcode("QRCODE", r"a\0b", "--esc"), (100, 100))))
    [code] = read(page)
    assert (code["contentType"], base64.b64decode(code["content"])) == (1, b"a\0b")


def test_barcode_failures_are_told_in_the_same_form(page, host):
    assert page.ok("BarcodeVersion") == "1.0.0.0"
    add(page, sheet())
    answer = page.call("ReadBarcode", 5, 0, 0, 0, 0, ALL_FORMATS)
    assert (answer.error, answer.json["result"]) == (-1033, [])

    (host.home / "HalvorineBarcodeReaderx64.dll").unlink()
    answer = page.call("ReadBarcode", 0, 0, 0, 0, 0, ALL_FORMATS)
    assert (answer.error, answer.json["result"]) == (-2119, [])
    assert answer.json["description"].endswith("HalvorineBarcodeReaderx64.dll. The file is missing.")


def ruled_sheet():
    image = sheet(size=(800, 600))
    for y in range(100, 500, 30):
        ImageDraw.Draw(image).rectangle((150, y, 650, y + 8), "black")
    return image


def test_blank_pages_are_told(page):
    blot = Image.new("L", (25, 25), "black")
    framed = ImageOps.expand(sheet(size=(792, 592)), 4, "black")
    add(page, sheet(size=(800, 600)), ruled_sheet(), framed, sheet((blot, (400, 300)), size=(800, 600)))

    assert [page.ok("IsBlankImage", image, False) for image in (0, 2, 1)] == [True, False, False]
    assert page.ok("BlankImageCurrentStdDev") > page.ok("BlankImageMaxStdDev")
    assert page.ok("IsBlankImage", 2, True)
    assert [page.ok("IsBlankImageEx", 1, 0, 0, right, 600, 1) for right in (100, 400)] == [True, False]

    # The blot is a mark by default, and dust below 40 pixels, which is less than 7 percent of the height.
    sizes = [(), (40, 50), (7, 9), (7, 9, 2), (3, 9, 2)]
    assert [page.ok("IsBlankImage2", 3, *size) for size in sizes] == [False, True, False, True, False]
    named = {"index": 3, "minHeight": 7, "maxBlockHeight": 9, "blockType": 2}
    assert page.ok("runCommand", {"command": "isBlankImage", "parameter": named}) is True
    assert [page.call("IsBlankImage2", *wrong).error for wrong in [(), ("0",), (0, -1), (9,)]] == [-2201] * 3 + [-1033]

    for name, value, stored in [("BlankImageThreshold", 300, 255), ("BlankImageThreshold", 40000, 0),
                                ("BlankImageMaxStdDev", 150, 100)]:
        page.ok(name, value)
        assert page.ok(name) == stored


def test_skew_is_measured_on_images_and_on_bytes(page):
    turned = (ruled_sheet().rotate(angle, Image.BICUBIC, fillcolor="white") for angle in (5, -3))
    left, _, _ = add(page, *turned, sheet(size=(800, 600)))
    angle = page.ok("GetSkewAngle", 0)
    assert angle == pytest.approx(5, abs=0.5)
    assert page.ok("GetSkewAngle", 2) == 0
    assert page.ok("GetSkewAngleEx", 1, 50, 50, 750, 550) == pytest.approx(angle * -3 / 5, abs=0.5)

    file, raw = encoded(left), left.convert("RGBA").tobytes()
    layout = {"bufferLen": len(raw), "imageType": RGBA, "width": 800, "height": 600, "bit": 24}
    assert page.ok("GetSkewAngleFromBinary", len(file), payload=file) == angle
    assert page.ok("GetSkewAngleFromBinary", json.dumps(layout), payload=raw) == pytest.approx(angle, abs=0.3)

    too_high = json.dumps({**layout, "height": 601})
    for description, payload in [(len(file), None), (len(file) + 1, file), (too_high, raw)]:
        assert page.call("GetSkewAngleFromBinary", description, payload=payload).error == -2201
