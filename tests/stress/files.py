"""Damaged image and PDF files, loaded by the service and by the file worker. What loads is edited and written again."""
import re
import struct
import zlib

from harness.images import JPEG, PDF, TIFF, encoded, load, multi_page_tiff, picture
from harness.pdf import HandMadePdf, tool
from mutation import NUMBERS, mutate_bytes, repeatedly
from sandbox import StrictPage

SIZE = (24, 16)
ANY_CODEC_FORMAT = 104


def run_length_bmp(bits):
    runs = b"\3\1\0\3\1\2\1\0\0\0\0\2\1\1\2\1\0\1"
    header = struct.pack("<IiiHHIIiiII", 40, 8, 4, 1, bits, 1 if bits == 8 else 2, len(runs), 0, 0, 3, 0)
    return b"BM" + struct.pack("<III", 66 + len(runs), 0, 66) + header + bytes(range(12)) + runs


def image_samples():
    """(extension, file)"""
    kinds = [("BMP", ["1", "P", "RGB", "RGBA"], {}), ("PNG", ["1", "P", "LA", "RGB", "I"], {"dpi": (300, 300)}),
             ("JPEG", ["L", "RGB", "CMYK"], {"dpi": (72, 72)}), ("JPEG", ["RGB"], {"progressive": True}),
             ("GIF", ["P"], {}), ("JPEG2000", ["L", "RGB"], {}),
             ("TIFF", ["1", "P", "RGBA", "CMYK", "F"], {"dpi": (200, 100)}), ("TIFF", ["1"], {"compression": "group4"}),
             *(("TIFF", ["RGB"], {"compression": method}) for method in ["tiff_lzw", "packbits", "jpeg"])]
    extensions = {"JPEG": "jpg", "JPEG2000": "jp2", "TIFF": "tif"}
    return [*((extensions.get(format, format.lower()), encoded(picture(1, SIZE, mode), format, **options))
              for format, modes, options in kinds for mode in modes),
            ("tif", multi_page_tiff(picture(1, SIZE, "L"), picture(2, SIZE, "1"))),
            ("bmp", run_length_bmp(4)), ("bmp", run_length_bmp(8))]


def with_sound_checksums(png):
    """Without them no damage gets past a chunk's first check."""
    mended, place = bytearray(png), 8
    while (end := place + 8 + int.from_bytes(png[place:place + 4], "big")) + 4 <= len(png):
        mended[end:end + 4] = struct.pack(">I", zlib.crc32(png[place + 4:end]))
        place = end + 4
    return bytes(mended)


def pdf_samples(folder):
    def scan(data, entries):
        pdf = HandMadePdf()
        image = pdf.image(SIZE, data, entries)
        pdf.page("q 48 0 0 32 0 0 cm /I Do Q", f"/XObject << /I {image} >>", "/Rotate 90", size=(48, 32))
        return pdf.write(folder / "sample.pdf", trailer=f"/Info {pdf.add('<< /Title (Scan) >>')}").read_bytes()

    samples = [scan(encoded(picture(1, SIZE), "JPEG"), "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"),
               scan(picture(1, SIZE, "1").tobytes(), "/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]"),
               scan(zlib.compress(bytes(12 * 16)),
                    "/ColorSpace [/Indexed /DeviceRGB 1 <000000ffffff>] /BitsPerComponent 4 /Filter /FlateDecode")]
    note = "/CropBox [5 5 150 90] /Annots [<< /Subtype /Square /Rect [10 10 50 50] /C [1 0 0] >>]"
    text = HandMadePdf().text_page("One", note).text_page("Two").write(folder / "sample.pdf")
    packed = tool("qpdf", "--object-streams=generate", "--static-id", text, "-").stdout
    locked = tool("qpdf", "--allow-weak-crypto", "--static-id", "--encrypt", "", "owner", "40", "--", text, "-").stdout
    return [("pdf", file) for file in [*samples, *samples, text.read_bytes(), packed, locked]]


def mutate_pdf(random, data):
    numbers = list(re.finditer(rb"(?<=[ \[])\d+(?=[ \]])(?! \d+ obj| 00000| n)", data))
    if not numbers or random.random() < 0.4:
        return mutate_bytes(random, data)
    number = random.choice(numbers)
    return data[:number.start()] + str(random.choice(NUMBERS)).encode() + data[number.end():]


def load_somehow(sandbox, page, extension, file):
    roll = sandbox.random.random()
    if roll < 0.8:
        return page.call("LoadImageFromBytes", len(file), 0, -1 if roll < 0.6 else ANY_CODEC_FORMAT, "", payload=file)
    (sandbox.files / f"damaged.{extension}").write_bytes(file)
    if extension in ("tif", "pdf"):
        page.call("TiffPageCount" if extension == "tif" else "IsTextBasedPDF", sandbox.path(f"damaged.{extension}"))
    return page.call("LoadImage", sandbox.path(f"damaged.{extension}"), 0)


def run(sandbox, count, samples, mutate):
    random = sandbox.random
    with StrictPage(sandbox.start()) as page:
        page.activate().ok("IfShowFileDialog", False)
        for _ in range(count):
            extension, file = random.choice(samples)
            file = repeatedly(mutate, random, file)
            if extension == "png":
                file = with_sound_checksums(file)
            if extension == "pdf":
                page.ok("SetPDFConvertMode", random.choice([1, 2, 3, 3, 4]))
            sandbox.note_input((extension, len(file)), file)
            sandbox.tally["accepted"] += not load_somehow(sandbox, page, extension, file).error
            if page.ok("HowManyImagesInBuffer"):
                page.call(random.choice(["RotateLeft", "ConvertToGrayScale", "GetImageXResolution"]), 0)
                page.call("ConvertToBlob", random.choice([JPEG, TIFF, PDF]), "0")
                page.ok("RemoveAllImages")
        load(page, samples[0][1])


def images(sandbox, count):
    run(sandbox, count, image_samples(), mutate_bytes)


def pdfs(sandbox, count):
    run(sandbox, count, pdf_samples(sandbox.files), mutate_pdf)
