"""PDFs that others wrote, as the front turns them into images."""
import os
import shutil
import signal
import zlib
from contextlib import suppress
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest
from PIL import Image

from harness import wine
from harness.images import decoded, encoded
from harness.pdf import HandMadePdf, difference, encrypted, never_ending, odd_pdfs, rendered, text_pdf, tool
from harness.pdf_front import front, picture

RENDER_ALL, IMAGES_ONLY, AUTO = 1, 2, 3
TEXT, IMAGES, GRAPHICS = 1, 2, 3
DAMAGED, WRONG_PASSWORD, NO_SUCH_PAGE, TOO_LARGE, NEEDS_RENDERING, RENDERING_FAILED = 400, 404, 405, 406, 416, 503
NO_MODULE = -2581

SIZE = (400, 200)
FILL_PAGE = "200 0 0 100 0 0 cm /I Do"
GREY = "/ColorSpace /DeviceGray /BitsPerComponent 8"
RGB = "/ColorSpace /DeviceRGB /BitsPerComponent 8"
BITONAL = "/ColorSpace /DeviceGray /BitsPerComponent 1"


def group4(image):
    """Pillow codes set bits, which are white, as black."""
    tiff = encoded(image, "TIFF", compression="group4")
    tags = decoded(tiff).tag_v2
    return tiff[tags[273][0]:][:tags[279][0]]


def scan(front, content=FILL_PAGE, data=None, entries=GREY, page="", resources=""):
    made = HandMadePdf()
    image = made.image(SIZE, data or picture("L", SIZE).tobytes(), entries)
    return made.page(content, f"/XObject << /I {image} >> {resources}", page).write(front.new_path(".pdf"))


def test_scans_come_out_with_their_own_pixels_depth_and_resolution(front):
    bitonal, indexed, grey, colour = (picture(mode, SIZE) for mode in ("1", "P", "L", "RGB"))
    jpeg = encoded(colour, "JPEG")
    fax = "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 400 %s >>"
    cases = [
        (bitonal, bitonal.tobytes(), BITONAL),
        (bitonal, bitonal.tobytes(), "/ImageMask true"),
        (bitonal, group4(bitonal), BITONAL + fax % "/BlackIs1 true"),
        (bitonal, group4(bitonal), BITONAL + fax % "" + "/Decode [1 0]"),
        (indexed, indexed.tobytes(),
         f"/ColorSpace [/Indexed /DeviceRGB 255 <{bytes(indexed.getpalette()).hex()}>] /BitsPerComponent 8"),
        (grey, bytes(255 - level for level in grey.tobytes()), GREY + " /Decode [1 0]"),
        (colour, zlib.compress(colour.tobytes()), RGB + " /Filter /FlateDecode"),
        (decoded(jpeg), jpeg, RGB + " /Filter /DCTDecode"),
        (colour, encoded(colour, "JPEG2000"), RGB + " /Filter /JPXDecode"),
    ]
    made = HandMadePdf()
    for _, data, entries in cases:
        made.page(FILL_PAGE, f"/XObject << /I {made.image(SIZE, data, entries)} >>")
    pdf = made.write(front.new_path(".pdf"))

    for mode in (IMAGES_ONLY, AUTO):
        answer = front.convert(pdf, mode)
        assert answer["pages"] == [{"index": i, "total": len(cases), "sourceKind": 5001} for i in range(len(cases))]
        for (expected, _, entries), image in zip(cases, answer["images"]):
            assert (image.mode, difference(image, expected)) == (expected.mode, 0), entries
            assert image.info["dpi"] == pytest.approx((144, 144), abs=0.1)


def test_an_extracted_image_is_turned_as_the_page_shows_it(front):
    made = HandMadePdf()
    resources = f"/XObject << /I {made.image(SIZE, picture('RGB', SIZE).tobytes(), RGB)} >>"
    for rotation in (0, 90, 180, -90):
        made.page(FILL_PAGE, resources, f"/Rotate {rotation}")
        made.page("200 0 0 -100 0 100 cm /I Do", resources, f"/Rotate {rotation}")
        made.page("0 200 -100 0 100 0 cm /I Do", resources, f"/Rotate {rotation}", size=(100, 200))
    pdf = made.write(front.new_path(".pdf"))
    images = front.convert(pdf, IMAGES_ONLY)["images"]

    assert len(images) == 12
    for number, image in enumerate(images, 1):
        assert difference(image, rendered(pdf, number, dpi=144)) < 1, number


@pytest.mark.parametrize("content_type, request_", [
    (IMAGES, {"content": f"q 0 0 200 100 re W n {FILL_PAGE} Q BT 3 Tr /F 9 Tf (recognised) Tj ET"}),
    (TEXT, {"content": f"q {FILL_PAGE} Q BT /F 9 Tf 9 9 Td (stamp) Tj ET"}),
    (GRAPHICS, {"content": f"q {FILL_PAGE} Q 0 0 50 99 re f"}),
    (GRAPHICS, {"content": f"20 0 180 100 re W n {FILL_PAGE}"}),
    (GRAPHICS, {"content": f"/G gs {FILL_PAGE}", "resources": "/ExtGState << /G << /ca 0.5 >> >>"}),
    (GRAPHICS, {"page": "/CropBox [20 0 200 100]"}),
    (GRAPHICS, {"data": picture("CMYK", SIZE).tobytes(), "entries": "/ColorSpace /DeviceCMYK /BitsPerComponent 8"}),
], ids=["recognised", "stamped", "blacked out", "clipped", "faded", "cropped", "cmyk"])
def test_a_scan_is_extracted_only_when_nothing_would_be_lost_or_revealed(front, content_type, request_):
    pdf = scan(front, **request_)
    assert front.run("type", pdf=pdf)["value"] == content_type
    assert front.run("needsRendering", pdf=pdf)["value"] == (content_type != IMAGES)

    image, = front.convert(pdf, render={"resolution": 72})["images"]
    if content_type == IMAGES:
        assert image.size == SIZE
    else:
        assert difference(image, rendered(pdf)) < 2
        assert "CM_IMAGEONLY" in front.convert(pdf, IMAGES_ONLY, code=NEEDS_RENDERING)["error"]


def test_an_image_with_margins_is_not_taken_for_its_page(front):
    pdf = scan(front, "100 0 0 50 50 25 cm /I Do")
    assert front.convert(pdf, IMAGES_ONLY)["pages"][0]["sourceKind"] == 4
    assert difference(front.convert(pdf, render={"resolution": 72})["images"][0], rendered(pdf)) < 2


@pytest.mark.parametrize("render, size, mode, dpi", [
    ({}, (278, 556), "RGB", 200),
    ({"resolution": 144, "renderGrayscale": True}, (200, 400), "L", 144),
    ({"maxWidth": 150, "maxHeight": 200}, (100, 200), "RGB", 72),
])
def test_text_is_rendered_by_the_options(front, render, size, mode, dpi):
    pdf = HandMadePdf().text_page("Rendered", "/Rotate 90").write(front.new_path(".pdf"))
    image, = front.convert(pdf, render=render)["images"]
    assert (image.size, image.mode, round(image.info["dpi"][0])) == (size, mode, dpi)
    assert difference(image, rendered(pdf, dpi=dpi)) < difference(Image.new("L", size, 255), rendered(pdf, dpi=dpi)) / 2


def test_annotations_are_drawn_on_request_and_reported_when_left_out(front):
    made = HandMadePdf()
    black = made.stream("0 0 1 1 re f", "/Subtype /Form /BBox [0 0 1 1]")
    note = made.add(f"<< /Subtype /Stamp /Rect [0 0 100 100] /AP << /N {black} >> >>")
    field = made.add(f"<< /Subtype /Widget /FT /Btn /T (b) /Rect [100 0 200 100] /AP << /N {black} >> >>")
    made.page("").page("", entries=f"/Annots [{note} {field}]")
    pdf = made.write(front.new_path(".pdf"), catalog=f"/AcroForm << /Fields [{field}] >>")
    keep = {"preserveUnmodifiedOnSave": True}

    for drawn in (False, True):
        answer = front.convert(pdf, options=keep, render={"renderAnnotations": drawn, "resolution": 72})
        page = answer["images"][1].convert("L")
        assert (page.getpixel((50, 50)), page.getpixel((150, 50))) == (0 if drawn else 255, 0)
        assert answer["kept"] == {"size": pdf.stat().st_size, "password": "", "hasAnnotations": not drawn}
    assert "kept" not in front.convert(pdf, options=keep, render={"renderGrayscale": True})


def test_one_page_can_be_asked_for(front):
    pdf = text_pdf(front.new_path(".pdf"), "", "the second", "")
    answer = front.convert(pdf, page=1)
    assert answer["pages"] == [{"index": 1, "total": 3, "sourceKind": 5001}]
    assert answer["images"][0].convert("L").getextrema()[0] < 50
    assert front.convert(pdf, page=3, code=NO_SUCH_PAGE)["images"] == []


@pytest.mark.parametrize("method", [["256"], ["128", "--use-aes=y"], ["128", "--use-aes=n"], ["40"]], ids=str)
def test_an_encrypted_pdf_needs_its_password(front, method):
    pdf = encrypted(text_pdf(front.new_path(".pdf"), "locked"), "geheimß", *method)
    assert "the correct password is not provided" in front.convert(pdf, code=WRONG_PASSWORD)["error"]
    answer = front.convert(pdf, options={"password": "geheimß", "preserveUnmodifiedOnSave": True})
    assert answer["images"][0].convert("L").getextrema()[0] < 50
    assert answer["kept"]["password"] == "geheimß"


def test_what_is_no_usable_pdf_gets_an_error(front):
    whole = text_pdf(front.new_path(".pdf"), "text").read_bytes()
    for content in (b"", b"\x00garbage" * 99, whole[:60]):
        pdf = front.new_path(".pdf")
        pdf.write_bytes(content)
        assert front.convert(pdf, code=DAMAGED)["error"] == "Failed to load pdf(400)."

    form = HandMadePdf().text_page("Please wait").write(pdf, "/NeedsRendering true /AcroForm << /XFA [] >>")
    assert "XFA" in front.convert(form, code=417)["error"]


def test_absurd_sizes_and_depths_get_an_error(front):
    front.convert(HandMadePdf().page("", size=(10**7, 10**7)).write(front.new_path(".pdf")), code=TOO_LARGE)

    bomb = zlib.compress(bytes(100_000_000))
    for size in ((10**6, 10**6), (8, 8)):
        made = HandMadePdf()
        made.page(FILL_PAGE, f"/XObject << /I {made.image(size, bomb, GREY + ' /Filter /FlateDecode')} >>")
        front.convert(made.write(front.new_path(".pdf")), IMAGES_ONLY, code=DAMAGED)

    made = HandMadePdf().page("")
    chain = made.pages[0]
    for _ in range(30_000):
        chain = made.add(f"<< /Type /Pages /Count 1 /Kids [{chain}] >>")
    made.pages = [chain]
    front.run("count", TOO_LARGE, pdf=made.write(front.new_path(".pdf")))

    made = HandMadePdf()
    chain = "null"
    for _ in range(30_000):
        chain = made.add(f"[{chain}]")
    front.run("merge", TOO_LARGE, pdf=made.page("", entries=f"/Chain {chain}").write(front.new_path(".pdf")))


def test_a_page_that_would_take_for_ever_is_given_up(front):
    made = HandMadePdf()
    form = made.stream("0 0 9 9 re f", "/Subtype /Form /BBox [0 0 9 9]")
    for _ in range(12):
        form = made.stream("/X Do " * 20, f"/Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /X {form} >> >>")
    pdf = made.page("/X Do", f"/XObject << /X {form} >>").write(front.new_path(".pdf"))
    front.convert(pdf, render={"timeLimitMs": 500}, code=504)


def test_missing_parts_of_an_installation_are_reported(front):
    pdf = text_pdf(front.new_path(".pdf"), "text")
    front.program = shutil.copy(wine.BIN / "pdf_driver.exe", front.folder)
    error = front.run("count", NO_MODULE, pdf=pdf)["error"]
    assert error.startswith("Failed to load ") and error.endswith("QVCodecx64.dll. The file is missing.")

    shutil.copy(wine.BIN / "QVCodecx64.dll", front.folder)
    assert front.run("count", pdf=pdf)["value"] == 1
    front.convert(pdf, code=502)

    module = (wine.BIN / "odd_pdf_module.dll").read_bytes().replace(b"PDFCore_MovePages", b"PDFCore_MovePagez")
    (front.folder / "lacking.dll").write_bytes(module)
    assert front.run("type", NO_MODULE, pdf=pdf, module="lacking.dll")["error"] == "Failed to GetProcAddress in PDFType."


def test_the_first_module_serves_the_process_and_its_odd_answers_are_understood(front):
    pdf = text_pdf(front.new_path(".pdf"), "text")
    words = '{"dimensions": {"width": 1, "height": 1}, "blocks": [{}]}'
    cases = [
        ({"do": "count", "password": "401", "module": "odd_pdf_module.dll"}, 0, ""),
        ({"do": "count", "password": "411", "module": "QVCodecx64.dll"}, 411, "Failed to load pdf(411)."),
        ({"do": "type", "password": "411"}, 0, ""),
        ({"do": "type", "password": "4"}, -2126, "Failed to load pdf(-2126)."),
        ({"do": "convert", "options": {"password": "411"}}, 411, "Failed to load pdf(411)."),
        ({"do": "convert", "options": {"password": "701"}}, 701, ""),
        ({"do": "save", "images": [front.bmp(picture("1"))], "infos": [{"ocr": words}], "ocrFormat": 2,
          "settings": {"pdfaVersion": "pdf/a-1b"}, "inMemory": True}, 77, "Failed to save pdf(77)."),
    ]
    answers = front.run_all(*({"pdf": pdf, **request} for request, _, _ in cases))
    assert [(answer["code"], answer["error"]) for answer in answers] == [(code, error) for _, code, error in cases]


def test_a_form_box_is_drawn_in_its_state(front):
    made = HandMadePdf()
    dingbats = "/Font << /ZaDb << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >> >>"
    tick = made.stream("BT /ZaDb 90 Tf 10 15 Td (4) Tj ET", f"/Subtype /Form /BBox [0 0 100 100] /Resources << {dingbats} >>")
    frame = made.stream("5 5 90 90 re S", "/Subtype /Form /BBox [0 0 100 100]")
    boxes = [made.add(f"<< /Type /Annot /Subtype /Widget /FT /Btn /T ({state}) /V /{state} /AS /{state} "
                      f"/Rect [{left} 0 {left + 100} 100] /AP << /N << /Yes {tick} /Off {frame} >> >> >>")
             for state, left in [("Yes", 0), ("Off", 100)]]
    pdf = made.page("", entries=f"/Annots [{' '.join(boxes)}]").write(
        front.new_path(".pdf"), f"/AcroForm << /Fields [{' '.join(boxes)}] >>")

    expected = rendered(pdf)
    assert (expected.convert("L").getpixel((50, 50)), expected.convert("L").getpixel((150, 50))) == (0, 255)
    for mode, render in [(RENDER_ALL, {"renderAnnotations": True}), (4, {}), (AUTO, {})]:
        image = front.convert(pdf, mode, render=render | {"resolution": 72})["images"][0]
        assert difference(image, expected) < 1, mode



def test_what_qpdf_reads_is_loaded_and_merged(front):
    for pdf, count, reference in odd_pdfs(front.new_path):
        assert int(tool("qpdf", "--show-npages", pdf).stdout) == count, pdf.name
        images = front.convert(pdf, RENDER_ALL, render={"resolution": 72})["images"]
        assert [difference(image, rendered(reference, number, damaged=True)) < 1
                for number, image in enumerate(images, 1)] == [True] * count, pdf.name
        merged = front.write("merge", first=text_pdf(front.new_path(".pdf"), "one"), pdf=pdf)
        assert int(tool("qpdf", "--show-npages", merged).stdout) == 1 + count, pdf.name



LONG = 24  # pages, more than one renderer is given
RENDERER = "QVPdfRenderx64.exe"


def numbered(front, odd_page=None, add_odd_page=None):
    """Pages that each show their number and a bar as long as it, but for the odd page, which `add_odd_page` adds."""
    made = HandMadePdf()
    for number in range(LONG):
        if number == odd_page:
            add_odd_page(made)
        else:
            made.page(f"0 0 {6 * number + 3} 20 re f BT /F 20 Tf 20 50 Td (page {number}) Tj ET")
    return made.write(front.new_path(".pdf"))


def test_the_pages_of_a_long_document_come_in_order(front):
    pdf = numbered(front)
    answer = front.convert(pdf, RENDER_ALL, render={"resolution": 72})
    assert answer["pages"] == [{"index": i, "total": LONG, "sourceKind": 5001} for i in range(LONG)]
    assert [difference(image, rendered(pdf, number)) < 1
            for number, image in enumerate(answer["images"], 1)] == [True] * LONG


def test_a_failing_page_ends_the_load_after_the_pages_before_it(front, tmp_path):
    """The page that never ends holds its renderer until the test ends that renderer, once the pages before it are
    out: its failure ends the load, whatever the pages after it had on renderers of their own."""
    failing = LONG // 2
    endless = numbered(front, failing, never_ending)
    too_large = numbered(front, failing, lambda made: made.page("", size=(10**7, 10**7)))

    mark = {**os.environ, "CORVANTIS_TEST_LOAD": str(tmp_path)}
    with ThreadPoolExecutor(1) as driver:
        loading = driver.submit(front.convert, endless, RENDER_ALL, render={"resolution": 72},
                                code=RENDERING_FAILED, env=mark)
        wine.wait_until(lambda: loading.done() or any(tmp_path.glob(f"*_{failing - 1}.bmp")))
        # Until the load has ended, for a renderer that started late may take the page that never ends.
        wine.wait_until(lambda: end_renderers(tmp_path) or loading.done())
        answers = [loading.result(), front.convert(too_large, RENDER_ALL, render={"resolution": 72}, code=TOO_LARGE)]
    for answer in answers:
        assert answer["pages"] == [{"index": i, "total": LONG, "sourceKind": 5001} for i in range(failing)]
        assert [difference(image, rendered(too_large, number)) < 1
                for number, image in enumerate(answer["images"], 1)] == [True] * failing


def end_renderers(mark):
    """Kills the renderers of the programs started with that mark. Always false, so that it can be repeated."""
    for process in wine.processes_inheriting("CORVANTIS_TEST_LOAD", str(mark)):
        if RENDERER.encode() in read_or_empty(Path(f"/proc/{process}/cmdline")):
            with suppress(ProcessLookupError):
                os.kill(process, signal.SIGKILL)
    return False


def read_or_empty(path):
    """A process may end while it is looked at."""
    try:
        return path.read_bytes()
    except OSError:
        return b""
