"""Requests for images beyond 1 GiB, renderings that together would pass the image memory, readers that leave such
renderings unread, and commands sent the moment a worker has died."""
import os
import signal
import socket
import time
from concurrent.futures import ThreadPoolExecutor
from contextlib import suppress
from pathlib import Path

from harness.crowd import content_length, read_head
from harness.host import Host
from harness.images import add, picture
from harness.rest import Api
from harness.wine import PATIENCE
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
    told that the service is busy."""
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
        assert (response.status_code, response.json()["code"]) == (503, -2007), response.text[:500]
        assert response.headers["Retry-After"] == "10"
        return "refusals"

    sandbox.note_input(f"{count} renderings of {RENDERING}")
    with ThreadPoolExecutor(count) as pool:
        sandbox.tally.update(pool.map(render, range(count)))
    assert sandbox.tally["renderings"], "no rendering was made"
    peak = peak_memory(sandbox)
    sandbox.tally["MiB at the host's peak"] = peak >> 20
    assert peak <= image_memory() + HEADROOM, f"the host took {peak >> 20} MiB"


# A slow reader takes nothing of its answer for a while once its head has come; every third never takes it, and is
# dropped by the host once it has taken nothing for its bound (30 s). Each rendering holds all the image memory while it
# is made and unread, so they come one after another, and may wait for room for as long as all of them take.
ROOM_WAIT = 900
SLOW_RENDERING = f"/content?page=0&scaleFactor=9&type=image/bmp&timeout={ROOM_WAIT}"
SLOW_READ, NEVER_READ = 20, 40
SLOW_HEADROOM = 512 << 20


def take_body(connection, length):
    """What comes of it before the host closes the connection."""
    taken = 0
    with suppress(ConnectionResetError, BrokenPipeError):
        while taken < length and (chunk := connection.recv(min(length - taken, 1 << 20))):
            taken += len(chunk)
    return taken


def slow_readers(sandbox, count):
    """So many clients ask for a 940 MB BMP at once and leave it unread. The host's peak stays within the image memory
    and 512 MiB, each slow reader gets all of its answer, and each that never reads loses it."""
    sandbox.host.script_scanner(resolution=200, sheets=1)
    host = sandbox.start()
    job = Api(host).create_job()
    assert job.remaining_pages() == [1]

    def read_slowly(number):
        with socket.create_connection(("127.0.0.1", host.port), PATIENCE) as connection:
            connection.sendall(f"GET {job.prefix}{SLOW_RENDERING} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            connection.settimeout(ROOM_WAIT)  # the renderings before it may take long
            head = read_head(connection)
            connection.settimeout(PATIENCE)
            assert head.startswith(b"HTTP/1.1 200 "), head[:500]
            never = number % 3 == 2
            time.sleep(NEVER_READ if never else SLOW_READ)
            taken = take_body(connection, content_length(head))
        if never:
            assert taken < content_length(head), "an answer that was not taken in time was still sent"
            return "dropped"
        assert taken == content_length(head) > 900e6, (taken, head)
        return "slow readers served"

    sandbox.note_input(f"{count} slow readers of {SLOW_RENDERING}")
    with ThreadPoolExecutor(count) as pool:
        sandbox.tally.update(pool.map(read_slowly, range(count)))
    sandbox.tally["slow readers"] += count
    peak = peak_memory(sandbox)
    sandbox.tally["MiB at the host's peak"] = peak >> 20
    assert peak <= image_memory() + SLOW_HEADROOM, f"the host took {peak >> 20} MiB"


def kill_workers(sandbox):
    workers = sandbox.workers()
    for worker in workers:
        os.kill(worker, signal.SIGKILL)
    return len(workers)


def after_kills(sandbox, count):
    sandbox.host.script_scanner(resolution=75, sheets=1)
    # The source is closed after each scan: one that is open goes with its worker, and the next scan answers -2415.
    scan = {"IfShowUI": False, "EnableEvents": 0, "IfCloseSourceAfterAcquire": True}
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
