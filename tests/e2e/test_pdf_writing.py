"""PDFs that the front writes, as qpdf and Poppler's tools see them."""
import io
import json
from xml.etree import ElementTree

import pytest
from PIL import Image, ImageCms, ImageOps

from harness.images import noise
from harness.pdf import (HandMadePdf, check_pdf, difference, encrypted, form_pdf, image_list, page_texts,
                         pdf_info, plain_objects, rendered, stored_images, text_pdf, tool, word_boxes)
from harness.pdf_front import front, picture

WRONG_PASSWORD = 404


def ocr(*words, size=(200, 100), orientation=0):
    """A result with a line for each (text, left, top, right, bottom)."""
    lines = [{"words": [{"value": text, "geometry": dict(zip(("left", "top", "right", "bottom"), box))}]}
             for text, *box in words]
    return json.dumps({"dimensions": {"width": size[0], "height": size[1]}, "orientation": {"value": orientation},
                       "blocks": [{"lines": lines}]})


def kept(source, index, total, **more):
    return {"source": {"source": source, "index": index, "totalPage": total, **more}}


def inked_box(image):
    return ImageOps.invert(image.convert("L")).getbbox()


@pytest.mark.parametrize("compression, codings", [
    (0, ["ccitt", "image", "jpeg", "jpeg"]),
    (3, ["image", "image", "image", "image"]),
    (5, ["ccitt", "jpeg", "jpeg", "jpeg"]),
])
def test_images_are_coded_by_depth_and_setting(front, compression, codings):
    images = [picture(mode) for mode in ("1", "P", "L", "RGB")]
    pdf = front.save(*images, settings={"compression": compression}, inMemory=compression == 3)

    check_pdf(pdf)
    assert [(coding, dpi) for _, _, coding, dpi in image_list(pdf)] == [(coding, 100) for coding in codings]
    assert image_list(pdf)[2][0] == "gray"
    for image, stored, coding in zip(images, stored_images(pdf), codings, strict=True):
        assert difference(image, stored) <= (8 if coding == "jpeg" else 0)


@pytest.mark.parametrize("mode, quality", [("RGB", 35), ("L", 95)])
def test_a_jpeg_coded_in_bands_has_the_pixels_of_one_coded_at_once(front, mode, quality):
    image = noise((601, 1301)).convert(mode)
    reference = io.BytesIO()
    image.save(reference, "JPEG", quality=quality)
    stored, = stored_images(front.save(image, settings={"quality": quality}))
    assert difference(stored, Image.open(reference)) == 0


def test_a_document_beyond_the_memory_budget_keeps_every_page(front):
    first = noise((2000, 2000))
    images = [first, first.rotate(90), first.rotate(180), first.rotate(270)]
    pdf = front.save(*images, settings={"compression": 3})
    tool("pdfimages", pdf, front.folder / "page")
    for image, stored in zip(images, sorted(front.folder.glob("page-*.ppm")), strict=True):
        assert stored.read_bytes().endswith(image.tobytes())


def test_an_image_is_centred_on_its_paper(front):
    pdf = front.save(picture("L", (200, 100)).point(lambda _: 0), settings={"pageType": 6})
    assert pdf_info(pdf)["Page size"].startswith("612 x 792")
    assert inked_box(rendered(pdf)) == pytest.approx((0, 243, 612, 549), abs=1)


@pytest.mark.parametrize("version, expected", [(14, "1.4"), ("1.7", "1.7"), (" 1.4 ", "1.4"), (None, "1.5"),
                                               ("1.4junk", "1.5"), ("1.7.0", "1.5")])
def test_document_information_is_written_and_read_back(front, version, expected):
    texts = {"title": "Счёт (1)", "author": "Zoë", "subject": "S", "keyWords": "a, b", "creator": "C", "producer": "P",
             "creationDate": "D:20200102030405Z", "modifiedDate": "D:20210102030405Z"}
    pdf = front.save(picture("1"), settings={**texts, "version": version})
    info = pdf_info(pdf, "-isodates")
    assert (info["Title"], info["Author"], info["Keywords"]) == ("Счёт (1)", "Zoë", "a, b")
    assert (info["CreationDate"], info["PDF version"]) == ("2020-01-02T03:04:05Z", expected)
    assert front.convert(pdf)["info"] == {**texts, "version": expected}


@pytest.mark.parametrize("flags, printing", [(-1, "yes"), (4294967295, "yes"), (-5, "no")])
def test_an_encrypted_pdf_opens_only_with_its_password(front, flags, printing):
    options = {"enabled": True, "userPassword": "secret", "userPermissionFlags": flags}
    pdf = front.save(picture("RGB"), settings={"encryptOptions": options}, inMemory=True)

    check_pdf(pdf, "secret")
    assert b"invalid password" in tool("qpdf", "--check", pdf, check=False).stderr
    encryption = pdf_info(pdf, "-upw", "secret")["Encrypted"]
    assert f"print:{printing} copy:yes" in encryption and "AES-256" in encryption


@pytest.mark.parametrize("part, version", [(1, "1.4"), (2, "1.7")])
def test_pdf_a_has_its_metadata_profile_and_fonts(front, part, version):
    pdf = front.save(picture("RGB"), settings={"pdfaVersion": f"PDF/A-{part}B", "title": "a < b & c"},
                     infos=[{"ocr": ocr(("word", 10, 10, 90, 30))}], ocrFormat=2)

    check_pdf(pdf)
    assert pdf_info(pdf)["PDF version"] == version
    xmp = ElementTree.fromstring(tool("pdfinfo", "-meta", pdf).stdout)
    assert (xmp.findtext(".//{*}part"), xmp.findtext(".//{*}title//{*}li")) == (str(part), "a < b & c")
    assert b"<pdfaid:part>" in pdf.read_bytes()
    assert tool("pdffonts", pdf).stdout.splitlines()[2].split()[-5:-2] == [b"yes", b"no", b"yes"]  # embedded, Unicode

    objects = json.loads(tool("qpdf", "--json=2", pdf).stdout)["qpdf"][1]
    catalog = objects["obj:" + objects["trailer"]["value"]["/Root"]]["value"]
    number = catalog["/OutputIntents"][0]["/DestOutputProfile"].split()[0]
    profile = io.BytesIO(tool("qpdf", f"--show-object={number}", "--filtered-stream-data", pdf).stdout)
    assert difference(ImageCms.profileToProfile(picture("RGB"), profile, ImageCms.createProfile("sRGB")),
                      picture("RGB")) < 1


def test_invisible_text_is_searchable_in_any_script_and_shows_nothing(front):
    many = "".join(map(chr, range(0x4E00, 0x4E00 + 300)))  # more than one font holds
    words = [("Grüße", 20, 10, 120, 30), ("שלום", 20, 40, 80, 60), ("a𠮷", 20, 70, 60, 90)]
    image = picture("1", (200, 100))
    pdf = front.save(image, image, ocrFormat=2, settings={"pageType": 1, "pageWidth": 2000, "pageHeight": 1000},
                     infos=[{"ocr": ocr(*words)}, {"ocr": ocr((many, 0, 10, 200, 11))}])

    check_pdf(pdf)
    first, second = page_texts(pdf)
    assert all(text in first for text, *_ in words) and second == many
    assert word_boxes(pdf)["Grüße"] == pytest.approx((200, 100, 1200, 300), abs=35)
    assert difference(rendered(pdf, 1, dpi=9), rendered(pdf, 2, dpi=9)) == 0


@pytest.mark.parametrize("orientation, box", [
    (0, (20, 20, 180, 60)), (90, (20, 10, 44, 90)), (180, (20, 20, 180, 60)), (270, (20, 10, 44, 90))])
def test_text_only_pages_show_the_words_in_their_boxes(front, orientation, box):
    pdf = front.save(picture("RGB", (200, 100)), ocrFormat=1,
                     infos=[{"ocr": ocr(("HELP...", *box), orientation=orientation)}])

    assert image_list(pdf) == [] and page_texts(pdf) == ["HELP..."]
    page = rendered(pdf, dpi=100)
    assert inked_box(page) == pytest.approx(box, abs=9)
    upright = page.crop(box).rotate(orientation, expand=True)
    dots = inked_box(upright.crop((upright.width * 0.85, 0, upright.width, upright.height)))
    assert dots[1] > upright.height / 2


def test_a_whole_unchanged_source_is_copied_unless_the_settings_forbid_it(front):
    source = text_pdf(front.new_path(".pdf"), "one", "two")
    request = {"images": [None, None], "infos": [kept(source, 0, 2), kept(source, 1, 2)]}
    for in_memory in (False, True):
        assert front.write("save", inMemory=in_memory, **request).read_bytes() == source.read_bytes()

    locked = front.write("save", settings={"password": "secret"}, **request)
    assert page_texts(locked, "secret") == ["one", "two"]
    front.run("count", pdf=locked, code=WRONG_PASSWORD)


def test_kept_pages_of_several_sources_mix_with_drawn_ones(front):
    a = text_pdf(front.new_path(".pdf"), "a0", "a1", "a2")
    b = encrypted(text_pdf(front.new_path(".pdf"), "b0"), "secret")
    pdf = front.new_path(".pdf")
    answer = front.run("save", to=pdf, images=[None, front.bmp(picture("1")), None, None, None],
                       infos=[kept(a, 2, 3), {}, kept(b, 0, 1, password="secret"), kept(a, 0, 3), kept(a, 2, 3)])

    check_pdf(pdf)
    assert page_texts(pdf) == ["a2", "", "b0", "a0", "a2"]
    assert len(image_list(pdf)) == 1 and b"(a1)" not in plain_objects(pdf)
    assert answer["progress"] == [0, 1, 4, 4]


def test_a_kept_page_loses_its_notes_keeps_its_fields_and_takes_a_text_layer(front):
    made = HandMadePdf()
    field = made.add("<< /Subtype /Widget /FT /Tx /T (name) /Rect [0 0 9 9] >>")
    note = made.add("<< /Subtype /Text /Contents (private) /Rect [0 0 9 9] >>")
    made.page("2 0 0 2 7 7 cm", entries=f"/Rotate 90 /CropBox [20 10 180 90] /Annots [{note} {field}]")
    source = made.write(front.new_path(".pdf"), catalog=f"/AcroForm << /Fields [{field}] >>")
    pdf = front.write("save", images=[None], ocrFormat=2, infos=[
        {**kept(source, 0, 1, deleteAnnots=True), "ocr": ocr(("upright", 10, 20, 70, 30), size=(80, 160))}])

    check_pdf(pdf)
    assert b"private" not in plain_objects(pdf)
    assert [entry["fullname"] for entry in json.loads(tool("qpdf", "--json", pdf).stdout)["acroform"]["fields"]] == ["name"]
    assert word_boxes(pdf)["upright"] == pytest.approx((20, 40, 80, 50), abs=2)  # from the corner of the media box


@pytest.mark.parametrize("code, request_", [
    (1, {}),
    (2, {"infos": [{}, kept("gone.pdf", 0, 1)]}),
    (1, {"settings": {"pdfaVersion": "pdf/a-1b", "password": "secret"}, "infos": [{}, kept("unread.pdf", 0, 1)]}),
])
def test_a_failed_save_leaves_the_target_as_it_was(front, code, request_):
    target = front.folder / "out" / "target.pdf"
    target.parent.mkdir()
    target.write_text("precious")
    answer = front.run("save", code, to=target, images=[front.bmp(picture("1")), None], **request_)

    assert answer["error"] == f"Failed to save pdf({code})."
    assert list(target.parent.iterdir()) == [target] and target.read_text() == "precious"


def test_a_merge_can_grow_an_encrypted_document(front):
    settings = {"password": "job"}
    second = encrypted(text_pdf(front.new_path(".pdf"), "two", "three"), "secret")
    merged = front.write("merge", pdf=text_pdf(front.new_path(".pdf"), "one"), settings=settings)
    front.run("merge", WRONG_PASSWORD, first=merged, pdf=second, settings=settings)
    merged = front.write("merge", first=merged, pdf=second, password="secret", settings=settings)

    check_pdf(merged, "job")
    assert page_texts(merged, "job") == ["one", "two", "three"]
    front.run("count", WRONG_PASSWORD, pdf=merged)


def layered_pdf(front, defaults):
    """A page with a black box in a layer, which the document's default configuration shows or hides."""
    made = HandMadePdf()
    layer = made.add("<< /Type /OCG /Name (box) >>")
    made.page("/OC /L BDC 0 0 200 100 re f EMC", f"/Properties << /L {layer} >>")
    return made.write(front.new_path(".pdf"), catalog=f"/OCProperties << /OCGs [{layer}] /D << {defaults} >> >>")


SHOWN, HIDDEN_BY_BASE, SHOWN_BY_NAME = "", "/BaseState /OFF", "/BaseState /OFF /ON [3 0 R]"


@pytest.mark.parametrize("first, second", [(SHOWN, HIDDEN_BY_BASE), (HIDDEN_BY_BASE, SHOWN), (SHOWN_BY_NAME, SHOWN)],
                         ids=["shown, then hidden by the base state", "hidden by the base state, then shown",
                              "shown by name in a base state that hides, then shown"])
def test_a_merge_shows_and_hides_each_layer_as_its_own_document_did(front, first, second):
    sources = [layered_pdf(front, first), layered_pdf(front, second)]
    assert difference(rendered(sources[0]), rendered(sources[1])) != 0 or first == SHOWN_BY_NAME
    merged = front.write("merge", first=front.write("merge", pdf=sources[0]), pdf=sources[1])

    check_pdf(merged)
    for page, source in enumerate(sources, 1):
        assert difference(rendered(merged, page), rendered(source)) == 0, page


@pytest.mark.parametrize("kinds", [("drawn", "drawn"), ("drawn", "kept"), ("kept", "drawn")],
                         ids=["both drawn by the viewer", "drawn, then with its own appearance",
                              "with its own appearance, then drawn"])
def test_a_merge_keeps_each_source_s_form_fonts_and_appearances(front, kinds):
    """Where the viewer draws the fields of one source only, they are given appearances in its place: one that is
    drawn for the whole document would draw the other's fields anew."""
    sources = [form_pdf(front.new_path(".pdf"), kind, second) for second, kind in enumerate(kinds)]
    merged = front.write("merge", first=front.write("merge", pdf=sources[0]), pdf=sources[1])

    check_pdf(merged)
    for page, source in enumerate(sources, 1):
        assert difference(rendered(merged, page), rendered(source)) == 0, page


def test_a_split_takes_only_what_its_pages_show(front):
    made = HandMadePdf()
    layer = made.add("<< /Type /OCG /Name (hidden) >>")
    forms = [made.stream(f"BT /F 9 Tf 9 9 Td ({text}) Tj ET", f"/Subtype /Form /BBox [0 0 99 99] /Resources << {made.FONT} >>")
             for text in ("private", "public")]
    resources = f"/XObject << /A {forms[0]} /B {forms[1]} >> /Properties << /L {layer} >>"
    made.page("/A Do", resources).page("/B Do /OC /L BDC 0 0 200 100 re f EMC", resources)
    source = made.write(front.new_path(".pdf"), catalog=f"/OCProperties << /OCGs [{layer}] /D << /OFF [{layer}] >> >>")
    pdf = front.write("split", pdf=source, pages=[1])

    check_pdf(pdf)
    assert page_texts(pdf) == ["public"] and b"private" not in plain_objects(pdf)
    assert difference(rendered(pdf), rendered(source, 2)) == 0
    front.run("split", 405, pdf=source, pages=[2])
