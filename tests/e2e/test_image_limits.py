"""No request makes an image beyond 1 GiB: it is refused as an invalid value before anything is allocated, and a file
that holds one as an image too large."""
import base64
import json
from contextlib import ExitStack
from pathlib import Path

import pytest
from PIL import Image

from harness.images import BMP, NO_EVENTS, add, encoded, huge_png, load, picture
from harness.page import Page
from harness.pdf import text_pdf
from harness.rest import Api, failure
from harness.wine import wait_until, windows_path
from test_host import is_established_at_the_host

# 16,384 pixels of 24 bits make rows of 49,152 bytes, of which 21,845 fit into 1 GiB beside the header.
WIDTH, HEIGHT = 16384, 21846
# A line that, turned by 45 degrees, needs a frame of 28,285 pixels a side.
LINE = picture(size=(40000, 2))
# What the heap may grow by for the small pictures here; any of the refused images would take 1 GiB.
SLACK = 128 << 20


def peak_memory(host):
    status = Path(f"/proc/{host.process.pid}/status").read_text()
    return int(status.split("VmHWM:")[1].split()[0]) * 1024


def refusal(page, method, *parameters):
    answer = page.call(method, *parameters).json
    return answer.get("exception", 0), answer.get("description"), answer["result"]


def test_each_way_of_asking_for_too_large_an_image_is_refused_before_it_is_made(host, page, api, tmp_path):
    small, line, one_bit = 0, 1, 2
    add(page, picture(size=(256, 128)), LINE, Image.new("1", (WIDTH, HEIGHT), 1))
    pdf = windows_path(text_pdf(tmp_path / "text.pdf", "one"))
    job = api.create_job()
    job.remaining_pages()
    process = Api(host, "/api/process/")
    before = peak_memory(host)

    refused = (-1034, "Invalid value.", [False])
    for method, *parameters in [
        ("ChangeImageSize", small, WIDTH, HEIGHT, 1),
        ("ChangeImageSize", small, 2**31 - 1, 2**31 - 1, 5),
        ("SetDPI", small, 96 * WIDTH // 256, 16385, True, 1),  # 16,384 by 21,847 pixels
        ("Rotate", line, 45, False),
        ("RotateEx", line, 45, False, 2),
        ("ChangeBitDepth", one_bit, 24, False),
        ("SetImageWidth", small, 2796203),  # rows of 8,388,612 bytes, 128 of them
    ]:
        assert refusal(page, method, *parameters) == refused, method
    assert page.ok("HowManyImagesInBuffer") == 3
    assert (page.ok("GetImageWidth", small), page.ok("GetImageHeight", small)) == (256, 128)

    # The page is 200 by 100 points: 26,806 by 13,403 pixels at 9,650 dpi.
    page.ok("SetPDFResolution", 9650)
    assert refusal(page, "LoadImage", pdf, NO_EVENTS) == (-1034, "Invalid value.", [-1])
    assert page.ok("HowManyImagesInBuffer") == 3

    for query in [f"page=0&width={WIDTH}&height={HEIGHT}", f"page=0&width={WIDTH * 4}", "page=0&scaleFactor=1e12",
                  "page=0&width=2000000000"]:
        assert failure(job.get("/content?" + query)) == (400, -1034), query
    settings = {"rotation": 45, "keepSize": False}
    answer = process.post("rotate", data={"settings": json.dumps(settings)}, files={"file": ("a.png", encoded(LINE))})
    assert failure(answer) == (400, -1034)

    assert peak_memory(host) - before < SLACK


def test_an_image_file_too_large_for_memory_is_refused_as_too_large_on_every_road(host, page, tmp_path):
    png = huge_png()
    (tmp_path / "huge.png").write_bytes(png)
    too_large = (-1112, "The image is too large.")
    for method, *parameters in [("LoadImage", windows_path(tmp_path / "huge.png"), NO_EVENTS),
                                ("LoadImageFromBase64Binary", base64.b64encode(png).decode(), 3, NO_EVENTS)]:
        assert refusal(page, method, *parameters)[:2] == too_large, method
    assert page.ok("HowManyImagesInBuffer") == 0

    answer = Api(host, "/api/process/").post("rotate", data={"settings": json.dumps({"rotation": 90})},
                                             files={"file": ("huge.png", png)})
    assert failure(answer)[1] == -1112


# Of each answer: how large it is, and how many such sizes a client may hold while it sends one answer and makes one.
@pytest.mark.parametrize("method, answer_bytes, held", [
    ("ConvertToBlob", 3000 * 3000 * 3, 4),  # the BMP of each, 27 MB
    # That BMP in Base64, 36 MB of text, which is made beside the BMP and the Base64 that it holds.
    ("ConvertToBase64", 3000 * 3000 * 4, 6),
])
def test_answers_that_a_page_leaves_unread_hold_its_share_of_the_image_memory_until_they_are_dropped(
        stopped_host, method, answer_bytes, held):
    """Pages that ask for file after file of a large image on sockets that they never read: each command waits with its
    answer, its data or its text, until that is written or dropped with its connection, and the host keeps no copy of
    it."""
    host = stopped_host.start("--stall-timeout", "2")
    answers = 12
    with ExitStack() as pages:
        readers = [pages.enter_context(Page(host)).activate() for _ in range(3)]
        silent = [pages.enter_context(Page(host, client_id=reader.id)) for reader in readers]
        for reader in readers:
            load(reader, encoded(Image.new("RGB", (3000, 3000), (200, 10, 10))))
        before = peak_memory(host)
        for page in silent:
            for _ in range(answers):
                page.post(method, BMP, "0")
        wait_until(lambda: not any(is_established_at_the_host(host, page.local_port) for page in silent))
        # Behind what the others asked for, in the queues of their clients.
        assert [reader.ok("HowManyImagesInBuffer") for reader in readers] == [1, 1, 1]
        # Each of a client's two queues holds the answer that it sends, or makes one: far less than what was asked for.
        assert peak_memory(host) - before < held * len(readers) * answer_bytes
