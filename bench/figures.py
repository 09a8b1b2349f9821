"""The figures. Each function measures ours and its reference by turns, and yields rows of the table."""
import json
import math
import subprocess
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from contextlib import closing
from dataclasses import dataclass
from http.client import HTTPConnection
from pathlib import Path
from statistics import median

from PIL import Image

from harness.crowd import host_threads, idle_crowd
from harness.images import JPEG, NO_EVENTS, PDF, encoded
from harness.pdf import HandMadePdf
from harness.rest import Api
from harness.wine import BIN, windows_path
from quick_page import timed_post
from rig import TWAIN32, TWAIN64, peak_working_set, processes_of, processor_seconds, resident_memory

MIB = 1 << 20
TRIVIAL_COMMAND = "HowManyImagesInBuffer"
CAP_PIXELTYPE = 0x0101
PDF_OF_JPEGS, JPEG_QUALITY = 5, 80
BILINEAR, AREA_AVERAGE = 2, 5
SMALL_PAGE_DPI = 25
LOADED_PDF_DPI = 200
A4_POINTS, MARGIN, LINE_POINTS = (595, 842), 56, 12
SOCKET_KIB = 16  # what the system's buffers of an idle socket and our own may take
# The scan worker of each bitness: the device type of its sources, its program, and how a row names it.
SCAN_WORKERS = [(TWAIN64, "ZARUZ2x64.exe", "the scan worker"),
                (TWAIN32, "ZARUZ2.exe", "the scan worker for 32-bit drivers")]


@dataclass
class Size:
    dpi: int = 300
    turns: int = 7
    long_turns: int = 5
    round_trips: int = 100
    scanned_pages: int = 25
    pdf_pages: int = 20
    base64_bytes: int = 25_000_000
    limit_mib: int = 256
    limited_pages: int = 200
    document_pages: int = 1000
    document_pdf_pages: int = 50
    idle_seconds: float = 2
    idle_sockets: int = 512
    upload_bytes: int = 200_000_000


SMALL = Size(dpi=50, turns=1, long_turns=1, round_trips=3, scanned_pages=2, pdf_pages=2, base64_bytes=1000, limit_mib=1,
             limited_pages=20, document_pages=10, document_pdf_pages=2, idle_seconds=0.05, idle_sockets=8,
             upload_bytes=100_000)


@dataclass
class Row:
    work: str
    ours: float
    reference_name: str
    reference: float
    limit: float
    unit: str = "ms"


def by_turns(turns, *measures):
    """The median of each measure. They take turns, so that whatever else the machine does weighs on all alike."""
    rounds = [[measure() for measure in measures] for _ in range(turns)]
    return [median(column) for column in zip(*rounds)]


def median_round_trip(page, request, count):
    seconds, answers = zip(*(page.round_trip(request) for _ in range(count)))
    assert not any("exception" in answer for answer in answers), answers
    return median(seconds)


def request_of(page, method):
    return json.dumps({"id": page.id, "cmdId": "1", "method": method, "parameter": []})


def command(rig, size):
    page, echo = rig.page(size.dpi), rig.echo_page(size.dpi)
    request = request_of(page, TRIVIAL_COMMAND)
    ours, bare = by_turns(5 * size.turns, lambda: median_round_trip(page, request, size.round_trips),
                          lambda: median_round_trip(echo, request, size.round_trips))
    yield Row("a trivial queued command", ours, "an echo through the same host", bare, 2)


def capability(rig, size):
    """The way between page and service is the figure above, so it is taken off: what stays is the worker's."""
    reference = rig.reference(size.dpi)
    for device_type, _, worker in SCAN_WORKERS:
        page = rig.page(size.dpi, device_type)
        page.ok("Capability", CAP_PIXELTYPE)
        count = math.ceil(size.round_trips / 4)
        whole, trivial, bare = by_turns(5 * size.turns,
                                        lambda: median_round_trip(page, request_of(page, "CapGetCurrent"), count),
                                        lambda: median_round_trip(page, request_of(page, TRIVIAL_COMMAND), count),
                                        lambda: reference("echo-state-records", count)[0])
        yield Row(f"reading a capability through {worker}, beyond a trivial command", whole - trivial,
                  "a bare pipe echo of the same bytes", bare, 1.6)


def scan(rig, size):
    reference, pages = rig.reference(size.dpi), size.scanned_pages
    peaks = {}
    for device_type, program, worker in SCAN_WORKERS:
        page = rig.page(size.dpi, device_type)

        def scan_into_empty_list():
            page.ok("RemoveAllImages")
            return page.scan(pages)

        ours, bare = by_turns(size.long_turns, scan_into_empty_list,
                              lambda: reference("scan", pages)[0] + reference("pipe-pages", pages)[0])
        through = "" if device_type == TWAIN64 else f" through {worker}"
        yield Row(f"scanning {pages} pages into the list{through}", ours, "the scanner alone, plus a bare pipe", bare,
                  1.3)
        (process,) = [process for process, path in page.host.scan_workers().items() if path.name == program]
        peaks[device_type] = peak_working_set(process)
    # Its address space is the smaller: it may hold no more than the other does.
    yield Row(f"peak working set of {SCAN_WORKERS[1][2]}, {pages} pages", peaks[TWAIN32],
              "that of the one for 64-bit drivers", peaks[TWAIN64], 1, "MiB")


def pdf(rig, size):
    page, reference, pages = rig.page(size.dpi), rig.reference(size.dpi), size.pdf_pages
    page.ok("PDFCompressionType", PDF_OF_JPEGS)
    page.ok("JPEGQuality", JPEG_QUALITY)
    _, jpeg_bytes = reference("jpeg", JPEG_QUALITY)

    def convert_new_pages():
        """A PDF leaves its pages on their way to cache files, so they serve only once."""
        page.scan(pages)
        start = time.perf_counter()
        file = page.call("ConvertToBlob", PDF, ",".join(map(str, range(pages)))).payload
        seconds = time.perf_counter() - start
        page.ok("RemoveAllImages")
        assert math.isclose(len(file), pages * jpeg_bytes, rel_tol=0.1), "the two do not code alike"
        return seconds

    ours, bare = by_turns(size.long_turns, convert_new_pages,
                          lambda: sum(reference("jpeg", JPEG_QUALITY)[0] for _ in range(pages)))
    yield Row(f"{pages} pages to a PDF of JPEGs, sent to the page", ours, "libjpeg-turbo on one thread", bare, 1.2)


def paper(path, pages):
    """Pages of a paper: a column of text and a photograph, each page of its own."""
    made = HandMadePdf()
    width, height = A4_POINTS
    words = "the quick brown fox jumps over a lazy dog while seven wizards box and quiz the jury".split()
    for number in range(pages):
        photo = Image.effect_mandelbrot((900, 600), (-2 + number / pages, -1, 1, 1), 100).convert("RGB")
        photo = Image.merge("RGB", (photo.getchannel(0), photo.rotate(180).getchannel(1), photo.transpose(0).getchannel(2)))
        image = made.image(photo.size, encoded(photo, "JPEG", quality=85),
                           "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode")
        lines = []
        for line in range(32):
            text = " ".join(words[(number + line + word) % len(words)] for word in range(14))
            lines.append(f"1 0 0 1 {MARGIN} {height - MARGIN - line * LINE_POINTS} Tm ({text}) Tj")
        content = (f"q 483 0 0 322 {MARGIN} {MARGIN} cm /I Do Q BT /F 10 Tf " + " ".join(lines) +
                   f" /F 9 Tf 1 0 0 1 {width // 2} 30 Tm ({number + 1}) Tj ET")
        made.page(content, f"/XObject << /I {image} >>", size=A4_POINTS)
    return made.write(path)


def pdf_loading(rig, size):
    page, pages = rig.page(size.dpi), size.pdf_pages
    folder = Path(rig.enter_context(tempfile.TemporaryDirectory(dir=BIN.parent)))
    file = paper(folder / "paper.pdf", pages)
    page.ok("IfShowFileDialog", False)
    page.ok("SetPDFResolution", LOADED_PDF_DPI)

    def load():
        page.ok("RemoveAllImages")
        seconds = page.time("LoadImage", windows_path(file), NO_EVENTS)
        assert page.ok("HowManyImagesInBuffer") == pages
        return seconds

    def reference():
        start = time.perf_counter()
        subprocess.run(["pdftoppm", "-r", str(LOADED_PDF_DPI), file, folder / "page"], check=True)
        seconds = time.perf_counter() - start
        assert len([path.unlink() for path in folder.glob("page-*.ppm")]) == pages
        return seconds

    ours, bare = by_turns(size.long_turns, load, reference)
    yield Row(f"loading a PDF of {pages} pages of text and pictures at {LOADED_PDF_DPI} dpi", ours,
              "`pdftoppm` on one thread", bare, 0.5)


def edits(rig, size):
    page, reference = rig.page(size.dpi), rig.reference(size.dpi)
    page.scan(1)
    half = page.ok("GetImageWidth", 0) // 2, page.ok("GetImageHeight", 0) // 2

    def edit_new_page(method, *parameters):
        page.ok("RemoveAllImages")
        page.scan(1)
        return page.time(method, 0, *parameters)

    for work, edit, function, job in [
        ("quarter turn", ("RotateRight",), "pixRotateOrth", ("turn", 1)),
        ("free rotation, bilinear", ("RotateEx", 7, True, BILINEAR), "pixRotate", ("rotate", 7)),
        ("free rotation, bicubic", ("Rotate", 7, True), "pixRotate", ("rotate", 7)),
        ("halving", ("ChangeImageSize", *half, AREA_AVERAGE), "pixScaleAreaMap2", ("halve",)),
        ("grey", ("ConvertToGrayScale",), "pixConvertRGBToLuminance", ("gray",)),
        ("threshold", ("ConvertToBW", 128), "pixConvertTo1", ("threshold", 128)),
    ]:
        ours, bare = by_turns(size.turns, lambda: edit_new_page(*edit), lambda: reference(*job)[0])
        yield Row(work, ours, f"Leptonica's `{function}`", bare, 1)


def base64(rig, size):
    reference, count = rig.reference(size.dpi), size.base64_bytes
    for way in ("encode", "decode"):
        ours, bare = by_turns(size.turns, lambda: reference(f"our-base64-{way}", count)[0],
                              lambda: reference(f"base64-{way}", count)[0])
        yield Row(f"Base64: {way} {count / 1e6:g} MB", ours, f"OpenSSL's `EVP_{way.title()}Block`", bare, 1)


def memory(rig, size):
    """Two services, so that the last pages of one can take turns with the first that the other has no room for."""
    long, short = rig.page(size.dpi), rig.page(size.dpi)
    for page in long, short:
        page.ok("BufferMemoryLimit", size.limit_mib)
    pages, limit, batches = size.limited_pages, size.limit_mib * MIB, 5
    compared = pages // 4

    long.scan(pages - compared)
    page_bytes = long.ok("GetImageSize", 0, -1, -1)
    short.scan(math.ceil(limit / page_bytes))
    last, first = by_turns(batches, lambda: long.scan(compared // batches) * batches,
                           lambda: short.scan(compared // batches) * batches)

    yield Row(f"peak working set, {pages} pages under a {size.limit_mib} MiB limit",
              peak_working_set(long.host.process.pid), "the limit plus 6 pages", limit + 6 * page_bytes, 1, "MiB")
    yield Row(f"the last {compared} of those pages", last, f"the first {compared} over the limit", first, 1.3)


def document(rig, size):
    """Two documents, so that the last pages of one can take turns with the first of the other."""
    page, reference = rig.page(SMALL_PAGE_DPI), rig.reference(SMALL_PAGE_DPI)
    pages, compared = size.document_pages, size.document_pages // 10
    page.scan(1)
    file = page.call("ConvertToBlob", JPEG, "0").payload
    connection = rig.enter_context(closing(HTTPConnection("127.0.0.1", page.host.port)))

    def saves():
        path = Api(page.host).create_document().prefix + "/pages"
        for count in range(1, pages + 1):
            seconds, answer = timed_post(connection, path, file)
            assert answer.count(b'"uid"') == 1 + count, answer
            yield seconds

    long, short, index_sizes = saves(), saves(), iter(range(pages - compared + 1, pages + 1))
    for _ in range(pages - compared):
        next(long)
    last, first, index = by_turns(compared, lambda: next(long), lambda: next(short),
                                  lambda: reference("index", next(index_sizes))[0])
    yield Row(f"the last {compared} of {pages:,} small pages saved one by one", last * compared,
              f"the first {compared}, plus writing such an index", (first + index) * compared, 1.5)


def document_content(rig, size):
    """A document keeps each page of a PDF as a PDF of its own: its content is those pages loaded, then saved."""
    page, pages = rig.page(size.dpi), size.document_pdf_pages
    folder = Path(rig.enter_context(tempfile.TemporaryDirectory(dir=BIN.parent)))
    file, saved = paper(folder / "paper.pdf", pages), folder / "saved.pdf"
    page.ok("IfShowFileDialog", False)
    page.ok("SetPDFResolution", LOADED_PDF_DPI)
    page.ok("JPEGQuality", JPEG_QUALITY)
    connection = rig.enter_context(closing(HTTPConnection("127.0.0.1", page.host.port)))
    document = Api(page.host).create_document(file.read_bytes())

    def content():
        start = time.perf_counter()
        connection.request("GET", f"{document.prefix}/content?type=application/pdf&quality={JPEG_QUALITY}")
        answer = connection.getresponse()
        body = answer.read()
        seconds = time.perf_counter() - start
        assert answer.status == 200 and body.startswith(b"%PDF"), body[:200]
        return seconds

    def load_and_save():
        page.ok("RemoveAllImages")
        seconds = page.time("LoadImage", windows_path(file), NO_EVENTS) + page.time("SaveAllAsPDF", windows_path(saved))
        assert page.ok("HowManyImagesInBuffer") == pages
        saved.unlink()
        return seconds

    ours, bare = by_turns(size.long_turns, content, load_and_save)
    yield Row(f"a document made from a PDF of {pages} pages of text and pictures, as a PDF", ours,
              "loading that PDF and saving it as a PDF", bare, 1.5)


def idle(rig, size):
    page = rig.page(size.dpi)
    page.scan(2)
    processes = list(processes_of(page.host))
    assert page.host.process.pid in processes and len(processes) >= 3, "the worker or the Wine server was not found"

    def share_of_a_core():
        before = sum(map(processor_seconds, processes))
        time.sleep(size.idle_seconds)
        return (sum(map(processor_seconds, processes)) - before) / size.idle_seconds

    ours, = by_turns(3, share_of_a_core)
    yield Row("an idle page with its scanner open", ours, "one core", 1, 0.01, "%")


def sockets(rig, size):
    """A page can open that many sockets and say nothing. They wait for the system, not on threads of the host."""
    host, count = rig.page(size.dpi).host, size.idle_sockets
    threads, memory = host_threads(host), resident_memory(host)
    with idle_crowd(host, count):
        crowded_threads, crowded_memory = host_threads(host), resident_memory(host)
    yield Row(f"the host's threads with {count} idle sockets open", crowded_threads, "the host before they opened",
              threads, 1.1, "threads")
    yield Row(f"the host's memory with {count} idle sockets open", crowded_memory,
              f"the host before they opened, and {SOCKET_KIB} KiB a socket", memory + count * SOCKET_KIB * 1024, 1, "MiB")


def uploads(rig, size):
    """The host parses, enciphers and writes a large body away from the threads that serve sockets."""
    page = rig.page(size.dpi)
    request = request_of(page, TRIVIAL_COMMAND)
    quiet = median_round_trip(page, request, size.round_trips)
    side = math.isqrt(size.upload_bytes // 3)
    file = encoded(Image.new("RGB", (side, side), "white"), "BMP")
    path = Api(page.host).create_document().prefix + "/pages"

    def post():
        with closing(HTTPConnection("127.0.0.1", page.host.port)) as connection:
            _, answer = timed_post(connection, path, file)
            assert b'"uid"' in answer, answer[:200]

    with ThreadPoolExecutor(2) as clients:
        posts = [clients.submit(post) for _ in range(2)]
        longest = 0
        while not all(post.done() for post in posts):
            longest = max(longest, page.round_trip(request)[0])
        for post in posts:
            post.result()
    yield Row(f"the longest trivial command while two clients post a {len(file) / 1e6:.3g} MB page each", longest,
              "its quiet median", quiet, 50)


FIGURES = [command, capability, scan, pdf, pdf_loading, edits, base64, memory, document, document_content, idle,
           sockets, uploads]
