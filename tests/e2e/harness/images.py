"""Pictures on their way into a page's image list, and out of it."""
import base64
import io
import json
import random
import struct
import zlib

from PIL import Image, ImageDraw, ImageSequence

from .host import MODULE_PREFIX
from .page import Message

BMP, JPEG, TIFF, PNG, PDF = range(5)
RGBA = 15
NO_EVENTS = 0


def picture(seed=0, size=(120, 80), mode="RGB"):
    """Coloured boxes: no turn, flip or other seed gives the same picture, and JPEG keeps it recognisable."""
    generator = random.Random(seed)
    image = Image.new("RGB", size, "white")
    for _ in range(12):
        x, y = generator.randrange(size[0]), generator.randrange(size[1])
        colour = tuple(generator.randrange(256) for _ in range(3))
        ImageDraw.Draw(image).rectangle((x, y, x + size[0] // 3, y + size[1] // 3), colour)
    return image.convert(mode)


def noise(size, seed=0):
    """No lossless format makes it smaller."""
    return Image.frombytes("RGB", size, random.Random(seed).randbytes(size[0] * size[1] * 3))


def encoded(image, format="PNG", **options):
    file = io.BytesIO()
    image.save(file, format, **options)
    return file.getvalue()


def text64(content):
    return base64.b64encode(content.encode() if isinstance(content, str) else content).decode()


def multi_page_tiff(*images):
    return encoded(images[0], "TIFF", save_all=True, append_images=images[1:])


def tiff_pages(data):
    """Where the pages of a little-endian TIFF begin, in the order of its chain, which this follows until it ends or
    comes back."""
    offsets, offset = [], struct.unpack_from("<I", data, 4)[0]
    while offset and offset not in offsets:
        offsets.append(offset)
        offset, = struct.unpack_from("<I", data, offset + 2 + 12 * struct.unpack_from("<H", data, offset)[0])
    return offsets


def relinked(data, page, target):
    """The TIFF with the link of its page number `page` leading to the page number `target`."""
    pages = tiff_pages(data)
    link = pages[page] + 2 + 12 * struct.unpack_from("<H", data, pages[page])[0]
    return data[:link] + struct.pack("<I", pages[target]) + data[link + 4:]


def without_tag(data, page, tag):
    """The TIFF with the field of that tag taken out of its page number `page`."""
    start = tiff_pages(data)[page]
    count, = struct.unpack_from("<H", data, start)
    entries = [data[start + 2 + 12 * index:start + 14 + 12 * index] for index in range(count)]
    kept = [entry for entry in entries if struct.unpack_from("<H", entry)[0] != tag]
    assert len(kept) == count - 1
    end = start + 2 + 12 * count
    return data[:start] + struct.pack("<H", len(kept)) + b"".join(kept) + data[end:end + 4] + bytes(12) + data[end + 4:]


def decoded(data):
    return Image.open(io.BytesIO(data))


def frames(data):
    return [frame.copy() for frame in ImageSequence.Iterator(decoded(data))]


def pixels(*images):
    """What two lists of the same pictures have in common, whatever their modes."""
    return [(image.size, image.convert("RGB").tobytes()) for image in images]


def load(page, file):
    page.ok("LoadImageFromBytes", len(file), 0, -1, "", payload=file)


def add(page, *images):
    for image in images:
        load(page, encoded(image))
    return images


def fetch(page, image):
    answer = page.call("GetImageByIndex", str(image), -1, -1, -1, PNG)
    assert not answer.error, answer.json
    return decoded(answer.payload)


def listed(page):
    """Every image of a page that goes by indices."""
    return [fetch(page, index) for index in range(page.ok("HowManyImagesInBuffer"))]


def post(host, route, client_id, method, *parameters, data=None):
    """A command over HTTP, for its JSON answer."""
    body = json.dumps({"id": client_id, "method": method, "parameter": parameters}).encode()
    if data is not None:
        body += b"\r\n\r\n" + data
    response = host.request("POST", MODULE_PREFIX + route, data=body, headers={"Origin": host.url})
    return Message(response.json())


def huge_png(width=20000, height=20000):
    """A sound black RGB picture of 1.2 GB of pixels, made a row at a time, which compresses to a megabyte."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    compressor = zlib.compressobj(1)
    row = bytes(1 + 3 * width)  # the filter byte and the pixels
    pixels = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")
