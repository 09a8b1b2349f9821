"""The host and the workers, killed at random moments. Nothing that has been acknowledged may be lost."""
import json
import threading
import time
from contextlib import suppress
from itertools import count as counting

from websockets.exceptions import WebSocketException

from harness.images import add, frames, listed, multi_page_tiff, picture, pixels
from harness.rest import page_number
from harness.wine import wait_until
from sandbox import StrictPage

PAGE_SIZE = (400, 300)
MOST_PAGES = 6
SHEETS = 8
SAVE_SECONDS = 0.02  # about the longest that a save takes
ELF_32_BIT = 1  # the class byte of an ELF header


def change_list(random, page, images, seed):
    """Adds, edits, moves or removes one image, of the page and of `images`."""
    index = random.randrange(len(images)) if images else None
    roll = random.random() if images else 0
    if roll < 0.5 and len(images) < MOST_PAGES:
        images += add(page, picture(seed, PAGE_SIZE))
    elif roll < 0.7:
        page.ok("RotateRight", index)
        images[index] = images[index].rotate(-90, expand=True)
    elif roll < 0.8 and index > 0:
        page.ok("SwitchImage", 0, index)
        images[0], images[index] = images[index], images[0]
    else:
        page.ok("RemoveImage", index)
        del images[index]


def write_until_killed(sandbox, page, document, images):
    """Gives the pages of the last save that was answered, and those of the save under way."""
    def kill():
        sandbox.host.process.kill()
        sandbox.host.process.communicate()
        page.hang_up()  # Wine's server does not always close the sockets of a process that was killed

    random = sandbox.random
    saved = saving = list(images)
    fatal_save = random.randrange(3)
    killer = threading.Timer(random.uniform(0, SAVE_SECONDS), kill)
    with suppress(WebSocketException):
        for number in counting():
            change_list(random, page, images, random.random())
            saving = list(images)
            options = document | {"indices": list(range(len(images))), "maxThreads": random.choice([0, 3])}
            command = page.post("SaveToLocalStorage", json.dumps(options))
            if number == fatal_save:
                killer.start()
            assert not page.answer(command).error
            saved = saving
            sandbox.tally["saves acknowledged"] += 1
    killer.join()
    sandbox.kill(sandbox.processes())
    sandbox.tally["kills during a save"] += saved is not saving
    return saved, saving


def kill_hosts(sandbox, count):
    """A save makes one change, so afterwards the document is as it was last acknowledged, or as it was to become."""
    document, saved, saving = None, [], []
    for kill in range(count + 1):
        with StrictPage(sandbox.start(watched=False)) as page:
            page.activate()
            document = document or page.ok("CreateLocalStorage", '{"password": "secret"}') | {"password": "secret"}
            page.ok("LoadFromLocalStorage", json.dumps(document))
            images = listed(page)
            assert pixels(*images) in (pixels(*saved), pixels(*saving)), "the document has lost or changed a page"
            sandbox.tally["pages checked"] += len(images)
            if kill < count:
                saved, saving = write_until_killed(sandbox, page, document, images)
                sandbox.tally["kills"] += 1


def announced(page):
    changes = [json.loads(event.result[1]) for event in page.events if event.event == "OnBitmapChanged"]
    return sum(len(change["images"]) for change in changes if change["type"] == 1)


class Scan:
    """On the source as the worker for 32-bit drivers sees it; `Scan64` has the worker for 64-bit ones killed."""
    device_type = 16

    def __init__(self, _, page):
        (device,) = json.loads(page.ok("GetSources", self.device_type, False, False))
        self.command = ("AcquireImage", {"Device": device, "IfShowUI": False, "EnableEvents": 7,
                                         "IfCloseSourceAfterAcquire": True})

    def check(self, page, succeeded):
        numbers = [page_number(image) for image in listed(page)]
        assert numbers == list(range(1, 1 + (SHEETS if succeeded else len(numbers)))), numbers
        raised = [event.event for event in page.events]
        # Every page in the list is announced in full, whenever the worker died.
        assert len(numbers) == announced(page) == raised.count("OnPostTransferAsync") >= raised.count("OnPostTransfer")


class Scan64(Scan):
    device_type = 64


class Load:
    def __init__(self, sandbox, _):
        self.images = [picture(seed, PAGE_SIZE) for seed in range(SHEETS)]
        (sandbox.files / "in.tif").write_bytes(multi_page_tiff(*self.images))
        self.command = ("LoadImage", sandbox.path("in.tif"), 1)

    def check(self, page, succeeded):
        assert pixels(*listed(page)) == pixels(*self.images[:SHEETS if succeeded else announced(page)])


class Save:
    def __init__(self, sandbox, page):
        self.images = add(page, *(picture(seed, PAGE_SIZE) for seed in range(SHEETS)))
        self.file = sandbox.files / "out.tif"
        self.command = ("SaveAllAsMultiPageTIFF", sandbox.path("out.tif"))

    def check(self, page, succeeded):
        """The file of an earlier save has the same pages, and a save that is cut short must leave it whole."""
        assert pixels(*listed(page)) == pixels(*self.images)
        if succeeded or self.file.exists():
            assert pixels(*frames(self.file.read_bytes())) == pixels(*self.images)


def runs_32_bit(process_id):
    """Whether the process's loader is a 32-bit ELF program, as Wine's is for a 32-bit Windows program."""
    with suppress(OSError), open(f"/proc/{process_id}/exe", "rb") as loader:
        return loader.read(5)[4] == ELF_32_BIT
    return False


def perform(sandbox, page, kind, kill_after=None):
    """Gives the seconds that the work took, and whether a worker was killed meanwhile."""
    page.ok("RemoveAllImages")
    work = kind(sandbox, page)
    page.events.clear()
    killed = []

    def kill():
        killed.extend(sandbox.workers())
        sandbox.tally["32-bit workers killed"] += sum(map(runs_32_bit, killed))
        sandbox.kill(killed)

    killer = threading.Timer(kill_after, kill)
    if kill_after is not None:
        killer.start()
    started = time.monotonic()
    answer = page.call(*work.command)
    seconds = time.monotonic() - started
    if kill_after is not None:
        killer.join()
        wait_until(lambda: not set(killed) & set(sandbox.workers()))
    assert killed or not answer.error, answer.json
    work.check(page, not answer.error)
    sandbox.tally["operations cut short"] += bool(answer.error)
    return seconds, bool(killed)


def kill_workers(sandbox, count):
    sandbox.host.script_scanner(resolution=75, sheets=SHEETS)
    with StrictPage(sandbox.start(watched=False)) as page:
        page.activate().ok("IfShowFileDialog", False)
        for number in range(count):
            kind = [Scan, Load, Scan64, Save][number % 4]
            seconds, _ = perform(sandbox, page, kind)
            if sandbox.random.random() < 0.2:
                page.ok("CloseWorkerProcess")  # so that the kill may meet a worker as it starts
            while not perform(sandbox, page, kind, sandbox.random.uniform(0, seconds))[1]:
                pass
            sandbox.tally["kills"] += 1
            perform(sandbox, page, kind)
