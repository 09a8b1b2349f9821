"""Text recognition, page orientation, and the check of the add-on."""
import base64
import hashlib
import json

import pytest
from PIL import Image, ImageDraw, ImageFont

from harness.host import MODULE_PREFIX
from harness.images import encoded, load, multi_page_tiff
from harness.page import Page, with_user
from harness.pdf import check_pdf, image_list, page_texts, tool, word_boxes
from harness.wine import windows_path

DPI = 200
FONT = ImageFont.truetype("LiberationSerif-Regular.ttf", 36)
LINES = ["The quick brown fox jumps over the lazy dog", "Payment is due within thirty days of delivery",
         "Please keep this letter for your records"]
TEXT, TEXT_PDF, SEARCHABLE_PDF = range(3)
ONE_IMAGE, FILES, LISTED_IMAGES = range(3)
TO_FILE, AS_BINARY, AS_BASE64 = range(3)
PREDICTOR = "predictor_11.0.0.1028.dll"
MANIFEST = "movra-11.0.0.1028.dat"


def letter(lines=LINES):
    image = Image.new("L", (900, 400), "white")
    for number, line in enumerate(lines):
        ImageDraw.Draw(image).text((60, 60 + 70 * number), line, "black", FONT)
    return image


def add(page, *images):
    for image in images:
        load(page, encoded(image, dpi=(DPI, DPI)))


def recognize(page, scope, image=0, path="", region=(0, 0, 0, 0), language="eng", format=TEXT, images=""):
    return page.call("OCRRecognize", scope, image, path, *region, "", True, 0, language, 3, format, images)


def lines_of(page_of_result):
    return [" ".join(word["text"] for word in line["words"]) for line in page_of_result["lines"]]


def kept_document(page):
    return base64.b64decode(page.ok("GetOCRRestult"))


def written(path, data):
    path.write_bytes(data)
    return path


def test_words_come_with_their_places(page):
    assert page.ok("GetOCRRestult") == ""
    add(page, letter(), letter([]), letter(LINES[2:]))

    answer = recognize(page, LISTED_IMAGES, images="0,1,2")
    [result] = answer.result
    assert (answer.json["exception"], result["input"], result["format"]) == (0, "0|1|2", TEXT)
    pages = result["pagesets"][0]["pages"]
    assert [lines_of(each) for each in pages] == [LINES, [], LINES[2:]]
    first = pages[0]["lines"][0]["words"][0]
    assert first["rect"] == pytest.approx(ImageDraw.Draw(letter()).textbbox((60, 60), "The", FONT), abs=3)
    assert first["fontsize"] == pytest.approx(FONT.size * 72 / DPI, abs=3)
    assert kept_document(page).decode() == "\n".join(LINES) + "\n\f\f" + LINES[2] + "\n"

    [result] = recognize(page, ONE_IMAGE, region=(20, 120, 880, 190)).result
    assert lines_of(result["pagesets"][0]["pages"][0]) == LINES[1:2]


def test_files_become_a_pdf(page, tmp_path):
    files = [written(tmp_path / "é.png", encoded(letter())),
             written(tmp_path / "two.tif", multi_page_tiff(letter(LINES[:1]), letter(LINES[1:2])))]
    for format, image_count in [(SEARCHABLE_PDF, 3), (TEXT_PDF, 0)]:
        [result] = recognize(page, FILES, path="|".join(map(windows_path, files)), format=format).result
        assert [len(each["pages"]) for each in result["pagesets"]] == [1, 2]
        pdf = written(tmp_path / "result.pdf", kept_document(page))
        check_pdf(pdf)
        assert (page_texts(pdf), len(image_list(pdf))) == ([" ".join(LINES), *LINES[:2]], image_count)


def test_failed_recognitions_say_why_and_keep_the_last_document(page, host, tmp_path):
    assert recognize(page, ONE_IMAGE).error == -1035
    add(page, letter(LINES[:1]))
    assert not recognize(page, ONE_IMAGE, language="").error
    assert [recognize(page, ONE_IMAGE, image).error for image in (-1, 1)] == [-1033, -1033]
    assert page.call("OCRRecognize", 0, 0, "", 0, 0).error == -2202

    page.ok("SetOCRLanguage", "xyz")
    no_image = written(tmp_path / MANIFEST, (host.home / MANIFEST).read_bytes())
    for answer, reason in [(recognize(page, ONE_IMAGE, language=""), "xyz.traineddata"),
                           (recognize(page, ONE_IMAGE, language="..\\ocr\\eng"), "Cannot find current language data"),
                           (recognize(page, FILES, path=windows_path(no_image)), "Nothing found")]:
        assert (answer.error, answer.json["result"]) == (-2120, [])
        assert reason in answer.json["description"]
    assert kept_document(page).decode() == LINES[0] + "\n"


def test_a_scanned_page_becomes_a_searchable_pdf(page, host, tmp_path):
    host.script_scanner(sheets=1)
    page.ok("AcquireImage", {"IfShowUI": False, "Resolution": DPI})
    assert page.call("SaveOCRResult", AS_BASE64, "0", TEXT).error == -2120

    assert page.ok("OCROnnx", 0)["code"] == "0"
    words = base64.b64decode(page.ok("SaveOCRResult", AS_BASE64, "0", TEXT)).decode().split()
    assert "Page" in words and len(words) > 50

    for format, image_count in [(SEARCHABLE_PDF, 1), (TEXT_PDF, 0)]:
        answer = page.call("SaveOCRResult", {"saveMethod": AS_BINARY, "index": "0", "outputType": format})
        pdf = written(tmp_path / "scan.pdf", answer.payload)
        check_pdf(pdf)
        assert (sorted(page_texts(pdf)[0].split()), len(image_list(pdf))) == (sorted(words), image_count)


def test_the_user_confirms_where_a_result_is_saved(page, host, tmp_path):
    add(page, letter(LINES[:1]))
    page.ok("IfShowFileDialog", False)
    page.ok("OCROnnx", 0)
    recognize(page, ONE_IMAGE)
    text, pdf, kept = (tmp_path / name for name in ("text.txt", "page.pdf", "kept.txt"))
    for path, command in [(text, ["SaveOCRResult", TO_FILE, "0", TEXT]),
                          (pdf, ["SaveOCRResult", TO_FILE, "0", SEARCHABLE_PDF]), (kept, ["SaveOCRRestult"])]:
        assert with_user(page, host, "", *command, windows_path(path)).result == [True]
    assert text.read_text("utf-8-sig") == page_texts(pdf)[0].strip() == kept.read_text().strip() == LINES[0]


def test_turned_pages_are_told_and_read_in_place(page, tmp_path):
    turns = [0, 90, 180, 270]
    add(page, *(letter().rotate(-turn, expand=True) for turn in turns), letter([]))
    found = [page.ok("DetectPageOrientation", {"index": image})["orientation"] for image in range(5)]
    assert [each["value"] for each in found] == [*turns, 0]
    assert found[4]["confidence"] == 0

    mark = Image.new("1", letter().size)
    ImageDraw.Draw(mark).rectangle(ImageDraw.Draw(mark).textbbox((60, 130), "Payment", FONT), 1)
    for image, turn in enumerate(turns):
        assert page.ok("OCROnnx", image)["orientation"]["value"] == turn
        answer = page.call("SaveOCRResult", AS_BINARY, str(image), SEARCHABLE_PDF)
        pdf = written(tmp_path / "turned.pdf", answer.payload)
        assert all(line in page_texts(pdf)[0] for line in LINES)
        place = [side * 72 / DPI for side in mark.rotate(-turn, expand=True).getbbox()]
        assert word_boxes(pdf)["Payment"] == pytest.approx(place, abs=5)


def test_pages_of_odd_sizes_hold_nothing_or_are_refused(page):
    add(page, *(Image.new("1", size) for size in [(1, 1), (3000, 2), (2, 3000), (40000, 8)]))
    assert [page.ok("OCROnnx", image).get("blocks") for image in range(4)] == [[], [], [], None]
    assert [recognize(page, ONE_IMAGE, image).error for image in range(4)] == [0, 0, 0, -2120]
    assert [page.call("ReadBarcode", image, 0, 0, 0, 0, 0).error for image in range(4)] == [0] * 4


def test_a_result_can_be_corrected_and_ends_with_an_edit(page):
    add(page, letter(LINES[:1]))
    assert page.ok("GetOCROnnxEnv")["languages"] == ["eng"]
    assert page.ok("OCROnnx", 0, {"options": {"language": "../VelmaricOCR/eng"}})["code"] == "-2120"

    corrected = json.dumps(page.ok("OCROnnx", {"index": 0})).replace("lazy", "sleepy")
    page.ok("UpdateOCRResult", {"index": 0, "result": corrected})
    assert page.call("SaveOCRResult", AS_BINARY, "0", TEXT).payload.decode() == LINES[0].replace("lazy", "sleepy")

    for command, error in [(("UpdateOCRResult", 0, 5), -2201), (("UpdateOCRResult", 0, "{}"), -1034),
                           (("SaveOCRResult", 3, "0", TEXT), -2201), (("SaveOCRResult", AS_BINARY, "0"), -2201),
                           (("OCROnnx",), -2201), (("DetectPageOrientation", 4), -1033)]:
        assert page.call(*command).error == error, command

    page.ok("Flip", 0)
    assert page.call("SaveOCRResult", AS_BINARY, "0", TEXT).error == -2120


def test_ocr_pro_reads_images_of_the_list(page, host):
    def ask(*inputs, **members):
        return page.call("OCRProRecognize", {"id": "job", "inputType": "index", "input": inputs, **members}).json

    assert ask("0", "1")["errorList"] == [{"input": "0|1", "message": "There is no image.", "page": "0"}]
    add(page, letter(LINES[:1]), letter(LINES[1:2]))
    assert [ask()["code"], ask("0", dllName={})["code"]] == ["-1035", "-2201"]
    assert [ask('5"')[key] for key in ("code", "errorList")] == [
        "-1033", [{"input": '5"', "message": "Invalid index.", "page": "0"}]]
    assert ask("0", settings={"languages": "eng+xyz"})["code"] == "-2120"

    answer = ask("1", "7", "0", note='"inputFile": ["]')
    assert (answer["code"], len(answer["ocrResultDetail"])) == ("0", 2)
    assert answer["request"] == {"id": "job", "inputType": "index", "input": ["1", "7", "0"],
                                 "note": '"inputFile": ["]'}
    assert kept_document(page).decode() == f"{LINES[1]}\n\f{LINES[0]}\n"
    assert not list(host.home.glob("temp/*.png"))


def post_to_ocr_pro(host, path):
    """The route takes single backslashes."""
    body = '{"inputFile": ["%s"]}' % windows_path(path)
    return host.request("POST", MODULE_PREFIX + "/OCRPro", data=body, headers={"Origin": host.url}).json()


def test_ocr_pro_reads_files_over_http(host, tmp_path):
    file = written(tmp_path / "letter.png", encoded(letter(LINES[:1])))
    module = host.home / "VelmaricOCRProx64_1.2.0.0806.dll"
    away = module.rename(tmp_path / module.name)
    answer = post_to_ocr_pro(host, file)
    assert answer["code"] == "-2120" and answer["message"].endswith("\\OCRProResource.")

    away.rename(module)
    answer = post_to_ocr_pro(host, file)
    assert base64.b64decode(answer["resultFile"]).decode() == LINES[0] + "\n"
    assert answer["request"]["inputFile"] == [windows_path(file)]  # the page's path, not that of what the module read

    # An input file that names no path is none that the worker could judge.
    refused = host.request("POST", MODULE_PREFIX + "/OCRPro", data='{"inputFile": [5]}', headers={"Origin": host.url})
    assert refused.json()["code"] == "-2201"


def test_files_are_behind_the_file_gate(stopped_host, tmp_path):
    stopped_host.configure(EnableFileAccess="FALSE")
    host = stopped_host.start()
    file = written(tmp_path / "letter.png", encoded(letter(LINES[:1])))
    assert post_to_ocr_pro(host, file)["code"] == "-2134"
    with Page(host) as page:
        add(page.activate(), letter(LINES[:1]))
        request = {"inputType": "file", "input": [windows_path(file)]}
        assert page.call("OCRProRecognize", request).json["code"] == "-2134"
        assert recognize(page, FILES, path=windows_path(file)).error == -2134

        assert not recognize(page, ONE_IMAGE).error
        assert page.call("SaveOCRRestult", windows_path(tmp_path / "out.txt")).error == -2134
        page.ok("OCROnnx", 0)
        for format in (TEXT, SEARCHABLE_PDF):
            assert page.call("SaveOCRResult", TO_FILE, "0", format, windows_path(tmp_path / "out.txt")).error == -2134


def replace(path, data):
    """Homes share their files by hard links."""
    path.unlink(missing_ok=True)
    path.write_bytes(data)


def assert_refused(page):
    answer = page.call("GetOCROnnxEnv")
    assert (answer.error, answer.json["description"]) == (-2217, "Missing dependent files for OCR Kit.")


def test_an_add_on_that_is_not_intact_is_refused_until_it_is(page, host):
    predictor, data, manifest = host.home / "ocr" / PREDICTOR, host.home / "ocr/osd.traineddata", host.home / MANIFEST
    shipped = {path: path.read_bytes() for path in (predictor, data, manifest, host.home / "public_key.pem")}

    for path, content in shipped.items():
        path.unlink()
        assert_refused(page)
        replace(path, content)

    # All that was tampered with goes in one pass.
    for path in (predictor, data):
        replace(path, shipped[path] + b"!")
    assert_refused(page)
    assert [file.name for file in (host.home / "ocr").iterdir()] == ["eng.traineddata"]

    # Nor does it help to put the new digest into the manifest, with or without its signature.
    replace(data, shipped[data])
    replace(predictor, b"forged")
    old, new = (hashlib.sha512(content).hexdigest().encode() for content in (shipped[predictor], b"forged"))
    forged = shipped[manifest].replace(old, new)
    for content in (forged, forged.splitlines()[0]):
        replace(manifest, content)
        assert_refused(page)

    replace(manifest, shipped[manifest])
    replace(predictor, shipped[predictor])
    host.configure(OnlyLoadHalvorineSignedModule="true")
    assert_refused(page)
    assert not predictor.exists()

    replace(predictor, shipped[predictor])
    host.configure()
    assert page.ok("GetOCROnnxEnv")["code"] == "0"


def test_a_manifest_cannot_have_files_outside_the_add_on_deleted(page, host, tmp_path):
    victim = written(host.home / "victim.txt", b"keep me")
    listed = written(host.home / "ocr/listed.txt", b"delete me")
    key = tmp_path / "key.pem"
    tool("openssl", "genrsa", "-out", key, 2048)
    replace(host.home / "public_key.pem", tool("openssl", "pkey", "-in", key, "-pubout").stdout)
    listing = json.dumps({"dlls": [{"file": name, "hash": "0"} for name in ("../victim.txt", "./listed.txt")]}).encode()
    signature = tool("openssl", "dgst", "-sha512", "-sign", key, written(tmp_path / "listing", listing)).stdout
    replace(host.home / MANIFEST, listing + b"\n" + base64.b64encode(signature))

    assert_refused(page)
    assert (victim.exists(), listed.exists()) == (True, False)
