"""Requests for images beyond 1 GiB, renderings that together would pass the image memory, and commands sent the
moment a worker has died."""
import os
import signal
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from harness.host import Host
from harness.images import add, picture
from harness.rest import Api
from sandbox import StrictPage

# What the heap may grow by while the refusals come; any of the images asked for would take more than 1 GiB.
SLACK = 128 << 20
LIMIT = 1 << 30


def peak_memory(sandbox):
    status = Path(f"/proc/{sandbox.host.process.pid}/status").read_text()
    return int(status.split("VmHWM:")[1].split()[0]) * 1024


def just_over(random, bytes_per_pixel=3):
    """Sides of a picture whose rows of 24 bits together pass the limit by at most one row."""
    width = random.randrange(1, 1 << 15)
    stride = (width * bytes_per_pixel + 3) // 4 * 4
    return width, LIMIT // stride + 1


def oversized(sandbox, count):
    with StrictPage(sandbox.start()) as page:
        page.activate()
        add(page, picture(size=(256, 128)), picture(size=(40000, 2)))
        before = peak_memory(sandbox)
        for _ in range(count):
            width, height = just_over(sandbox.random)
            method, *parameters = sandbox.random.choice([
                ("ChangeImageSize", 0, width, height, sandbox.random.choice([1, 2, 3, 5])),
                ("SetDPI", 0, 96 * width // 256 + 1, 96 * height // 128 + 1, True, 1),
                ("RotateEx", 1, sandbox.random.uniform(20, 70), False, 2),
            ])
            sandbox.note_input(f"{method} {parameters}")
            answer = page.call(method, *parameters)
            assert answer.error == -1034, (method, parameters, answer.json)
            sandbox.tally["refusals"] += 1
        assert page.ok("HowManyImagesInBuffer") == 2
        assert peak_memory(sandbox) - before < SLACK, "the host took the memory of a refused image"


# A 200 dpi A4 page nine times its size in each direction takes 940 MB; the host's peak may pass the image memory
# by what the host itself and the files on their way out take.
RENDERING = {"page": 0, "scaleFactor": 9, "type": "image/jpeg"}
HEADROOM = 256 << 20


def image_memory():
    """All that the renderings of every request may hold together: 2 GiB, or half the machine's memory."""
    machine = int(Path("/proc/meminfo").read_text().split("MemTotal:")[1].split()[0]) * 1024
    return min(2 << 30, machine // 2)


def renderings(sandbox, count):
    """So many such renderings at once, each through a session of its own. One that finds no room in time is
    refused as an image that is too large is."""
    sandbox.host.script_scanner(resolution=200, sheets=1)
    host = sandbox.start()
    job = Api(host).create_job()
    assert job.remaining_pages() == [1]

    def render(_):
        client = Host(host.home)
        client.url = host.url
        with client.http:
            response = Api(client, job.prefix).get("/content", params=RENDERING)
        if response.ok:
            assert response.content.startswith(b"\xff\xd8"), response.content[:16]
            return "renderings"
        assert response.json()["code"] == -1034, response.text[:500]
        return "refusals"

    sandbox.note_input(f"{count} renderings of {RENDERING}")
    with ThreadPoolExecutor(count) as pool:
        sandbox.tally.update(pool.map(render, range(count)))
    assert sandbox.tally["renderings"], "no rendering was made"
    peak = peak_memory(sandbox)
    sandbox.tally["MiB at the host's peak"] = peak >> 20
    assert peak <= image_memory() + HEADROOM, f"the host took {peak >> 20} MiB"


def kill_workers(sandbox):
    workers = sandbox.workers()
    for worker in workers:
        os.kill(worker, signal.SIGKILL)
    return len(workers)


def after_kills(sandbox, count):
    sandbox.host.script_scanner(resolution=75, sheets=1)
    scan = {"IfShowUI": False, "IfCloseSourceAfterAcquire": True}
    with StrictPage(sandbox.start(watched=False)) as page:
        page.activate().ok("IfShowFileDialog", False)
        add(page, picture())
        for number in range(count):
            command = [("SaveAsPNG", sandbox.path(f"{number}.png"), 0), ("AcquireImage", scan)][number % 2]
            page.ok(*command)
            assert kill_workers(sandbox)
            sandbox.note_input(f"right after a kill: {command}")
            answer = page.call(*command)
            assert not answer.error, (command, answer.json)
            sandbox.tally["kills"] += 1
