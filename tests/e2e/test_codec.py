"""The codec module against programs that we did not write: Pillow and libtiff's tools."""
import io
import random
import struct
import subprocess
import zlib

import pytest
from PIL import BmpImagePlugin, Image, ImageChops, ImageCms, ImageSequence, ImageStat, TiffImagePlugin, TiffTags

from harness.images import decoded, encoded
from harness.wine import run, windows_path

SIZE = (83, 45)  # leaves padding in the rows of every depth, and partial tiles
DPI = (300, 200)
DECODE_FAILED, TOO_LARGE = -2521, -1112


def picture(mode, seed=0):
    """Noise, which shows every misplaced bit. Besides Pillow's modes there are "P2", "P4" and "1 inverted"."""
    noise = Image.frombytes("RGBA", SIZE, random.Random(seed).randbytes(4 * SIZE[0] * SIZE[1]))
    if mode.startswith("P"):
        return noise.convert("RGB").quantize(2 ** int(mode[1:] or 8))
    return noise.convert(mode.split()[0])


def photo(mode):
    """Smooth and different in every corner, for the lossy codings."""
    ramp = Image.linear_gradient("L")
    return Image.merge("RGB", [ramp, ramp.rotate(90), ramp.rotate(180)]).resize(SIZE).convert(mode)


def on_white(image):
    return Image.alpha_composite(Image.new("RGBA", image.size, "white"), image.convert("RGBA")).convert("RGB")


def assert_same(actual, expected, tolerance=0):
    assert actual.size == expected.size
    difference = ImageChops.difference(actual.convert("RGB"), on_white(expected))
    assert max(highest for _, highest in ImageStat.Stat(difference).extrema) <= tolerance


def dpi_of(image):
    return tuple(round(value) for value in image.info["dpi"])


def write_dib(path, mode, image=None):
    image = image or picture(mode)
    dib = bytearray(encoded(image, "DIB", dpi=DPI))
    if mode == "1 inverted":
        dib[40:] = dib[44:48] + dib[40:44] + bytes(byte ^ 0xFF for byte in dib[48:])
    if mode == "P4":  # which Pillow does not write
        rows = image.tobytes("raw", "P;4", (SIZE[0] + 7) // 8 * 4, -1)
        dib[14:16], dib[20:24], dib[32:40] = struct.pack("<H", 4), bytes(4), struct.pack("<II", 16, 16)
        dib[40 + 4 * 16:] = rows
    path.write_bytes(dib)
    return path


def drive(*arguments):
    """The driver's result codes, and its peak memory in MiB."""
    *codes, memory = map(int, run("codec_driver.exe", *arguments).stdout.split())
    return codes, memory


def succeed(*arguments):
    assert drive(*arguments)[0] == [0]


def decoded_pages(path):
    """What the driver's decode of the file left, as (image, bit depth)."""
    dibs = [dib.read_bytes() for dib in sorted(path.parent.glob(path.name + ".*.dib"))]
    return [(BmpImagePlugin.DibImageFile(io.BytesIO(dib)), dib[14]) for dib in dibs]


def decode(folder, data):
    path = folder / "файл"
    path.write_bytes(data)
    succeed("decode", path)
    return decoded_pages(path)


def tiffinfo(path):
    result = subprocess.run(["tiffinfo", "-D", path], capture_output=True, text=True, check=True)
    assert [line for line in result.stderr.splitlines() if "Unknown field" not in line] == []
    return result.stdout


def assert_pages(path, expected):
    tiffinfo(path)
    pages = [page.copy() for page in ImageSequence.Iterator(Image.open(path))]
    assert len(pages) == len(expected)
    for page, original in zip(pages, expected):
        assert_same(page, original)


@pytest.mark.parametrize("format, mode, depth, options", [
    ("BMP", "1", 1, {}), ("BMP", "P", 8, {}), ("BMP", "RGB", 24, {}),
    ("PNG", "1", 1, {}), ("PNG", "P4", 4, {"bits": 4}), ("PNG", "L", 8, {}), ("PNG", "P2", 8, {"bits": 2}),
    ("PNG", "P", 8, {"transparency": 3}),
    ("PNG", "RGB", 24, {}), ("PNG", "RGBA", 24, {}), ("PNG", "LA", 8, {}),
    ("JPEG", "L", 8, {}), ("JPEG", "RGB", 24, {}), ("JPEG", "RGB", 24, {"progressive": True}), ("JPEG", "CMYK", 24, {}),
    ("TIFF", "1", 1, {"compression": "group4"}), ("TIFF", "1", 1, {"compression": "group3"}),
    ("TIFF", "L", 8, {"compression": "tiff_lzw"}), ("TIFF", "P", 8, {"compression": "packbits"}),
    ("TIFF", "RGB", 24, {"compression": "tiff_adobe_deflate"}), ("TIFF", "RGB", 24, {"compression": "jpeg"}),
    ("TIFF", "RGBA", 24, {}), ("TIFF", "LA", 24, {}), ("TIFF", "CMYK", 24, {}),
    ("JPEG2000", "L", 8, {}), ("JPEG2000", "RGB", 24, {"tile_size": (32, 32)}), ("JPEG2000", "RGBA", 24, {}),
    ("JPEG2000", "RGB", 24, {"no_jp2": True}),
])
def test_we_read_what_pillow_writes(tmp_path, format, mode, depth, options):
    data = encoded(picture(mode), format, dpi=DPI, **options)
    [(page, actual_depth)] = decode(tmp_path, data)
    assert_same(page, decoded(data), tolerance=1 if mode in ("RGBA", "LA", "CMYK") else 0)
    assert actual_depth == depth
    assert dpi_of(page) == ((96, 96) if format == "JPEG2000" else DPI)


@pytest.mark.parametrize("format", ["PNG", "TIFF", "JPEG2000"])
def test_sixteen_bit_grey_becomes_eight(tmp_path, format):
    gray = picture("L")
    deep = Image.frombytes("I;16", SIZE, bytes(byte for level in gray.tobytes() for byte in (level, level)))
    [(page, depth)] = decode(tmp_path, encoded(deep, format))
    assert depth == 8
    assert_same(page, gray)


def test_we_read_an_interlaced_png(tmp_path):
    image = picture("RGB")
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    rows = b"".join(b"\0" + b"".join(bytes(image.getpixel((x, y))) for x in range(left, SIZE[0], across))
                    for left, top, across, down in passes for y in range(top, SIZE[1], down))
    chunks = [b"IHDR" + struct.pack(">IIBBBBB", *SIZE, 8, 2, 0, 0, 1), b"IDAT" + zlib.compress(rows), b"IEND"]
    data = b"\x89PNG\r\n\x1a\n" + b"".join(
        struct.pack(">I", len(chunk) - 4) + chunk + struct.pack(">I", zlib.crc32(chunk)) for chunk in chunks)
    [(page, _)] = decode(tmp_path, data)
    assert_same(page, image)


def test_jpeg_2000_keeps_its_resolution(tmp_path):
    def box(name, content):
        return struct.pack(">I4s", 8 + len(content), name) + content

    data = encoded(picture("L"), "JPEG2000")
    start, end = data.index(b"jp2h") - 4, data.index(b"jp2c") - 4
    resolution = box(b"res ", box(b"resc", struct.pack(">4H2b", DPI[1], 254, DPI[0], 254, 4, 4)))
    [(page, _)] = decode(tmp_path, data[:start] + box(b"jp2h", data[start + 8:end] + resolution) + data[end:])
    assert dpi_of(page) == DPI


@pytest.mark.parametrize("mode, options", [
    ("1", "-t -w 32 -l 16 -c g4"), ("1", "-f lsb2msb -c g3:2d"), ("L", "-B -r 7"), ("RGB", "-8 -t -w 32 -l 32"),
    ("RGB", "-p separate"),
])
def test_we_read_every_tiff_layout(tmp_path, mode, options):
    picture(mode).save(tmp_path / "plain.tif")
    subprocess.run(["tiffcp", *options.split(), "plain.tif", "laid.tif"], cwd=tmp_path, check=True)
    [(page, _)] = decode(tmp_path, (tmp_path / "laid.tif").read_bytes())
    assert_same(page, picture(mode))


def test_tiff_pages_come_upright(tmp_path):
    turns = {2: Image.FLIP_LEFT_RIGHT, 3: Image.ROTATE_180, 4: Image.FLIP_TOP_BOTTOM, 5: Image.TRANSPOSE,
             6: Image.ROTATE_270, 7: Image.TRANSVERSE, 8: Image.ROTATE_90}
    for orientation, turn in turns.items():
        stored = picture(["1", "RGB", "CMYK"][orientation % 3])
        [(page, _)] = decode(tmp_path, encoded(stored, "TIFF", tiffinfo={274: orientation}))
        assert_same(page, stored.transpose(turn), tolerance=1)


def raw2tiff(folder, samples, *options):
    """A TIFF of uncompressed strips that libtiff's raw2tiff makes of samples laid out one pixel after another."""
    (folder / "samples.raw").write_bytes(samples)
    width, height = SIZE
    subprocess.run(["raw2tiff", "-w", str(width), "-l", str(height), "-c", "none", *options, "samples.raw", "out.tif"],
                   cwd=folder, check=True)
    return (folder / "out.tif").read_bytes()


def test_sixteen_bit_cmyk_reads_as_its_eight_bit_twin(tmp_path):
    inks = picture("CMYK")
    [(twin, _)] = decode(tmp_path, encoded(inks, "TIFF"))
    # Low bytes unlike the high ones show which of the two is taken.
    deep = b"".join(struct.pack("<H", level << 8 | (level ^ 0x5A)) for level in inks.tobytes())
    [(page, depth)] = decode(tmp_path, raw2tiff(tmp_path, deep, "-b", "4", "-d", "short", "-p", "cmyk"))
    assert depth == 24
    assert_same(page, twin)
    assert_same(page, inks, tolerance=1)


WHITE_POINT = 318


def lab_under_d65(rgb):
    """The L*a*b* of sRGB colours relative to the display's own white, from samples as TIFF stores them."""
    def linear(level):
        value = level / 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4

    def cube_root(value):
        return value ** (1 / 3) if value > (6 / 29) ** 3 else value / (3 * (6 / 29) ** 2) + 4 / 29

    to_xyz = [(0.4124, 0.3576, 0.1805), (0.2126, 0.7152, 0.0722), (0.0193, 0.1192, 0.9505)]
    samples = []
    for pixel in rgb.getdata():
        light = [linear(level) for level in pixel]
        x, y, z = (cube_root(sum(weight * part for weight, part in zip(row, light)) / sum(row)) for row in to_xyz)
        samples += [round((116 * y - 16) * 255 / 100), round(500 * (x - y)) & 0xFF, round(200 * (y - z)) & 0xFF]
    return Image.frombytes("LAB", rgb.size, bytes(samples))


def test_cielab_is_shown_as_the_colours_it_was_made_of(tmp_path):
    # Eight bits of L*a*b* hold only roughly a colour of which one channel is near black and another bright.
    noise = random.Random(3).randbytes(3 * SIZE[0] * SIZE[1])
    rgb = Image.frombytes("RGB", SIZE, bytes(64 + level // 2 for level in noise))
    rgb.paste("white", (0, 0, 8, 8))
    under_d50 = ImageCms.profileToProfile(rgb, ImageCms.createProfile("sRGB"), ImageCms.createProfile("LAB"),
                                          outputMode="LAB")
    for lab, tags in (under_d50, {}), (lab_under_d65(rgb), {WHITE_POINT: (0.3127, 0.3290)}):
        [(page, depth)] = decode(tmp_path, encoded(lab, "TIFF", tiffinfo=tags))
        assert depth == 24
        assert_same(page, rgb, tolerance=3)


def bmp(width, height, depth, compression, table, bits):
    header = struct.pack("<IiiHHI20x", 40, width, height, 1, depth, compression)
    return struct.pack("<2s8xI", b"BM", 54 + len(table)) + header + table + bits


RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
PALETTE = bytes([0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0])


@pytest.mark.parametrize("data", [
    bmp(3, 2, 8, 1, PALETTE, bytes([0, 3, 0, 1, 2, 0, 0, 0, 9, 1, 0, 1])),
    bmp(3, 2, 4, 2, PALETTE, bytes([0, 3, 0x01, 0x20, 0, 0, 3, 0x11, 0, 1])),
    bmp(3, -2, 16, 3, struct.pack("<3I", 0xF800, 0x7E0, 0x1F), struct.pack("<3H2x3H2x", *[0x7E0] * 3, 0xF800, 0x7E0, 0x1F)),
    bmp(3, 2, 32, 0, b"", struct.pack("<6I", 0xFF0000, 0xFF00, 0xFF, *[0xFF00] * 3)),
], ids=["RLE8 with an overlong run", "RLE4", "565 top-down", "32 bits without alpha"])
def test_we_read_the_rarer_bmps(tmp_path, data):
    [(page, _)] = decode(tmp_path, data)
    assert list(page.convert("RGB").getdata()) == [GREEN, GREEN, GREEN, RED, GREEN, BLUE]


@pytest.mark.parametrize("mode", ["1", "1 inverted", "P4", "L", "P", "RGB"])
@pytest.mark.parametrize("command", [["bmp", 0], ["bmp", 24], ["png", -1], ["tiff", "memory", 0]], ids=str)
def test_pillow_reads_what_we_write_without_loss(tmp_path, command, mode):
    dib, out = write_dib(tmp_path / "in.dib", mode), tmp_path / "out"
    format, *options = command
    succeed(format, out, *([*options, dib] if format == "tiff" else [dib, *options]))
    image = Image.open(out)
    assert (image.format, dpi_of(image)) == (format.upper(), DPI)
    assert (image.mode == "RGB") == (mode == "RGB" or options == [24])
    assert_same(image, picture(mode))


@pytest.mark.parametrize("mode", ["L", "RGB"])
def test_jpeg_keeps_grey_resolution_and_likeness(tmp_path, mode):
    dib = write_dib(tmp_path / "in.dib", mode, photo(mode))
    succeed("jpeg", tmp_path / "fine.jpg", dib, 95)
    succeed("jpeg", tmp_path / "coarse.jpg", dib, 10)
    succeed("tiff", tmp_path / "jpeg.tif", "create", 7, dib)
    for name in "fine.jpg", "jpeg.tif":
        image = Image.open(tmp_path / name)
        assert dpi_of(image) == DPI
        assert len(image.getbands()) == len(mode)
        assert_same(image, photo(mode), tolerance=12)
    assert "Compression Scheme: JPEG" in tiffinfo(tmp_path / "jpeg.tif")
    assert (tmp_path / "coarse.jpg").stat().st_size < (tmp_path / "fine.jpg").stat().st_size


@pytest.mark.parametrize("setting, mode, scheme", [
    (0, "1", "CCITT Group 4"), (0, "L", "LZW"), (1, "RGB", "None"), (2, "1", "CCITT RLE"), (3, "1", "CCITT Group 3"),
    (4, "1 inverted", "CCITT Group 4"), (5, "1", "LZW"), (32773, "1", "PackBits"), (100, "RGB", "LZW"),
])
def test_tiff_compression(tmp_path, setting, mode, scheme):
    succeed("tiff", tmp_path / "out.tif", "create", setting, write_dib(tmp_path / "in.dib", mode))
    assert f"Compression Scheme: {scheme}\n" in tiffinfo(tmp_path / "out.tif")
    assert_pages(tmp_path / "out.tif", [picture(mode)])


def test_tags_are_on_every_page(tmp_path):
    values = {270: b"Invoice 17\0", 315: b"unterminated", 700: b"<xmp/>", 40001: b"private\0", 40002: b"\1\0\2\0", 40003: b""}
    for tag, value in values.items():
        (tmp_path / str(tag)).write_bytes(value)
    dib = write_dib(tmp_path / "in.dib", "1")
    succeed("tiff", tmp_path / "out.tif", "create", 0, dib, dib, *[f"{tag}={windows_path(tmp_path / str(tag))}" for tag in values])
    assert_pages(tmp_path / "out.tif", [picture("1")] * 2)
    for page in ImageSequence.Iterator(Image.open(tmp_path / "out.tif")):
        assert [page.tag_v2.get(tag) for tag in values] == ["Invoice 17", "unterminated", b"<xmp/>", "private", b"\1\0\2\0", None]


def test_appending_merging_and_splitting_keep_every_page_in_order(tmp_path):
    modes = ["RGB", "1", "P4", "L", "1"]
    pages = [picture(mode, seed) for seed, mode in enumerate(modes)]
    dibs = [write_dib(tmp_path / f"{index}.dib", modes[index], page) for index, page in enumerate(pages)]
    theirs, ours = tmp_path / "théirs.tif", tmp_path / "ours.tif"
    pages[0].save(theirs, save_all=True, append_images=pages[1:2], description="kept")

    succeed("tiff", theirs, "append", 0, dibs[2])
    assert_pages(theirs, pages[:3])
    succeed("tiff", ours, "append", 0, *dibs[3:])
    whole = tmp_path / "whole.tif"
    succeed("merge", whole, theirs, ours)
    assert_pages(whole, pages)
    assert Image.open(whole).tag_v2[270] == "kept"

    succeed("split", tmp_path / "part.tiff", whole, 2)
    parts = sorted(tmp_path.glob("part*"))
    assert [part.name for part in parts] == ["part_1.tiff", "part_2.tiff", "part_3.tiff"]
    for index, part in enumerate(parts):
        assert_pages(part, pages[2 * index:2 * index + 2])


def samples():
    colour = picture("RGB")
    return [encoded(colour, format) for format in ("BMP", "PNG", "JPEG", "TIFF", "JPEG2000")] + [
        encoded(colour, "JPEG", progressive=True), encoded(colour, "TIFF", compression="jpeg"),
        encoded(picture("1"), "TIFF", compression="group4"), encoded(picture("P"), "PNG"),
        encoded(picture("CMYK"), "TIFF"), encoded(colour, "TIFF", save_all=True, append_images=[colour] * 4)]


def decode_all(folder, files):
    """The result for each file, having checked that none of them took much memory."""
    paths = [folder / str(index) for index in range(len(files))]
    for path, data in zip(paths, files):
        path.write_bytes(data)
    codes, memory = drive("decode", *paths)
    assert memory < 300
    return codes


def test_a_truncated_file_is_an_error(tmp_path):
    files = [data[:length] for data in samples() for length in (20, len(data) // 3, len(data) * 9 // 10)]
    assert decode_all(tmp_path, files) == [DECODE_FAILED] * len(files)


@pytest.mark.parametrize("mode, compression", [("1", "group4"), ("1", "group3"), ("1", "tiff_ccitt"), ("L", "jpeg")])
def test_a_tiff_whose_strip_ends_early_is_an_error(tmp_path, mode, compression):
    data = encoded(picture(mode), "TIFF", compression=compression)
    tags = decoded(data).tag_v2
    [start], [size] = tags[TiffImagePlugin.STRIPOFFSETS], tags[TiffImagePlugin.STRIPBYTECOUNTS]
    count_field = struct.pack("<HHI", TiffImagePlugin.STRIPBYTECOUNTS, TiffTags.LONG, 1)
    files = [data.replace(count_field + struct.pack("<I", size), count_field + struct.pack("<I", size // 2))]
    if mode == "1":  # in JPEG, zeros are pixels like any others
        files.append(data[:start + size // 2].ljust(start + size, b"\0") + data[start + size:])
    assert decode_all(tmp_path, files) == [DECODE_FAILED] * len(files)


@pytest.mark.parametrize("tone", [0, 1])
def test_a_fax_page_of_one_tone_is_whole(tmp_path, tone):
    image = Image.new("1", (80, 45), tone)
    [(page, _)] = decode(tmp_path, encoded(image, "TIFF", compression="group4"))
    assert_same(page, image)


def test_a_jpeg_that_lacks_only_its_end_marker_is_whole(tmp_path):
    data = encoded(photo("RGB"), "JPEG")
    [(page, _)] = decode(tmp_path, data[:-2])
    assert_same(page, decoded(data))


def test_a_file_that_claims_to_be_huge_is_an_error(tmp_path):
    def patched(format, marker, offset, replacement, mode="RGB", **options):
        data = bytearray(encoded(picture(mode), format, **options))
        start = data.index(marker) + offset
        data[start:start + len(replacement)] = replacement
        if format == "PNG":
            data[29:33] = struct.pack(">I", zlib.crc32(data[12:29]))
        return bytes(data)

    files = [patched("JPEG2000", b"\xFF\x4F\xFF\x51", 8, struct.pack(">6I", 250, 250, 0, 0, 1, 1), no_jp2=True)]
    # A size that a DIB could hold leaves a file without its pixels; one beyond is too large, unless the file is too
    # short for it (JPEG) or the format's own decoder takes no such size (PNG, TIFF).
    expected = [DECODE_FAILED]
    for side, verdicts in [(16_000, "-----L"), (65_000, "LL-LLL"), (2**31 - 1, "L----L")]:
        expected += [TOO_LARGE if verdict == "L" else DECODE_FAILED for verdict in verdicts]
        short_side = min(side, 65_000)
        files += [
            patched("BMP", b"BM", 18, struct.pack("<II", side, side)),
            patched("PNG", b"IHDR", 4, struct.pack(">II", side, side)),
            patched("JPEG", b"\xFF\xC2", 5, struct.pack(">HH", short_side, short_side), progressive=True),
            patched("TIFF", b"\0\1\4\0", 8, struct.pack("<IHHII", side, 257, 4, 1, side)),
            patched("TIFF", b"\0\1\4\0", 8, struct.pack("<IHHII", side, 257, 4, 1, side), mode="CMYK"),
            patched("JPEG2000", b"\xFF\x4F\xFF\x51", 8, struct.pack(">6I", side, side, 0, 0, side, side), no_jp2=True),
        ]
    assert decode_all(tmp_path, files) == expected


def test_damage_never_crashes(tmp_path):
    chance = random.Random(1)
    files = []
    for data in samples() * 20:
        damaged = bytearray(data)
        for _ in range(3):
            damaged[chance.randrange(4, chance.choice([200, len(data)]))] = chance.randrange(256)
        files.append(damaged)
    assert set(decode_all(tmp_path, files)) == {0, DECODE_FAILED}
