"""Workers that die between commands, where the next command starts a new one and is served there, in the middle
of a scan, where every page that was kept is announced in full, in the middle of a command, which is then not done
again, and in the middle of writing a file, of which nothing stays behind."""
import base64
import json
import os
import signal
import struct
import time
from contextlib import suppress
from pathlib import Path

import pytest
from websockets.exceptions import ConnectionClosed

from harness.images import NO_EVENTS, add, frames, multi_page_tiff, picture
from harness.page import Page
from harness.pdf import HandMadePdf, never_ending, text_pdf
from harness.openings import OpeningHold, Readers
from harness.rest import JOBS, Api, failure
from harness.wine import PATIENCE, processes_inheriting, run, wait_until, windows_path

MARK = "CORVANTIS_DEATHS_HOME"
ROUNDS = 4
TWAIN32, TWAIN64 = 16, 64
LARGE_PAGES, A4_POINTS, A4_AT_200_DPI = 8, (595, 842), (1653, 2339)
PIXELTYPE, XRESOLUTION, JPEGQUALITY = 257, 4376, 4435


@pytest.fixture
def marked_host(stopped_host):
    """A host whose workers can be told from other hosts' by what they inherit."""
    stopped_host.script_scanner(resolution=50, sheets=1)
    return stopped_host.start(env={**os.environ, MARK: str(stopped_host.home)})


def workers(host):
    return [process for process in processes_inheriting(MARK, host.home)
            if Path(f"/proc/{process}/cmdline").read_bytes().startswith(b"-scan")]


def has_ended(process):
    with suppress(FileNotFoundError):
        return Path(f"/proc/{process}/stat").read_text().rpartition(")")[2].split()[0] in "ZX"
    return True


def kill_workers(host):
    killed = workers(host)
    for process in killed:
        os.kill(process, signal.SIGKILL)
    return len(killed)


def test_a_command_sent_right_after_a_worker_died_is_served_by_a_new_one(marked_host, tmp_path):
    # The source is closed after each scan: one that is open goes with its worker (below).
    scan = {"IfShowUI": False, "EnableEvents": 0, "IfCloseSourceAfterAcquire": True}
    with Page(marked_host) as page:
        page.activate().ok("IfShowFileDialog", False)
        add(page, picture())
        for round in range(ROUNDS):
            page.ok("SaveAsPNG", windows_path(tmp_path / f"{round}.png"), 0)
            assert kill_workers(marked_host) >= 1
            answer = page.call("SaveAsPNG", windows_path(tmp_path / f"{round}-after.png"), 0)
            assert not answer.error, answer.json
            assert (tmp_path / f"{round}-after.png").exists()

        for round in range(ROUNDS):
            page.ok("AcquireImage", scan)
            assert kill_workers(marked_host) >= 1
            before = page.ok("HowManyImagesInBuffer")
            answer = page.call("AcquireImage", scan)
            assert not answer.error, answer.json
            assert page.ok("HowManyImagesInBuffer") == before + 1


def test_a_page_kept_from_a_worker_that_died_gets_all_of_its_events(marked_host):
    page_events = ["OnPreTransfer", "OnBitmapChanged", "OnPostTransfer", "OnPostTransferAsync"]
    with Page(marked_host) as page:
        page.activate()
        page.hold = {"OnPostTransfer"}
        scan = page.post("AcquireImage", {"IfShowUI": False})
        # The worker has handed the page over, and sends its OnPostTransferAsync only once this is answered.
        held = page.await_event("OnPostTransfer")
        assert kill_workers(marked_host) >= 1
        page.post("OnPostTransfer", held.result[0])
        assert page.answer(scan).error == -2415

        assert page.ok("HowManyImagesInBuffer") == 1
        seen = [event.event for event in page.events if event.event in [*page_events, "OnPostAllTransfers"]]
        assert seen == [*page_events, "OnPostAllTransfers"]
        change = json.loads(page.await_event("OnBitmapChanged").result[1])
        announced = json.loads(page.await_event("OnPostTransferAsync").result[1])
        assert announced["imageId"] == change["images"][0]["id"]


def test_a_video_whose_worker_died_stops_with_the_death(marked_host):
    with Page(marked_host) as page:
        page.activate().ok("PlayVideo", "play")
        page.await_event("OnFrameCaptured")
        assert kill_workers(marked_host) >= 1
        assert page.await_event("OnVideoStopped").result[1:] == [-2415, "Operation time out."]


def test_a_capture_whose_worker_died_before_it_was_done_adds_nothing(marked_host):
    """The camera has handed its still over and stopped before the transfer was done: the capture fails as a death, and
    its still is no page. The capture that waited behind it is served by a new worker."""
    script = marked_host.home / "virtual-camera.json"
    script.write_text(json.dumps({"holdAfterStill": True}))
    with Page(marked_host) as page:
        page.activate()
        captures = [page.post("CaptureImage", False) for _ in range(2)]
        wait_until(lambda: (marked_host.home / "virtual-camera.held").exists())
        script.unlink()
        assert kill_workers(marked_host) >= 1
        answers = [page.answer(capture) for capture in captures]
        assert [(answer.error, answer.result) for answer in answers] == [(-2415, [False]), (0, [True])]
        assert page.ok("HowManyImagesInBuffer") == 1
        assert [event.event for event in page.events].count("OnBitmapChanged") == 1


def test_a_worker_that_stops_answering_is_ended_and_what_waits_on_it_fails(marked_host):
    """A worker stopped in the middle of a video answers no heartbeat. Within the bound it is ended and each command
    that waited on it fails. A capture meanwhile takes the last whole frame or fails, and no other becomes a page."""
    silence_seconds = 2
    marked_host.configure(WorkerSilenceTimeout=silence_seconds)
    with Page(marked_host) as page:
        page.activate().ok("PlayVideo", "play")
        page.await_event("OnFrameCaptured")
        stopped = workers(marked_host)
        try:
            for process in stopped:
                os.kill(process, signal.SIGSTOP)
            began = time.monotonic()
            captures = [page.post("CaptureImage", False) for _ in range(2)]
            stop = page.post("PlayVideo", "stop")
            assert page.answer(stop).error == -2415
            # Far less than the default bound, however busy the machine.
            assert time.monotonic() - began < 15 * silence_seconds
            answers = [page.answer(capture) for capture in captures]
            wait_until(lambda: all(map(has_ended, stopped)))
        finally:
            for process in stopped:
                with suppress(ProcessLookupError):
                    os.kill(process, signal.SIGKILL)
        assert all(answer.error in (0, -2415) for answer in answers), [answer.json for answer in answers]
        taken = sum(answer.error == 0 for answer in answers)
        assert page.ok("HowManyImagesInBuffer") == taken

        assert page.ok("CaptureImage", False) is True  # a still, through a new worker
        assert page.ok("HowManyImagesInBuffer") == taken + 1


def test_a_load_whose_worker_died_while_it_handed_pages_over_keeps_whole_pages_and_fails(marked_host, tmp_path):
    """A4 pages at 200 dpi are too large for the pipe: the worker writes each into a section that the service made. The
    last page never ends, so that the worker dies with pages on their way."""
    made = HandMadePdf()
    for number in range(LARGE_PAGES):
        made.page(f"0 0 1 rg 0 0 {40 * number + 20} 842 re f", size=A4_POINTS)
    never_ending(made)
    pdf = made.write(tmp_path / "large.pdf")
    with Page(marked_host) as page:
        page.activate().ok("IfShowFileDialog", False)
        page.ok("SetPDFResolution", 200)
        load = page.post("LoadImage", windows_path(pdf), NO_EVENTS)
        page.await_event("OnBitmapChanged")
        assert kill_workers(marked_host) >= 1
        assert page.answer(load).error == -2415

        kept = page.ok("HowManyImagesInBuffer")
        assert 1 <= kept <= LARGE_PAGES
        assert [(page.ok("GetImageWidth", number), page.ok("GetImageHeight", number)) for number in range(kept)] == \
            [A4_AT_200_DPI] * kept
        assert len([event for event in page.events if event.event == "OnBitmapChanged"]) == kept
        page.ok("LoadImage", windows_path(text_pdf(tmp_path / "after.pdf", "after")), NO_EVENTS)
        assert page.ok("HowManyImagesInBuffer") == kept + 1


# A worker that has begun a command has sent its receipt for it: the next worker must not run it a second time.

def test_a_save_whose_worker_died_at_its_dialog_is_not_done_again(marked_host, tmp_path):
    target = tmp_path / "once.png"
    with Page(marked_host) as page:
        page.activate().ok("IfShowFileDialog", True)
        add(page, picture())
        save = page.post("SaveAsPNG", windows_path(target), 0)
        run("dialog-user.exe", marked_host.home, "--leave")
        assert kill_workers(marked_host) >= 1
        assert page.answer(save).error == -2415
        assert not target.exists()


def virtual_scanner(page, twain):
    listed = json.loads(page.ok("GetSources", twain, False, False))
    device, = (device for device in listed if base64.b64decode(device["name"]) == b"Virtual Scanner")
    return device


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
def test_a_scan_whose_driver_crashed_while_the_source_opened_is_not_opened_again(stopped_host, twain):
    stopped_host.script_scanner(resolution=50, trace=True, fault={"kind": "crash-on-open"})
    with Page(stopped_host.start()) as page:
        page.activate()
        device = virtual_scanner(page, twain)
        assert page.call("AcquireImage", {"IfShowUI": False, "Device": device}).error == -2415
        assert (stopped_host.home / "virtual-scanner.log").read_text().count("IDENTITY OPENDS") == 1



# What a worker was writing when it was killed is removed before its command answers.

def is_temporary(name):
    return name.startswith("~") and name.endswith(".tmp")


def temporaries(folder):
    return sorted(path.name for path in folder.iterdir() if is_temporary(path.name))


def killed_while_written(host, page, target, method, *parameters, folders=False):
    """Whether the worker was killed with its temporary file there and the target not yet, and the command answered
    its death. The worker is held in the opening of that file until it has been stopped, so that it always is. The
    target stands for the parameter that is None."""
    page.ok("FolderExists", windows_path(target.parent))  # the file worker is up, and can be stopped at once
    file_workers = workers(host)
    try:
        with OpeningHold(target.parent, lambda path: is_temporary(path.name), folders=folders) as hold:
            command = page.post(method, *(windows_path(target) if value is None else value for value in parameters))
            hold.wait()
            for process in file_workers:
                os.kill(process, signal.SIGSTOP)
            caught = temporaries(target.parent) != [] and not target.exists()
    finally:
        for process in file_workers:
            with suppress(ProcessLookupError):
                os.kill(process, signal.SIGKILL)
    return page.answer(command).error == -2415 and caught


@pytest.mark.parametrize("work", ["copy", "BMP", "TIFF", "split"])
def test_nothing_of_a_file_whose_worker_was_killed_while_it_wrote_it_stays_behind(marked_host, tmp_path, work):
    """The library makes the temporary file of a copy or a BMP file, the codec module that of a TIFF file and of each
    part of a split, which goes into a folder of the split's own, named as a temporary file, in the folder that the split
    is given."""
    folder = tmp_path / "out"
    folder.mkdir()
    source = tmp_path / "source.bin"
    with Page(marked_host) as page:
        page.activate().ok("IfShowFileDialog", False)
        if work == "copy":
            source.write_bytes(os.urandom(1 << 20))
            method, parameters = "KVTCopyFile", [windows_path(source), None]
        elif work == "split":
            source = tmp_path / "source.tif"
            source.write_bytes(multi_page_tiff(picture(0), picture(1)))
            method, parameters = "SplitTiff", [windows_path(source), 1, windows_path(folder)]
        else:
            add(page, picture())
            method, parameters = ("SaveAsBMP", [None, 0]) if work == "BMP" else ("SaveAllAsMultiPageTIFF", [None])
        target = folder / ("source_1.tif" if work == "split" else f"killed.{work.lower()}")
        assert killed_while_written(marked_host, page, target, method, *parameters, folders=work == "split")
        assert temporaries(folder) == [] and not target.exists()


def test_nothing_of_a_file_whose_worker_was_ended_for_its_silence_while_it_wrote_it_stays_behind(marked_host, tmp_path):
    """The worker is stopped with its temporary file there, and ended by the host: what it left is settled before its
    command hears of the end, as after a death."""
    marked_host.configure(WorkerSilenceTimeout=2)
    folder = tmp_path / "out"
    folder.mkdir()
    target = folder / "stopped.bmp"
    with Page(marked_host) as page:
        page.activate().ok("IfShowFileDialog", False)
        add(page, picture())
        page.ok("FolderExists", windows_path(folder))  # the file worker is up, and can be stopped at once
        stopped = workers(marked_host)
        try:
            with OpeningHold(folder, lambda path: is_temporary(path.name)) as hold:
                command = page.post("SaveAsBMP", windows_path(target), 0)
                hold.wait()
                for process in stopped:
                    os.kill(process, signal.SIGSTOP)
            assert temporaries(folder) != []
            assert page.answer(command).error == -2415
            left = temporaries(folder)
        finally:
            for process in stopped:
                with suppress(ProcessLookupError):
                    os.kill(process, signal.SIGKILL)
    assert left == [] and not target.exists()


def killed_while_appending(host, page, book, with_host=False):
    """Has the page append a page to the book and kills its file worker, and the host before it where asked, once the
    file has grown: the page grows the file in place, and then links its directory to the last one before it, which it
    reads first. The worker is held in that read and killed there. Gives the append's command."""
    page.ok("FolderExists", windows_path(book.parent))  # the file worker is up, and can be stopped at once
    file_workers, size = workers(host), book.stat().st_size
    try:
        grown = lambda path: path == book and path.stat().st_size > size
        with OpeningHold(book.parent, grown, reading=True) as hold:
            command = page.post("SaveAsTIFF", windows_path(book), 0)
            hold.wait()
            for process in file_workers:
                os.kill(process, signal.SIGSTOP)
            if with_host:
                host.process.kill()
                host.process.communicate()
    finally:
        for process in file_workers:
            with suppress(ProcessLookupError):
                os.kill(process, signal.SIGKILL)
    return command


def appending_page(host):
    page = Page(host)
    page.activate().ok("IfShowFileDialog", False)
    page.ok("IfTiffMultiPage", True)
    add(page, picture(2, size=(3000, 3000)))
    return page


def killed_with_the_host_while_appending(host, book):
    page = appending_page(host)
    killed_while_appending(host, page, book, with_host=True)
    with suppress(ConnectionClosed):
        page.close()


def restarted(host):
    host.process = None
    return host.start(env={**os.environ, MARK: str(host.home)})


def test_a_tiff_whose_worker_was_killed_while_it_appended_a_page_is_as_it_was(marked_host, tmp_path):
    """Put back by a program of the worker's user, which the host starts for it: the host does no file work in a folder
    that a worker named."""
    book = tmp_path / "book.tif"
    book.write_bytes(multi_page_tiff(picture(0), picture(1)))
    original = book.read_bytes()
    with appending_page(marked_host) as page:
        with Readers(tmp_path) as readers:
            command = killed_while_appending(marked_host, page, book)
            assert page.answer(command).error == -2415
        # The worker killed in its read has no command line left by then.
        programs = {command_line.split(b"\0")[0] for _, command_line in readers.seen if command_line}
        assert programs == {b"-scan", b"-settle"}
        assert book.read_bytes() == original
        assert temporaries(tmp_path) == []
        assert page.ok("SaveAsTIFF", windows_path(book), 0) is True
        assert len(frames(book.read_bytes())) == 3


def test_a_tiff_whose_host_was_killed_while_it_appended_a_page_is_put_back_when_next_opened(marked_host, tmp_path):
    """The worker ends with the host, and nobody is left to settle its log but whoever next opens the file."""
    book = tmp_path / "book.tif"
    book.write_bytes(multi_page_tiff(picture(0), picture(1)))
    original = book.read_bytes()
    killed_with_the_host_while_appending(marked_host, book)
    assert len(temporaries(tmp_path)) == 1 and book.stat().st_size > len(original)

    with Page(restarted(marked_host)) as page:
        page.activate()
        page.ok("LoadImage", windows_path(book), NO_EVENTS)
        assert page.ok("HowManyImagesInBuffer") == 2
    assert book.read_bytes() == original
    assert temporaries(tmp_path) == []


def test_logs_that_are_stale_or_of_another_file_change_nothing_when_a_worker_of_their_id_dies(marked_host, tmp_path):
    """The log that a killed host left beside a file that was appended to since, copied under every small process id,
    and logs of the old kind for each of them that name another file of the folder. A worker that dies while it appends
    to a third file has one of those ids, and puts back only its own file; the next opening of the first file removes
    the stale copies, and changes nothing."""
    book, other, keep = tmp_path / "book.tif", tmp_path / "other.tif", tmp_path / "keep.bin"
    book.write_bytes(multi_page_tiff(picture(0), picture(1)))
    killed_with_the_host_while_appending(marked_host, book)
    [log] = temporaries(tmp_path)
    stale = (tmp_path / log).read_bytes()
    (tmp_path / log).unlink()
    with book.open("ab") as appending:
        appending.write(b"appended since")
    appended = book.read_bytes()
    keep.write_bytes(os.urandom(102_400))
    kept = keep.read_bytes()
    other.write_bytes(multi_page_tiff(picture(3)))
    others = other.read_bytes()
    ids = range(4, 0x2000, 4)
    for process in ids:
        (tmp_path / f"~{process:x}-stale.tmp").write_bytes(stale)
        (tmp_path / f"~{process:x}-old.tmp").write_bytes(b"~UNDO-1\n" + struct.pack("<QI", 10, 8) + b"keep.bin")

    with appending_page(restarted(marked_host)) as page:
        assert page.answer(killed_while_appending(marked_host, page, other)).error == -2415
        assert (book.read_bytes(), keep.read_bytes(), other.read_bytes()) == (appended, kept, others)
        assert len(temporaries(tmp_path)) == 2 * len(ids) - 2  # the dead worker's id was among them

        page.ok("LoadImage", windows_path(book), NO_EVENTS)
        assert page.ok("HowManyImagesInBuffer") == 1 + 2
    assert (book.read_bytes(), keep.read_bytes()) == (appended, kept)
    assert not any(name.endswith("-stale.tmp") for name in temporaries(tmp_path))


# The source that a dead worker had open goes with everything set on it: the rest of the scan is not made on a source
# that a new worker opened with the driver's defaults. A scan that chooses its source, by its device or by its index,
# starts afresh.
SET_UP_SCANS = [
    ("AcquireImage", PIXELTYPE, lambda device: {"IfShowUI": False, "Device": device, "PixelType": 1, "Resolution": 150}),
    *(("AcquireImage", capability, lambda device: {"IfShowUI": False, "SelectSourceByIndex": 0, "PixelType": 1,
                                                   "Resolution": 150}) for capability in [PIXELTYPE, XRESOLUTION]),
    ("StartScan", PIXELTYPE, lambda device: {"device": json.dumps(device), "ui": {"bShowUI": False},
                                             "settings": {"pixelType": 1, "resolution": 150}}),
    ("StartScan", JPEGQUALITY, lambda device: {"device": json.dumps(device), "ui": {"bShowUI": False},
                                               "settings": {"pixelType": 1, "resolution": 150},
                                               "fileXfer": {"jpegQuality": 50}}),
]


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
@pytest.mark.parametrize("command, capability, request_of", SET_UP_SCANS,
                         ids=["AcquireImage", "AcquireImage by index, PixelType", "AcquireImage by index, XResolution",
                              "StartScan settings", "StartScan passed-over step"])
def test_a_scan_whose_worker_died_while_it_was_set_up_fails_and_the_next_has_its_settings(stopped_host, twain, command,
                                                                                          capability, request_of):
    trace = stopped_host.home / "virtual-scanner.log"
    stopped_host.script_scanner(sheets=1, trace=True, fault={"kind": "crash-on-set", "capability": capability})
    with Page(stopped_host.start()) as page:
        page.activate()
        request = request_of(virtual_scanner(page, twain))
        assert page.call(command, request).error == -2415
        assert page.ok("HowManyImagesInBuffer") == 0
        assert trace.read_text().count("IDENTITY OPENDS") == 1
        assert f"CAPABILITY SET 0x{capability:04X}" in trace.read_text()

        stopped_host.script_scanner(sheets=1)
        page.ok(command, request)
        assert page.ok("HowManyImagesInBuffer") == 1
        assert (page.ok("GetImageBitDepth", 0), page.ok("GetImageXResolution", 0)) == (8, 150)


def test_what_relies_on_the_source_of_a_killed_worker_fails_and_what_does_not_is_handed_over(marked_host):
    with Page(marked_host) as page:
        page.activate().ok("IfShowUI", False)
        page.ok("OpenSource")
        page.ok("PixelType", 1)
        assert kill_workers(marked_host) >= 1
        for command, *parameters in [("Resolution", 150), ("PixelType",), ("EnableSource",)]:
            assert page.call(command, *parameters).error == -2415, command
        assert page.ok("HowManyImagesInBuffer") == 0
        assert page.ok("SourceCount") == 1

        page.ok("OpenSource")
        page.ok("EnableSource")
        assert page.ok("HowManyImagesInBuffer") == 1


def test_the_pages_own_opening_right_after_a_death_goes_to_a_new_worker(marked_host):
    """Sent at once, before the service may have read the end of the pipe: the dead worker never received it."""
    with Page(marked_host) as page:
        page.activate().ok("IfShowUI", False)
        for round in range(ROUNDS):
            page.ok("OpenSource")
            assert kill_workers(marked_host) >= 1
            answer = page.call("OpenSource")
            assert not answer.error, (round, answer.json)
            page.ok("EnableSource")
            assert page.ok("HowManyImagesInBuffer") == round + 1


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
def test_a_listing_cut_short_by_the_workers_death_is_no_missing_source(stopped_host, twain):
    stopped_host.script_scanner(resolution=50)
    with Page(stopped_host.start()) as page:
        page.activate()
        device = virtual_scanner(page, twain)
        named = {TWAIN32: "Virtual Scanner", TWAIN64: "Twain64-Virtual Scanner"}[twain]
        stopped_host.script_scanner(resolution=50, fault={"kind": "crash-on-list"})
        for request in [{"device": json.dumps(device), "settings": {"resolution": 100}}, {"scanner": named}]:
            answer = page.call("StartScan", {"ui": {"bShowUI": False}, **request})
            assert answer.error == -2415, request
        answer = page.call("GetSources", twain, False, False)
        assert answer.error == -2415


# What a page set up is never replaced by the driver's defaults: once the scan worker that had its source open has
# died between commands, nothing opens or chooses a source in the page's stead until the page does so itself.
XFERCOUNT = 1
PAGE_SETUP = {"exception": "fail", "capabilities": [{"capability": XFERCOUNT, "curValue": 2},
                                                    {"capability": XRESOLUTION, "curValue": 100}]}
ON_THE_LOST_SOURCE = [
    ("AcquireImage", {"IfShowUI": False}),
    ("AcquireImage", {"IfShowUI": False, "IfCloseSourceAfterAcquire": True}),
    ("EnableSource",),
    ("EnableSourceUI",),
    ("GetCapabilities",),
    ("SetCapabilities", PAGE_SETUP),
    ("Resolution",),
    ("XferCount", 3),
    ("TransferMode", 1),
    ("SetFileXferInfo", "C:\\page<>.bmp", 2),
    ("SetImageLayout", 0, 0, 1, 1),
    ("ResetImageLayout",),
    ("GetCustomDSDataEx",),
    ("AcquireImage", {"IfShowUI": False}),
]


def scan_ends(page):
    return [message.event for message in page.events].count("OnPostAllTransfers")


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
def test_nothing_opens_the_source_of_a_worker_that_died_between_commands_until_the_page_does(stopped_host, twain):
    trace = stopped_host.home / "virtual-scanner.log"
    host = stopped_host.start()
    with Page(host) as page:
        page.activate()
        page.ok("SelectSourceEx", virtual_scanner(page, twain))
        host.script_scanner(trace=True)
        page.ok("OpenSource")
        assert int(page.call("SetCapabilities", PAGE_SETUP).error) == 0
        scan_workers = list(host.scan_workers())
        assert len(scan_workers) == 1
        os.kill(scan_workers[0], signal.SIGKILL)
        # Sent at once: whether the service has already read the end of the pipe or learns of the death from this.
        for command in ON_THE_LOST_SOURCE:
            ends = scan_ends(page)
            assert int(page.call(*command).error) == -2415, command  # SetCapabilities answers it as a text
            assert page.ok("DataSourceStatus") == 0
            if command[0] == "AcquireImage":  # refused, it ends all the same, for a page that waits for its end
                assert scan_ends(page) == ends + 1, command
        assert trace.read_text().count("IDENTITY OPENDS") == 1
        assert page.ok("HowManyImagesInBuffer") == 0

        page.ok("OpenSource")
        assert int(page.call("SetCapabilities", PAGE_SETUP).error) == 0
        page.ok("AcquireImage", {"IfShowUI": False})
        assert page.ok("HowManyImagesInBuffer") == 2
        assert page.ok("GetImageXResolution", 0) == 100

        # The page hears of the death without a command that reaches the worker.
        os.kill(*host.scan_workers(), signal.SIGKILL)
        wait_until(lambda: page.ok("DataSourceStatus") == 0)
        assert page.call("AcquireImage", {"IfShowUI": False}).error == -2415
        assert trace.read_text().count("IDENTITY OPENDS") == 2


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
def test_a_job_whose_scan_worker_died_while_it_was_created_is_answered_as_a_death(stopped_host, twain):
    host = stopped_host.start()
    with Page(host) as page:
        page.activate()
        device = json.dumps(virtual_scanner(page, twain))
    api = Api(host)
    caps = {"caps": {"capabilities": [{"capability": PIXELTYPE, "curValue": 1}]}}
    # Each step at which the worker may die: listing, opening, the job's capabilities, and the scan's own settings and
    # its start, where a job that runs at once is answered.
    steps = [("crash-on-list", caps), ("crash-on-open", caps), ("crash-on-set", caps),
             ("crash-on-set", {"config": {"PixelType": 1}}), ("crash-on-enable", {})]
    for fault, body in steps:
        host.script_scanner(fault={"kind": fault, "capability": PIXELTYPE})
        assert failure(api.post(JOBS, json={"device": device, **body})) == (504, -2415), (fault, body)
    host.script_scanner(sheets=1)
    job = api.create_job(device=device, **caps)
    assert len(job.remaining_pages()) == 1


# Each program, and the command that starts it: the page's handshake its scan worker, and its first file work its file
# worker.
@pytest.mark.parametrize("program, command", [("ZARUZ2.exe", "ActiveUI"), ("corvantis-worker.exe", "FolderExists")])
def test_a_host_killed_while_it_starts_a_worker_leaves_no_worker_behind(host, program, command):
    """A new program's first thread runs only once its maker lets it go, as the start returns: a host killed before
    that would leave the program suspended for ever. The host is killed as the program opens its own file, its second
    opening after the host's own."""
    openings = 0

    def own(path):
        nonlocal openings
        openings += path.name == program
        return path.name == program and openings == 2

    page = Page(host)
    if command != "ActiveUI":
        page.activate()
    try:
        with OpeningHold(host.home, own) as hold:
            page.post(command, "" if command == "ActiveUI" else "C:\\")
            hold.wait()
            host.process.kill()
            host.process.wait()
        # A worker that had started before waits for its silence bound, as it does for a host that dies at any time.
        wait_until(lambda: not host.processes([program], this_start=True))
    finally:
        for process in host.processes(this_start=True):
            with suppress(ProcessLookupError):
                os.kill(process, signal.SIGKILL)
        host.process.stdout.close()
        host.process = None
        with suppress(ConnectionClosed, OSError):
            page.close()
