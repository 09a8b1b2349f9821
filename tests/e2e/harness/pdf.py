"""Small hand-made PDFs, and what programs that are not ours say about a PDF."""
import io
import re
import subprocess
import zlib

from PIL import Image, ImageChops, ImageStat


def tool(*words, check=True):
    return subprocess.run([str(word) for word in words], capture_output=True, check=check)


def check_pdf(path, password=""):
    """Fails on a warning too."""
    tool("qpdf", "--check", f"--password={password}", path)


def page_texts(path, password=""):
    text = tool("pdftotext", "-upw", password, path, "-").stdout.decode()
    return [" ".join(page.split()) for page in text.split("\f")[:-1]]


def word_boxes(path):
    """Each word's (left, top, right, bottom), in points from the top left of the page as it is shown."""
    listing = tool("pdftotext", "-bbox", path, "-").stdout.decode()
    found = re.findall(r'xMin="(.+?)" yMin="(.+?)" xMax="(.+?)" yMax="(.+?)">(.+?)<', listing)
    return {word: tuple(map(float, box)) for *box, word in found}


def image_list(path):
    """(colour, bits per component, coding, x resolution) of each image."""
    rows = [line.split() for line in tool("pdfimages", "-list", path).stdout.decode().splitlines()[2:]]
    return [(row[5], int(row[7]), row[8], int(row[12])) for row in rows]


def stored_images(path):
    tool("pdfimages", "-png", path, path.with_suffix(""))
    return [Image.open(file) for file in sorted(path.parent.glob(path.stem + "-*.png"))]


def pdf_info(path, *options):
    lines = tool("pdfinfo", *options, path).stdout.decode().splitlines()
    return {key: value.strip() for key, value in (line.split(":", 1) for line in lines)}


def plain_objects(path):
    """The file with its streams unpacked."""
    return tool("qpdf", "--qdf", "--object-streams=disable", path, "-").stdout


def rendered(path, page=1, dpi=72, damaged=False):
    result = tool("pdftoppm", "-cropbox", "-r", dpi, "-f", page, "-l", page, path)
    assert damaged or result.stderr == b""
    return Image.open(io.BytesIO(result.stdout))


def difference(a, b):
    """The mean over all samples; 0 for the same picture."""
    assert a.size == b.size
    return max(ImageStat.Stat(ImageChops.difference(a.convert("RGB"), b.convert("RGB"))).mean)


def encrypted(path, password, *method):
    target = path.with_stem(path.stem + "-locked")
    tool("qpdf", "--allow-weak-crypto", "--encrypt", password, "owner", *(method or ["256"]), "--", path, target)
    return target


class HandMadePdf:
    FONT = "/Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"

    def __init__(self):
        self.objects = [b"", b""]  # the catalog and the page tree
        self.pages = []

    def add(self, body):
        self.objects.append(body.encode() if isinstance(body, str) else body)
        return f"{len(self.objects)} 0 R"

    def stream(self, data, entries=""):
        data = data.encode() if isinstance(data, str) else data
        return self.add(f"<< {entries} /Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream")

    def image(self, size, data, entries):
        return self.stream(data, f"/Subtype /Image /Width {size[0]} /Height {size[1]} {entries}")

    def page(self, content, resources="", entries="", size=(200, 100)):
        self.pages.append(self.add(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {size[0]} {size[1]}] {entries} "
                                   f"/Resources << {self.FONT} {resources} >> /Contents {self.stream(content)} >>"))
        return self

    def text_page(self, text, entries=""):
        return self.page(f"BT /F 20 Tf 20 40 Td ({text}) Tj ET", entries=entries)

    def write(self, path, catalog="", trailer=""):
        self.objects[0] = f"<< /Type /Catalog /Pages 2 0 R {catalog} >>".encode()
        self.objects[1] = f"<< /Type /Pages /Count {len(self.pages)} /Kids [{' '.join(self.pages)}] >>".encode()
        data = bytearray(b"%PDF-1.6\n")
        size = len(self.objects) + 1
        table = [f"xref\n0 {size}\n0000000000 65535 f \n"]
        for number, body in enumerate(self.objects, 1):
            table.append(f"{len(data):010} 00000 n \n")
            data += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
        table.append(f"trailer\n<< /Size {size} /Root 1 0 R {trailer} >>\nstartxref\n{len(data)}\n%%EOF\n")
        path.write_bytes(data + "".join(table).encode())
        return path


def form_pdf(path, kind, variant=0):
    """A text field whose default resources name its font /F1: "drawn" by the viewer, under /NeedAppearances, or
    "kept" with its own appearance. Variants differ in their font and colour under the same name."""
    font, colour = [("Helvetica", "0 g"), ("Courier-Bold", "1 0 0 rg")][variant]
    made = HandMadePdf()
    drawn = ""
    if kind == "kept":
        box = made.stream("0 0 1 rg 0 0 160 30 re f", "/Type /XObject /Subtype /Form /BBox [0 0 160 30]")
        drawn = f"/AP << /N {box} >>"
    field = made.add(f"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Text) /Rect [20 40 180 70] {drawn} >>")
    made.page("", entries=f"/Annots [{field}]")
    typeface = made.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /{font} >>")
    needs = "/NeedAppearances true" if kind == "drawn" else ""
    return made.write(path, catalog=f"/AcroForm << /Fields [{field}] /DA (/F1 18 Tf {colour}) "
                                    f"/DR << /Font << /F1 {typeface} >> >> {needs} >>")


def clashing_form(path, caption, fonts):
    """A button and a text field that keep their own appearances, which draw the caption in /F1 and the value in /F1_1
    of their own resources. The default resources name the two fonts so too: merged after another such form, /F1 is
    renamed past /F1_1, which is taken, and /F1_1 past that."""
    made = HandMadePdf()
    first, second = (made.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /{font} >>") for font in fonts)
    widgets = []
    button = f"/FT /Btn /Ff 65536 /T (reset) /MK << /CA ({caption}) >>"
    for top, font, ref, text, kind in [(70, "/F1", first, caption, button),
                                       (30, "/F1_1", second, "Value", "/FT /Tx /T (name) /V (Value)")]:
        box = made.stream(f"/Tx BMC BT {font} 18 Tf 0 g 2 8 Td ({text}) Tj ET EMC",
                          f"/Type /XObject /Subtype /Form /BBox [0 0 160 30] /Resources << /Font << {font} {ref} >> >>")
        widgets.append(made.add(f"<< /Type /Annot /Subtype /Widget {kind} /DA ({font} 18 Tf 0 g) "
                                f"/Rect [20 {top - 30} 180 {top}] /AP << /N {box} >> >>"))
    made.page("", entries=f"/Annots [{' '.join(widgets)}]")
    return made.write(path, catalog=f"/AcroForm << /Fields [{' '.join(widgets)}] /DA (/F1 18 Tf 0 g) "
                                    f"/DR << /Font << /F1 {first} /F1_1 {second} >> >> >>")


def form_likeness(kinds):
    """How far a merged page of form_pdf may render from its source: an appearance that is made in the viewer's place
    draws the same text, if not to the pixel."""
    return 0 if len(set(kinds)) == 1 else 4


def never_ending(made):
    """A page whose drawing would take for ever: a form that draws a form 20 times, 12 deep."""
    form = made.stream("0 0 9 9 re f", "/Subtype /Form /BBox [0 0 9 9]")
    for _ in range(12):
        form = made.stream("/X Do " * 20, f"/Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /X {form} >> >>")
    made.page("/X Do", f"/XObject << /X {form} >>")


def text_pdf(path, *texts):
    pdf = HandMadePdf()
    for text in texts:
        pdf.text_page(text)
    return pdf.write(path)


def lzw(codes):
    """Nine-bit codes, first bit first."""
    bits = "".join(f"{code:09b}" for code in codes) + "0000000"
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits) - 7, 8))


def odd_pdfs(new_path):
    """PDFs that qpdf reads, however they are built or damaged: each with its page count, and a PDF that shows the same
    pages to pdftoppm."""
    def stream(data, entries):
        return f"<< /Length {len(data)} {entries} >>\nstream\n".encode() + data + b"\nendstream"

    clean = HandMadePdf().page("0 0 50 50 re f").page("0 0 150 50 re f").write(new_path(".pdf"))
    made = HandMadePdf()
    made.pages = [f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents {made.stream(content)} >>"
                  for content in ("0 0 50 50 re f", "0 0 150 50 re f")]
    direct = made.write(new_path(".pdf"))

    made = HandMadePdf().page("0 0 50 50 re f")
    made.pages.append("2 0 R")  # the tree itself, as its own second kid
    looped = made.write(new_path(".pdf"))
    looped.write_bytes(looped.read_bytes().replace(b"/Count 2", b"/Count 1"))

    made = HandMadePdf().page("")
    flate = zlib.compress(b"0 0 50 50 re f " * 20)
    made.objects[-2] = stream(flate[:2] + b"\xff" * 8 + flate[10:], "/Filter [/FlateDecode]")  # no such block type
    damaged = made.write(new_path(".pdf"))

    made = HandMadePdf().page("")
    made.objects[-2] = stream(lzw([256, *b"0 0 50 50 re f ", 400, 257]), "/Filter /LZWDecode")  # 400 is no code yet
    broken_lzw = made.write(new_path(".pdf"))

    shared = form_of_shared_fields(new_path(".pdf"))
    single = form_of_shared_fields(new_path(".pdf"), levels=0)
    return [(direct, 2, clean), (looped, 1, clean), (damaged, 1, damaged), (broken_lzw, 1, broken_lzw),
            (shared, 1, single)]


def form_of_shared_fields(path, levels=20):
    """A text field below unnamed fields, two at each level, which both have both of the level below as their kids:
    2 ** levels paths lead to it, in 3 KB."""
    made = HandMadePdf()
    first = len(made.objects) + 1
    widget = made.add(f"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Text) /Rect [20 40 180 70] "
                      f"/Parent {first + 1} 0 R >>" if levels else
                      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Text) /Rect [20 40 180 70] >>")
    below = [widget]
    for level in range(levels):
        number = len(made.objects) + 1
        parent = f"/Parent {number + 2} 0 R" if level < levels - 1 else ""
        below = [made.add(f"<< /Kids [{' '.join(below)}] {parent} >>") for _ in range(2)]
    made.page("0 0 50 50 re f", entries=f"/Annots [{widget}]")
    return made.write(path, catalog=f"/AcroForm << /Fields [{' '.join(below)}] >>")
