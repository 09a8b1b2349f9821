"""Many clients at once, in waves. After each wave the host must be back where it was after a single client."""
import json
import random
import re
from concurrent.futures import ThreadPoolExecutor
from contextlib import suppress
from pathlib import Path

from harness.host import Host
from harness.images import PDF, TIFF, add, encoded, fetch, frames, listed, picture, pixels
from harness.rest import Api, ok, page_number
from harness.wine import wait_until
from sandbox import StrictPage, files_below

WAVES, SHORT_WAVES = 4, 2
STEPS = 10

# What pools and the heap may keep. A leak of one handle or thread for each client, or of a tenth of the pages, is more.
SLACK = {"handles": 24, "threads": 8, "MB": 48, "files": 0, "workers": 0}


class Client:
    def __init__(self, sandbox, page, name, seed):
        self.sandbox, self.page, self.name = sandbox, page, name
        self.random = random.Random(seed)
        page.activate().ok("IfShowFileDialog", False)
        add(page, self.new_picture())

    def new_picture(self):
        return picture(self.random.random(), (600, 400))

    def last(self):
        return self.page.ok("HowManyImagesInBuffer") - 1

    def scan(self):
        self.page.ok("AcquireImage", {"SelectSourceByIndex": 0, "IfShowUI": False, "EnableEvents": 7,
                                      "IfCloseSourceAfterAcquire": True})
        last = self.last()
        assert [page_number(fetch(self.page, last - back)) for back in (2, 1, 0)] == [1, 2, 3]

    def edit(self):
        """Without waiting in between, so that the client's queues run side by side."""
        commands = [("RotateRight", 0), ("Invert", 0), ("ConvertToBlob", PDF, "0"), ("GetImageByIndex", "0", 99, 99),
                    ("Mirror", 0), ("SaveSelectedImagesToBytes", TIFF, 0), ("GetSkewAngle", 0), ("SourceCount",)]
        for command in [self.page.post(*command) for command in self.random.sample(commands, 6)]:
            assert not (answer := self.page.answer(command)).error, answer.json

    def load(self):
        image = self.new_picture()
        (self.sandbox.files / f"{self.name}.png").write_bytes(encoded(image))
        self.page.ok("LoadImage", self.sandbox.path(f"{self.name}.png"), 1)
        assert pixels(fetch(self.page, self.last())) == pixels(image)

    def save(self):
        self.page.ok("SaveAllAsPDF", self.sandbox.path(f"{self.name}.pdf"))
        self.page.ok("SaveAllAsMultiPageTIFF", self.sandbox.path(f"{self.name}.tif"))
        assert pixels(*frames((self.sandbox.files / f"{self.name}.tif").read_bytes())) == pixels(*listed(self.page))

    def store(self):
        document = self.page.ok("CreateLocalStorage", "")
        self.page.ok("SaveToLocalStorage", json.dumps(document | {"indices": [0]}))
        self.page.ok("LoadFromLocalStorage", json.dumps(document))
        assert pixels(fetch(self.page, self.last())) == pixels(fetch(self.page, 0))
        self.page.ok("RemoveLocalStorage", json.dumps(document))

    def run_job(self):
        """Through a session of its own: threads cannot share one."""
        host = Host(self.sandbox.host.home)
        host.url = self.sandbox.host.url
        with host.http:
            job = Api(host).create_job(scannerFailureTimeout=0)
            assert job.remaining_pages() == [1, 2, 3]
            assert ok(job.get("/content")).content.startswith(b"%PDF")
            ok(job.delete(), 204)


def visit(sandbox, name, seed):
    with StrictPage(sandbox.host) as page:
        client = Client(sandbox, page, name, seed)
        steps = [client.scan, client.edit, client.load, client.save, client.store, client.run_job]
        steps += client.random.choices(steps, k=STEPS - len(steps))
        for step in client.random.sample(steps, STEPS):
            step()
        page.ok("dispose")
        return page.answered


def measure(sandbox):
    status = Path(f"/proc/{sandbox.host.process.pid}/status").read_text()
    kept = [file for file in files_below(sandbox.host.home) if file.parts[0] != "log"]
    return {"handles": sandbox.watcher.count_handles(), "threads": int(re.search(r"Threads:\s*(\d+)", status)[1]),
            "MB": int(re.search(r"RssAnon:\s*(\d+)", status)[1]) >> 10, "files": len(kept),
            "workers": len(sandbox.workers())}


def send_wave(sandbox, count):
    with ThreadPoolExecutor(count) as pool:
        visits = [pool.submit(visit, sandbox, number, sandbox.random.random()) for number in range(count)]
        sandbox.tally["commands answered"] += sum(visit.result() for visit in visits)
    wait_until(lambda: not sandbox.workers())


def await_level(sandbox, level, measure=measure, slack=SLACK):
    now = {}

    def is_back():
        now.update(measure(sandbox))
        return all(now[what] <= level[what] + slack[what] for what in level)

    with suppress(AssertionError):
        wait_until(is_back)
        return now
    raise AssertionError(f"from {level} to {now}")


def run(sandbox, count, waves=None):
    """With a number of waves, prints the levels after each, which tell a pool that has grown from a slow leak."""
    sandbox.host.script_scanner(resolution=75)
    sandbox.start()
    send_wave(sandbox, 1)
    level = measure(sandbox)
    if waves:
        print(f"crowd of 1: {level}", flush=True)
    del level["MB"]  # the heap keeps what a crowd has needed once, so that level is the first wave's
    for wave in range(1, 1 + (waves or (WAVES if count > 8 else SHORT_WAVES))):
        send_wave(sandbox, count)
        now = await_level(sandbox, level)
        level.setdefault("MB", now["MB"])
        if waves:
            print(f"crowd wave {wave}: {now}", flush=True)
    sandbox.tally["clients"] = count
    sandbox.tally.update({f"{what} (from {level[what]})": now[what] for what in level})
