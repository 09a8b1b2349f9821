"""A page and the virtual scanner: choosing it, setting it up and scanning."""
import base64
import itertools
import json
import ntpath
import os
import shutil
import signal
import uuid
from contextlib import ExitStack

import pytest
from PIL import Image

from harness.images import decoded
from harness.page import SCRIPT_VERSION, Page
from harness.rest import JOBS, Api, failure, ok, page_number, picture_of
from harness.wine import X64, X86, machine, wait_until, windows_path

SCANNER = "Virtual Scanner"
TWAIN32, TWAIN64 = 16, 64
WORKER_OF = {TWAIN32: ("ZARUZ2.exe", X86), TWAIN64: ("ZARUZ2x64.exe", X64)}
PIXELTYPE, AUTHOR, BRIGHTNESS, FRAMES, XRESOLUTION, JPEGQUALITY = 257, 0x1000, 4353, 4372, 4376, 4435
DUPLEXENABLED = 4115
CLIENTS_PER_ORIGIN = 32
BUSY = -2007
TWFF_BMP = 2
BMP_BIT_COUNT = 28  # the offset of the bit count in a BMP file
BITS_OF_MODE = {"1": 1, "L": 8, "P": 8, "RGB": 24}
ONE_VALUE, ENUMERATION, RANGE = 5, 4, 6
TRANSFER_EVENTS = ("OnPreAllTransfers", "OnPreTransfer", "OnPostTransfer", "OnPostTransferAsync", "OnTransferError",
                   "OnTransferCancelled", "OnPostAllTransfers")
PAGE_EVENTS = ["OnPreTransfer", "OnPostTransfer", "OnPostTransferAsync"]


@pytest.fixture
def host(stopped_host):
    stopped_host.script_scanner(resolution=50)
    return stopped_host.start()


def devices(page, types=TWAIN64):
    listed = json.loads(page.ok("GetSources", types, False, False))
    return {base64.b64decode(device["name"]).decode(): device for device in listed}


def scan_worker(host):
    """The one scan worker that runs: its process id, its program and the processor that the program is built for. One
    that has been told to make way for another may still be closing."""
    wait_until(lambda: len(host.scan_workers()) == 1)
    ((process, program),) = host.scan_workers().items()
    return process, program.name, machine(program)


def scan_of(page, twain, **options):
    return {"IfShowUI": False, "Device": devices(page, twain)[SCANNER], **options}


def transfer_events(page, *more):
    return [message.event for message in page.events if message.event in (*TRANSFER_EVENTS, *more)]


def ended_once(page):
    """The scan's end came last, and only once."""
    seen = transfer_events(page)
    return seen[-1] == "OnPostAllTransfers" and seen.count("OnPostAllTransfers") == 1


def outcome(answer):
    return answer.result[0], answer.error


def run(page, command, parameter=None):
    return page.call("runCommand", {"command": command, "parameter": parameter})


def image(page, index):
    size = {"right": page.ok("GetImageWidth", index), "bottom": page.ok("GetImageHeight", index)}
    answer = run(page, "getImage", {"index": index, "left": 0, "top": 0, "imageType": 3, **size})
    return decoded(answer.payload)


def page_numbers(page, dpi=50):
    return [page_number(image(page, index), dpi) for index in range(page.ok("HowManyImagesInBuffer"))]


def test_a_source_is_chosen_by_device_by_index_or_in_the_dialog(host, page):
    shutil.copy(host.home / f"{SCANNER}.ds", host.home / "Zweiter Scanner ü.ds")
    second = "Zweiter Scanner ü"
    listed = devices(page)
    assert list(listed) == [SCANNER, second]
    assert page.ok("SourceCount") == 2

    def opened():
        assert page.ok("OpenSource") and page.ok("DataSourceStatus") == 1
        name = page.ok("CurrentSourceName")
        assert page.ok("CloseSource") and page.ok("DataSourceStatus") == 0
        return name

    assert page.ok("SelectSourceEx", json.dumps(listed[second]))
    assert json.loads(page.await_event("OnCurrentDeviceSelected").result[1]) == listed[second]
    assert opened() == second

    assert page.ok("SelectSourceByIndex", 0, "any") == SCANNER
    assert opened() == SCANNER
    assert page.ok("GetDefaultSourceName") == '{"ProductName":"VmlydHVhbCBTY2FubmVy", "type":64}'
    assert page.call("SelectSourceByIndex", 7, "any").error

    host.script_scanner(userSelects=second)
    assert page.ok("SelectSource", TWAIN64) == second
    assert opened() == second

    page.ok("OpenSource")
    page.ok("CloseWorkerProcess")
    assert opened() == second

    assert outcome(page.call("SelectSourceEx", {**listed[SCANNER], "name": "bm9uZQ=="})) == (False, -1003)
    assert outcome(page.call("SelectSourceEx", {"name": "bm9uZQ=="})) == (False, -2113)


def test_each_type_lists_its_sources_and_scans_in_the_worker_of_its_bitness(host, page):
    listed = json.loads(page.ok("GetSources", TWAIN32 | TWAIN64, False, False))
    assert [(device["deviceType"], base64.b64decode(device["name"]).decode()) for device in listed] == [
        (TWAIN32, SCANNER), (TWAIN64, SCANNER)]
    assert listed[0]["deviceInfo"] == listed[1]["deviceInfo"]

    # The same source under the other type is another driver, also while the first holds it open.
    for device in [*listed, listed[0]]:
        assert page.ok("AcquireImage", {"IfShowUI": False, "Device": device})
        assert page.ok("DataSourceStatus") == 1
        assert scan_worker(host)[1] == WORKER_OF[device["deviceType"]][0]
    assert page_numbers(page) == [1, 2, 3] * 3


def test_without_a_worker_for_32_bit_drivers_their_type_lists_nothing_and_scans_nothing(stopped_host):
    (stopped_host.home / "ZARUZ2.exe").unlink()
    host = stopped_host.start()
    api = Api(host)
    with Page(host) as page:
        page.activate()
        listed = json.loads(page.ok("GetSources", TWAIN32 | TWAIN64, False, False))
        assert [device["deviceType"] for device in listed] == [TWAIN64]
        assert page.ok("GetSources", TWAIN32, False, False) == "[]"
        assert outcome(page.call("GetSources", TWAIN32, False, True)) == ("[]", -1030)
        assert [scanner["type"] for scanner in ok(api.get("/api/device/scanners")).json()] == [TWAIN64]

        stranded = {**listed[0], "deviceType": TWAIN32}
        assert outcome(page.call("AcquireImage", {"IfShowUI": False, "Device": stranded})) == (False, -1030)
        assert page.call("AcquireImage", {"IfShowUI": False, "Device": stranded}).json["description"] == (
            "Can not open Source Manager. TWAINDSM.dll is missing or is in use by another application.")
        assert failure(api.post(JOBS, json={"device": json.dumps(stranded)})) == (400, -1030)
        assert page.ok("HowManyImagesInBuffer") == 0
        # The 64-bit workers that the listings started have been told to exit, and may still be closing.
        wait_until(lambda: host.scan_workers() == {})

        assert page.ok("AcquireImage", {"IfShowUI": False, "Device": listed[0]})
        assert page.ok("HowManyImagesInBuffer") == 3


def test_no_command_reaches_a_scanner_that_the_settings_forbid(stopped_host):
    stopped_host.configure(EnableScannerAccess="FALSE")
    stopped_host.script_scanner(trace=True)
    device = {"deviceType": TWAIN64, "name": base64.b64encode(SCANNER.encode()).decode()}
    with Page(stopped_host.start()) as page:
        page.activate()
        for command in [("GetSources", 0, False, False), ("SelectSourceEx", device), ("SelectSourceByIndex", 0),
                        ("OpenSource",), ("AcquireImage", {}), ("StartScan",), ("StartScan", {}), ("EnableSourceUI",)]:
            assert page.call(*command).error == -2133, command
        for command in [("GetCapabilities",), ("GetCustomDSDataEx",), ("SetImageLayout", 0, 0, 1, 1),
                        ("SetCapabilities", {"capabilities": [{"capability": PIXELTYPE, "curValue": 1}]}, device)]:
            assert int(page.call(*command).error), command
    trace = stopped_host.home / "virtual-scanner.log"
    assert not trace.exists() or "OPENDS" not in trace.read_text()


def test_properties_reach_the_source(page):
    unread = {"PixelType": 0, "Resolution": 0.0, "IfFeederLoaded": False, "XferCount": 1, "MagType": 1}
    for name, value in unread.items():
        assert outcome(page.call(name)) == (value, -1031), name

    page.ok("OpenSource")
    settings = {"PixelType": 1, "Resolution": 75.0, "Brightness": -20.0, "Contrast": 30.0, "XferCount": 2,
                "TransferMode": 2, "PixelFlavor": 1, "Unit": 1, "IfDuplexEnabled": True, "IfAutoBright": True,
                "IfAutoDiscardBlankpages": True, "IfAutomaticDeskew": True, "IfShowIndicator": False,
                "IfShowUI": False, "JPEGQuality": 55, "IfTiffMultiPage": True}
    for name, value in settings.items():
        assert page.ok(name) != value, name
        answer = page.ok(name, str(value), "ignored")
        assert (answer, type(answer)) == (1, type(value)), name
        assert page.ok(name) == value, name

    for name, text in [("PixelType", "colour"), ("PixelType", "2abc"), ("Resolution", "75x"), ("XferCount", "0x10")]:
        before = page.ok(name)
        assert outcome(page.call(name, text)) == (1, -2201) and page.ok(name) == before, (name, text)
    assert page.ok("XferCount", -1) == 1 and page.ok("XferCount") == -1
    assert page.ok("TIFFCompressionType", -1) == 1 and page.ok("TIFFCompressionType") == -1
    for quality in [-75, -1, 0, 101, 1000, "101", 65535]:
        assert outcome(page.call("JPEGQuality", quality)) == (1, -1010) and page.ok("JPEGQuality") == 55, quality
    for quality in [1, 100]:
        assert page.ok("JPEGQuality", quality) == 1 and page.ok("JPEGQuality") == quality
    assert outcome(page.call("Resolution", 5000)) == (1.0, -1010)
    assert page.ok("IfFeederLoaded", False) is True


def test_a_window_handle_of_the_scanner_ui_is_a_whole_decimal_number(page):
    stop_watching = {"sequence": 1, "type": 4, "x": 0, "y": 0, "wnds": ""}
    for window, answer in [("", (True, 0)), ("12", (True, 0)), (" 12 ", (True, 0)), ("12abc", (False, -2201)),
                           ("-1", (False, -2201)), ("0x1A", (False, -2201)), ("1" * 20, (False, -2201))]:
        assert outcome(page.call("SendEventToScannerUI", {**stop_watching, "wnd": window})) == answer, window


def test_the_types_of_a_listing_are_a_whole_number_in_decimal_else_in_hexadecimal(api):
    for text, listed in [("64", [TWAIN64]), (" 64 ", [TWAIN64]), ("80", [TWAIN32, TWAIN64]), ("0x40", [TWAIN64]),
                         ("4a", [TWAIN64]), ("10", [])]:
        assert sorted(scanner["type"] for scanner in ok(api.get(f"/api/device/scanners?type={text}")).json()) == listed
    for text in ["100px", "64.0", "6 4", "0x", "", "x40"]:
        assert failure(api.get(f"/api/device/scanners?type={text}")) == (400, -2113), text


def test_capabilities_step_by_step(page):
    assert outcome(page.call("Capability", PIXELTYPE)) == (1, -1031)
    page.ok("OpenSource")

    def get(capability):
        page.ok("Capability", capability)
        page.ok("CapGet")
        return page.ok("CapType")

    assert get(PIXELTYPE) == ENUMERATION
    assert [page.ok("GetCapItems", index) for index in range(page.ok("CapNumItems"))] == [0, 1, 2, 3]
    assert outcome(page.call("GetCapItems", 4)) == (0, -1033)
    page.ok("CapCurrentIndex", 1)
    assert page.ok("CapSet") and page.ok("PixelType") == 1

    assert get(XRESOLUTION) == RANGE
    assert [page.ok(f"Cap{name}Value") for name in ("Min", "Max", "Current", "Default")] == [25, 1200, 50, 50]

    assert get(AUTHOR) == ONE_VALUE
    page.ok("CapValueString", "Zoë")
    page.ok("CapSet")
    page.ok("CapValueString", "")
    assert get(AUTHOR) and page.ok("CapValueString") == "Zoë"
    assert page.ok("CapReset") and get(AUTHOR) and page.ok("CapValueString") == ""

    get(FRAMES)
    assert page.ok("CapSetFrame", 0, 1, 2, 3.5, 4) and page.ok("CapSet") and get(FRAMES)
    assert [page.ok(f"CapGetFrame{side}", 7) for side in ("Left", "Top", "Right", "Bottom")] == [1, 2, 3.5, 4]

    assert outcome(page.call("CapType", 2)) == (1, -1034)
    assert outcome(page.call("SetCapItems", 1000, 2.0)) == (0.0, -1033)
    assert outcome(page.call("SetCapItemsString", 0, "abc")) == ("abc", -1033)


def test_capabilities_as_json(host, page):
    host.script_scanner(unsupported=[BRIGHTNESS])
    entries = [{"capability": BRIGHTNESS, "curValue": 5}, {"capability": XRESOLUTION, "curValue": 120}]

    stopped = page.call("SetCapabilities", {"capabilities": entries}, devices(page)[SCANNER])
    assert stopped.json["exception"] == "-1013" and page.ok("Resolution") == 200

    ignored = page.call("SetCapabilities", {"exception": "ignore", "capabilities": entries})
    assert (ignored.json["exception"], ignored.json["description"]) == ("0", "")
    assert [entry["errorCode"] for entry in ignored.result["capabilities"]] == [-1013, 0]

    brightness, resolution = json.loads(page.ok("GetCapabilities", [BRIGHTNESS, str(XRESOLUTION)]))["response"]
    assert resolution["curValue"] == 120
    assert brightness == {"capability": {"value": BRIGHTNESS, "label": "ICAP_BRIGHTNESS"}}
    assert len(json.loads(page.ok("GetCapabilities"))["response"]) > 30

    assert page.call("SetCapabilities", {"capabilities": []}).result == {"errorCode": 0, "errorString": ""}
    assert page.call("SetCapabilities", {"exception": "retry", "capabilities": entries}).json["exception"] == "-1034"


def test_acquire_image_applies_its_options_and_raises_its_events_in_order(page):
    # By name the bit depth would be set first, and a colour source would refuse it.
    options = {"BitDepth": 8, "PixelType": 1, "Resolution": 60, "IfShowUI": False, "SetImageLayout": [0, 0, 4, 2]}
    assert page.ok("AcquireImage", options) is True

    assert transfer_events(page) == ["OnPreAllTransfers", *PAGE_EVENTS * 3, "OnPostAllTransfers"]
    assert page.await_event("OnPostAllTransfers").result == ["0", 0, "Successful."]
    assert page_numbers(page, dpi=60) == [1, 2, 3]
    assert (image(page, 0).size, page.ok("GetImageBitDepth", 0)) == ((240, 120), 8)


def test_enable_events_chooses_the_events_and_admits_the_options_that_go_with_it(page):
    options = {"IfShowUI": False, "XferCount": 1, "IfCloseSourceAfterAcquire": True}
    page.ok("AcquireImage", options)
    assert page.ok("DataSourceStatus") != 0

    page.events.clear()
    page.ok("AcquireImage", {**options, "EnableEvents": 1})
    assert transfer_events(page) == ["OnPreAllTransfers", "OnPostTransferAsync", "OnPostAllTransfers"]
    assert page.ok("DataSourceStatus") == 0
    assert [page.ok(name) for name in ("ImageBitsPerPixel", "ImageXResolution", "ImageLength")] == [24, 50, 585]


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
def test_a_jam_keeps_the_earlier_pages(host, page, twain):
    host.script_scanner(resolution=50, fault={"page": 3, "kind": "jam"})
    assert outcome(page.call("AcquireImage", scan_of(page, twain))) == (False, -1020)

    assert page.await_event("OnTransferError").result[1] == -1020
    assert page_numbers(page) == [1, 2]
    assert scan_worker(host)[1:] == WORKER_OF[twain]


# A page in colour at 200 dpi crosses from the worker to the service in a section of memory, one at 50 dpi through the
# pipe.
ROADS = pytest.mark.parametrize("dpi", [50, 200], ids=["pipe", "section"])

UNWRITABLE_SECOND_PAGE = "page<>.bmp"  # beside a folder that bears the name of the second page


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
@pytest.mark.parametrize("command, script, options, code, events", [
    ("AcquireImage", {}, {}, 0, ["OnPreAllTransfers", *PAGE_EVENTS * 3]),
    ("AcquireImage", {"fault": {"page": 2, "kind": "jam"}}, {}, -1020,
     ["OnPreAllTransfers", *PAGE_EVENTS, "OnPreTransfer", "OnTransferError"]),
    ("AcquireImage", {"fault": {"page": 2, "kind": "cancel"}}, {}, -1001,
     ["OnPreAllTransfers", *PAGE_EVENTS, "OnPreTransfer", "OnTransferCancelled"]),
    ("AcquireImage", {"fault": {"page": 2, "kind": "crash"}}, {}, -2415,
     ["OnPreAllTransfers", *PAGE_EVENTS, "OnPreTransfer"]),
    ("AcquireImage", {}, {"TransferMode": 1, "SetFileXferInfo": UNWRITABLE_SECOND_PAGE}, -1022,
     ["OnPreAllTransfers", *PAGE_EVENTS, "OnPreTransfer", "OnTransferError"]),
    ("AcquireImage", {"dialog": "close"}, {"IfShowUI": True}, -1032, ["OnSourceUIClose"]),
    ("AcquireImage", {"dialog": "scan-and-close"}, {"IfShowUI": True, "IfDisableSourceAfterAcquire": False}, -1032,
     ["OnPreAllTransfers", *PAGE_EVENTS * 3, "OnSourceUIClose"]),
    ("StartScan", {"fault": {"page": 2, "kind": "jam"}}, {}, -1020, ["OnPostTransferAsync", "OnTransferError"]),
    ("StartScan", {"dialog": "close"}, {"ui": {"bShowUI": True}}, -1032, ["OnSourceUIClose"]),
], ids=["good", "jam", "cancel", "crash", "unwritable file", "dialog closed", "dialog closed after the pages",
        "StartScan jam", "StartScan dialog closed"])
@ROADS
def test_a_scan_ends_once_after_everything_else_however_it_ends(host, page, tmp_path, twain, command, script, options,
                                                                 code, events, dpi):
    host.script_scanner(resolution=dpi, **script)
    device = devices(page, twain)[SCANNER]
    if options.get("SetFileXferInfo") == UNWRITABLE_SECOND_PAGE:
        (tmp_path / "page2.bmp").mkdir()
        options = {**options, "SetFileXferInfo": [windows_path(tmp_path / UNWRITABLE_SECOND_PAGE), TWFF_BMP]}
    if command == "AcquireImage":
        answer = page.call(command, {"IfShowUI": False, "Device": device, **options})
    else:
        answer = page.call(command, {"device": json.dumps(device), "ui": {"bShowUI": False}, **options})
    page.ok("HowManyImagesInBuffer")  # whatever the scan still raised has come by now

    assert (answer.error, transfer_events(page, "OnSourceUIClose")) == (code, [*events, "OnPostAllTransfers"])


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
@pytest.mark.parametrize("death", ["the driver crashes", "the worker is killed"])
@ROADS
def test_a_worker_that_dies_in_mid_scan_costs_no_page_and_not_the_next_scan(host, page, twain, death, dpi):
    scan = scan_of(page, twain)
    if death == "the driver crashes":
        host.script_scanner(resolution=dpi, fault={"page": 2, "kind": "crash"})
        answer = page.call("AcquireImage", scan)
    else:
        host.script_scanner(resolution=dpi, fault={"page": 2, "kind": "hold"})
        command = page.post("AcquireImage", scan)
        page.await_event("OnPostTransferAsync")
        worker, *program = scan_worker(host)
        assert tuple(program) == WORKER_OF[twain]
        os.kill(worker, signal.SIGKILL)
        answer = page.answer(command)
    assert outcome(answer) == (False, -2415)
    assert ended_once(page)

    host.script_scanner(resolution=dpi)
    page.ok("AcquireImage", scan)
    assert page_numbers(page, dpi) == [1, 1, 2, 3]
    assert scan_worker(host)[1:] == WORKER_OF[twain]


def test_a_listing_that_hangs_is_ended_by_the_setting_and_the_next_listing_has_a_new_worker(host, page, api):
    host.configure(SourceListTimeout=1)
    host.script_scanner(resolution=50, fault={"page": 1, "kind": "hang-on-list"})
    assert failure(api.get("/api/device/scanners")) == (504, -2415)
    assert page.call("GetSources", TWAIN64, False, False).error == -2415
    assert failure(api.post(JOBS, json={"scannerFailureTimeout": 0})) == (504, -2415)
    wait_until(lambda: not host.scan_workers())

    host.script_scanner(resolution=50)
    assert SCANNER in devices(page)
    assert SCANNER in [entry["name"] for entry in ok(api.get("/api/device/scanners")).json()]


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
def test_a_worker_ends_when_its_page_leaves(host, twain):
    with Page(host) as page:
        page.activate().ok("AcquireImage", scan_of(page, twain))
        worker, *program = scan_worker(host)
        assert tuple(program) == WORKER_OF[twain]
        page.ok("dispose")
    wait_until(lambda: worker not in host.scan_workers())


def test_a_32_bit_driver_hands_over_pages_of_every_kind_by_every_transfer(host, page, tmp_path):
    """Through a page and through a REST job. The page's source is closed after each scan, for the job's client."""
    api = Api(host)
    device = devices(page, TWAIN32)[SCANNER]
    for (mode, transfer), (pixel_type, bits) in itertools.product(enumerate(["native", "file", "memory"]),
                                                                  [(0, 1), (1, 8), (2, 24)]):
        case = f"{transfer} transfer of {bits}-bit pages"
        config = {"IfShowUI": False, "TransferMode": mode, "PixelType": pixel_type, "XferCount": 1}
        if transfer == "file":
            config["SetFileXferInfo"] = [windows_path(tmp_path / f"{pixel_type}-<>.bmp"), TWFF_BMP]
        page.ok("AcquireImage", {**config, "Device": device, "IfCloseSourceAfterAcquire": True})
        told = json.loads(page.await_event("OnPostTransferAsync").result[1])
        if transfer == "file":  # the page is told where the file is, and reads it itself
            written = tmp_path / ntpath.basename(told["path"])
            scanned = written.read_bytes()[BMP_BIT_COUNT], page_number(Image.open(written), 50)
        else:
            last = page.ok("HowManyImagesInBuffer") - 1
            scanned = page.ok("GetImageBitDepth", last), page_number(image(page, last), 50)
        assert scanned == (bits, 1), case
        assert {(program.name, machine(program)) for program in host.scan_workers().values()} == {
            WORKER_OF[TWAIN32]}, case

        job = api.create_job(device=json.dumps(device), config=config)
        handed_out = job.next_page()
        assert (BITS_OF_MODE[handed_out.mode], page_number(handed_out, 50)) == (bits, 1), case
        ok(job.delete(), 204)


def test_compressed_strips_become_the_same_page_through_the_worker_of_either_bitness(host, page):
    """Each worker decodes what its driver compressed, and the service takes the DIB."""
    compression, twcp_jpeg = 256, 6
    scanned = {}
    for twain, driver_type in [(TWAIN64, 5), (TWAIN32, 0)]:
        assert page.ok("SelectSourceByIndex", 0, driver_type, 0) and page.ok("OpenSource")
        page.ok("TransferMode", 2)
        for command, value in [("Capability", compression), ("CapType", ONE_VALUE), ("CapValue", twcp_jpeg)]:
            page.ok(command, value)
        assert page.ok("CapSet")
        page.ok("AcquireImage", {"IfShowUI": False, "XferCount": 1, "IfCloseSourceAfterAcquire": True})
        page.await_event("OnPostTransferAsync")
        scanned[twain] = image(page, page.ok("HowManyImagesInBuffer") - 1)
        assert page_number(scanned[twain], 50) == 1, twain
        assert WORKER_OF[twain] in {(program.name, machine(program)) for program in host.scan_workers().values()}
    assert scanned[TWAIN32].tobytes() == scanned[TWAIN64].tobytes()


def test_a_second_scan_that_is_refused_leaves_the_first_running(page):
    page.hold = {"OnPostTransfer"}
    scan = page.post("AcquireImage", {"IfShowUI": False})
    first_page = page.await_event("OnPostTransfer")
    assert outcome(run(page, "EnableSource")) == (False, -2007)

    page.hold = set()
    page.post("OnPostTransfer", first_page.result[0])
    assert outcome(page.answer(scan)) == (True, 0)
    assert page_numbers(page) == [1, 2, 3]


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
@pytest.mark.parametrize("end", ["CancelAllPendingTransfers", "CloseSource"])
@ROADS
def test_a_scan_is_cancelled_while_it_runs_and_the_next_scans(host, page, twain, end, dpi):
    host.script_scanner(resolution=dpi, sheets=9)
    page.hold = {"OnPostTransfer"}
    scan = page.post("AcquireImage", scan_of(page, twain))
    first_page = page.await_event("OnPostTransfer")
    assert outcome(page.call("StartScan")) == (False, -2007)
    worker, *program = scan_worker(host)
    assert tuple(program) == WORKER_OF[twain]

    page.ok(end)
    page.hold = set()
    page.post("OnPostTransfer", first_page.result[0])
    assert outcome(page.answer(scan)) == (False, -1032)
    assert ended_once(page)
    assert page_numbers(page, dpi) == [1]

    # The worker that the page's own end let go is no death: the page's source is still its own to scan with.
    wait_until(lambda: worker not in host.scan_workers())
    host.script_scanner(resolution=dpi, sheets=1)
    page.ok("AcquireImage", {"IfShowUI": False})
    assert page_numbers(page, dpi) == [1, 1]
    assert transfer_events(page).count("OnPostAllTransfers") == 2


# A source is chosen, and a driver type switched, by commands of another queue than the scans, and a switch replaces
# the scan worker: they wait for no scan, and so one that is under way refuses them as busy.
@pytest.mark.parametrize("switch", [("SelectSourceByIndex", 0, 0, -1), ("ImageCaptureDriverType", 0),
                                    ("SelectSourceByIndex", 0)],
                         ids=["SelectSourceByIndex of a driver", "ImageCaptureDriverType", "SelectSourceByIndex"])
def test_a_new_clients_scan_that_is_being_set_up_refuses_another_choice_of_source(host, switch):
    trace = host.home / "virtual-scanner.log"
    host.script_scanner(resolution=50, sheets=1, trace=True, fault={"kind": "hold-on-set", "capability": PIXELTYPE})
    with Page(host) as page:
        page.activate().ok("dispose")  # one client, which is going away, and then another on the same socket
        page.id = str(uuid.uuid4())
        page.activate()
        scan = page.post("AcquireImage", scan_of(page, TWAIN64, PixelType=1))
        wait_until(lambda: trace.exists() and f"CAPABILITY SET 0x{PIXELTYPE:04X}" in trace.read_text())
        switched = page.call(*switch)
        (host.home / "virtual-scanner.release").touch()
        assert outcome(page.answer(scan)) == (True, 0)
        assert switched.error == BUSY
        assert (page_numbers(page), page.ok("GetImageBitDepth", 0)) == ([1], 8)  # on the source that it set up
        assert scan_worker(host)[1:] == WORKER_OF[TWAIN64]


def test_a_scan_that_goes_round_the_queue_does_not_disturb_the_one_that_runs(page):
    page.hold = {"OnPostTransfer"}
    scan = page.post("AcquireImage", {"IfShowUI": False})
    first_page = page.await_event("OnPostTransfer")
    for command in ("StartScan", "AcquireImage"):
        assert outcome(run(page, command, {"EnableEvents": 0, "IfCloseSourceAfterAcquire": True})) == (False, -2007)

    page.hold = set()
    page.post("OnPostTransfer", first_page.result[0])
    assert outcome(page.answer(scan)) == (True, 0)
    assert transfer_events(page) == ["OnPreAllTransfers", *PAGE_EVENTS * 3, "OnPostAllTransfers"]


@pytest.mark.parametrize("option", [
    {"AcquireImage": {"IfShowUI": False}},
    {"EnableSource": []},
    {"StartScan": {"ui": {"bShowUI": False}}},
    {"runCommand": {"command": "AcquireImage", "parameter": {"IfShowUI": False}}},
], ids=["AcquireImage", "EnableSource", "StartScan", "runCommand"])
def test_a_scan_among_the_options_of_a_scan_is_refused_and_nothing_of_it_runs(host, page, option):
    host.script_scanner(resolution=50, sheets=1)
    assert outcome(page.call("AcquireImage", {"IfShowUI": False, "XferCount": 1, **option})) == (True, 0)
    assert transfer_events(page) == ["OnPreAllTransfers", *PAGE_EVENTS, "OnPostAllTransfers"]
    assert page.ok("HowManyImagesInBuffer") == 1


@pytest.mark.parametrize("script, parameters, code", [
    ({}, [], 0),
    ({"sheets": 0}, [{"IfShowUI": False, "CheckFeederLoaded": True}], -1029),
    ({"fault": {"kind": "offline"}}, [{"IfShowUI": False}], -1023),
])
def test_a_scan_that_does_not_start_still_ends(host, page, script, parameters, code):
    host.script_scanner(**script)
    assert outcome(page.call("AcquireImage", *parameters)) == (False, code)
    assert transfer_events(page) == ["OnPostAllTransfers"]


def test_start_scan_applies_its_settings_and_closes_the_source(page):
    answer = page.call("StartScan", {
        "scanner": f"twain64-{SCANNER}", "exception": "fail", "bfuncScanStatus": True, "ui": {"bShowUI": False},
        "settings": {"resolution": 40, "pixelType": 0},
        "moreSettings": {"nXferCount": 2, "brightness": -5, "layout": {"left": 0, "top": 0, "right": 4, "bottom": 3}}})
    assert (answer.result, answer.error) == ([True, "Successful", "Corvantis 19.4"], 0)

    report = json.loads(page.await_event("OnPreAllTransfersAsync").result[1])
    assert report == {"event": "beforeAcquire", "result": {"bError": False, "errors": []}}
    assert transfer_events(page) == ["OnPostTransferAsync", "OnPostTransferAsync", "OnPostAllTransfers"]
    assert (image(page, 1).size, page.ok("GetImageBitDepth", 1)) == ((160, 120), 1)
    assert page.ok("DataSourceStatus") == 0


def test_start_scan_reports_each_setting_that_the_source_refused(host, page):
    host.script_scanner(resolution=50, pixelTypes=[0, 1, 2], resolutions=[50, 100, 200], duplex=False)
    refused = {"pixelType": 3, "resolution": 123, "bDuplex": True}
    for settings, expected in [(refused, [XRESOLUTION, XRESOLUTION + 1, PIXELTYPE, DUPLEXENABLED]),
                               ({"resolution": 5000}, [XRESOLUTION, XRESOLUTION + 1])]:
        page.ok("StartScan", {"bfuncScanStatus": True, "ui": {"bShowUI": False}, "settings": settings})
        report = json.loads(page.await_event("OnPreAllTransfersAsync").result[1])["result"]
        entries = [json.loads(error["actualValue"]) for error in report["errors"]]
        assert report["bError"] is True
        assert {error["name"] for error in report["errors"]} == {"setCapabilities"}
        assert [entry["capability"] for entry in entries] == expected, settings
        assert [error["errorCode"] for error in report["errors"]] == [entry["errorCode"] for entry in entries] \
            == [-1010] * len(expected)
        page.await_event("OnPostAllTransfers")
        assert page_numbers(page) == [1, 2, 3]
        page.ok("RemoveAllImages")


def test_start_scan_sends_no_setting_that_is_no_number_or_switch(host, page):
    host.script_scanner(resolution=50, trace=True)
    trace = host.home / "virtual-scanner.log"
    settings = {"pixelType": "colour", "resolution": " 100 ", "bDuplex": "yes"}
    page.ok("StartScan", {"bfuncScanStatus": True, "ui": {"bShowUI": False}, "settings": settings})
    report = json.loads(page.await_event("OnPreAllTransfersAsync").result[1])["result"]
    refused = [(error["name"], error["errorCode"], json.loads(error["actualValue"])) for error in report["errors"]]
    assert [(name, code, entry["capability"], entry["curValue"]) for name, code, entry in refused] == [
        ("setCapabilities", -1034, PIXELTYPE, "colour"), ("setCapabilities", -1034, DUPLEXENABLED, "yes")]
    page.await_event("OnPostAllTransfers")
    assert page_numbers(page, dpi=100) == [1, 2, 3]
    sent = trace.read_text()
    assert f"CAPABILITY SET 0x{XRESOLUTION:04X}" in sent
    assert f"CAPABILITY SET 0x{PIXELTYPE:04X}" not in sent and f"CAPABILITY SET 0x{DUPLEXENABLED:04X}" not in sent

    answer = page.call("StartScan", {"exception": "fail", "settings": {"resolution": 100, "pixelType": "2abc"}})
    assert (answer.error, answer.json.get("description")) == (-1034, "Invalid value.")
    assert trace.read_text() == sent


def test_start_scan_scans_no_other_scanner_than_the_one_that_it_names(page):
    assert outcome(page.call("StartScan", {"scanner": "Unheard of", "exception": "ignore"})) == (False, -1023)
    assert transfer_events(page) == []


def test_a_profile_replaces_the_settings(page):
    page.ok("OpenSource")
    page.ok("PixelType", 1)
    page.ok("XferCount", 1)
    profile = page.ok("GetCustomDSDataEx")

    page.ok("StartScan", {"profile": profile, "settings": {"pixelType": 0}, "ui": {"bShowUI": False},
                          "bDisableSourceAfterAcquire": False})
    assert (page.ok("HowManyImagesInBuffer"), page.ok("GetImageBitDepth", 0)) == (1, 8)
    assert page.ok("DataSourceStatus") != 0


def test_a_profile_is_kept_in_a_file(page, tmp_path):
    path = windows_path(tmp_path / "grey.profile")
    page.ok("OpenSource")
    page.ok("PixelType", 1)
    assert page.ok("GetCustomDSData", path)
    page.ok("PixelType", 0)
    assert page.ok("SetCustomDSData", path) and page.ok("PixelType") == 1
    assert page.call("SetCustomDSData", path + ".none").error


def test_start_scan_writes_files_and_reports_the_steps_that_it_passed_over(page, tmp_path):
    page.ok("StartScan", {
        "bfuncScanStatus": True, "transferMode": 1, "moreSettings": {"nXferCount": 1}, "ui": {"bShowUI": False},
        "fileXfer": {"fileName": windows_path(tmp_path / "sheet.bmp"), "fileFormat": 2, "jpegQuality": 500,
                     "compressionType": 9}})
    errors = json.loads(page.await_event("OnPreAllTransfersAsync").result[1])["result"]["errors"]
    assert [(error["name"], error["errorCode"]) for error in errors] == [("jpegQuality", -1010),
                                                                         ("compressionType", -1010)]
    assert [error["actualValue"] for error in errors] == ["85.000000", "EnumKVT_CompressionType.TWCP_NONE"]
    assert decoded((tmp_path / "sheet.bmp").read_bytes()).size == (413, 585)


def test_start_scan_sets_nothing_in_place_of_a_value_of_the_wrong_type(page):
    page.ok("OpenSource")
    page.ok("Capability", JPEGQUALITY)
    page.ok("CapValue", 5)
    page.ok("StartScan", {"bfuncScanStatus": True, "ui": {"bShowUI": False}, "fileXfer": {"jpegQuality": True}})
    error, = json.loads(page.await_event("OnPreAllTransfersAsync").result[1])["result"]["errors"]
    assert (error["errorCode"], error["actualValue"]) == (-2201, "85.000000")


def test_start_scan_stops_at_what_fails(page):
    cases = [
        ({"scanner": "Unheard of"}, -1023, "The device went offline prior to or during this operation."),
        ({"device": "{"}, -2583, "Failed to parse device."),
        ({"device": '{"deviceType": 64, "name": "bm9uZQ=="}'}, -1003,
         "Select Device error: Source Manager unable to find the specified Source."),
        ({"settings": {"resolution": 5000}}, -1010, "Data parameter out of supported range."),
        ({"fileXfer": {"fileName": "a.bmp"}}, -2201,
         "Set filename and fileformat for fileXfer error: Invalid parameter type."),
        ({"profile": "bm9uZQ=="}, -1010, "Set profile error: Data parameter out of supported range."),
    ]
    for request, code, description in cases:
        answer = page.call("StartScan", {"exception": "fail", **request})
        assert (answer.error, answer.json.get("description")) == (code, description), request
    assert transfer_events(page) == []


def test_an_output_setup_replaces_the_settings_of_its_kind(page):
    page.ok("AcquireImage", {"IfShowUI": False, "XferCount": 1})
    run(page, "setConfiguration", {"PDFAuthor": "Someone", "PDFCompressionType": 5, "JPEGQuality": 33})
    page.ok("ConvertToBlob", 4, "0", {"pdfSetup": {"title": "T"}})
    expected = {"PDFTitle": "T", "PDFAuthor": "", "PDFCompressionType": 0, "JPEGQuality": 33}
    assert run(page, "getConfiguration", expected).result == [expected]

    def tiff_tags(*tags):
        setup = {"tiffSetup": {"tiffTags": tags}}
        return decoded(page.call("ConvertToBlob", 2, "0", setup).payload).tag_v2

    tags = tiff_tags({"tagIdentifier": 700, "content": "x", "useBase64Encoding": False}, {"tagIdentifier": 701})
    assert (700 in tags, 701 in tags, page.ok("JPEGQuality")) == (True, False, 80)
    assert 700 not in tiff_tags()


def test_run_command(page):
    assert outcome(run(page, "setConfiguration", {"JPEGQuality": 33, "IfShowUI": [False]})) == (True, 0)
    wanted = json.dumps({"JPEGQuality": None, "IfShowUI": None, "Unheard of": None})
    assert run(page, "getConfiguration", wanted).result == [{"IfShowUI": False, "JPEGQuality": 33, "Unheard of": False}]
    assert outcome(run(page, "setConfiguration", {"Resolution": 100})) == (True, -1031)

    scan = run(page, "AcquireImage", {"XferCount": 1})
    assert (scan.json["method"], scan.result) == ("AcquireImage", [True])
    region = run(page, "getImage", {"index": 0, "left": 28, "top": 82, "right": 48, "bottom": 92})
    patch = decoded(region.payload)
    red, green, blue = patch.getpixel((10, 5))
    assert (region.result, patch.format, patch.size) == ([""], "JPEG", (20, 10)) and red > 2 * max(green, blue)

    assert outcome(run(page, "perspective", {"index": 0, "quad": [0, 0, 200, 0, 200, 100, 0, 100]})) == (True, 0)
    assert image(page, 0).size == (200, 100)
    assert outcome(run(page, "convertToBW", {"index": 0, "method": "adaptiveThreshold"})) == (True, 0)
    assert {value for _, value in image(page, 0).convert("L").getcolors()} == {0, 255}


def test_commands_cannot_be_nested_without_end(page):
    request = {"command": "JPEGQuality", "parameter": [10]}
    for _ in range(100):
        request = {"command": "runCommand", "parameter": request}
    assert page.call("runCommand", request).error
    assert page.ok("JPEGQuality") == 80


def test_status_commands(page):
    assert page.call("VersionInfo").result[1:] == ["", "64", "", ""]
    assert page.ok("ProductName", "Faxé") == "" and page.ok("ProductName") == "Faxé"
    assert page.ok("LogLevel", "1") == 1 and page.ok("LogLevel") == 1
    assert page.ok("setOperationTimeout", {"operation": "pageTransfer", "timeout": "7000"})
    assert page.ok("GetAddOnVersion", "pdf") and outcome(page.call("GetAddOnVersion", "unheard of")) == ("", -1034)

    page.ok("AcquireImage", {"IfShowUI": False, "XferCount": 1})
    assert outcome(page.call("setCaptureResult", {"type": 1})) == (False, -2118)


def test_wrong_counts_and_types(page):
    count, kind = (-2202, "Invalid parameter count."), (-2201, "Invalid parameter type.")
    cases = [
        ("SelectSourceByIndex", [], False, count), ("SelectSourceByIndex", [True], False, kind),
        ("SelectSourceByIndex", [0, "x", 0], False, kind), ("SelectSource", ["x"], False, kind),
        ("SelectSourceEx", [], False, kind), ("GetSources", [0, False], False, kind),
        ("SetImageLayout", [1, 2, 3], False, count), ("SetImageLayout", [1, 2, 3, None], False, kind),
        ("GetCustomDSDataEx", ["{"], "", kind), ("SetCustomDSDataEx", [], False, count),
        ("AcquireImage", [5], False, kind), ("AcquireImage", [{"Device": "[]"}], False, kind),
        ("StartScan", [5], True, kind), ("setCaptureResult", [[]], False, kind),
        ("Brightness", [True], 1.0, kind), ("IfShowUI", [{}], True, kind), ("LogLevel", [{}], 1, kind),
        ("Manufacturer", [{}], "", kind), ("GetAddOnVersion", [], "", count), ("PrintEx", [], False, count),
        ("setOperationTimeout", [{"operation": "PageTransfer", "timeout": 1}], False, kind),
        ("CapSetFrame", [0, 1, 2, 3], False, count), ("SetCapItems", [0], 0.0, count),
        ("SetCapItemsString", ["x", "a"], "", kind),
        ("GetCapabilities", [[], {}, 3], "", count), ("GetCapabilities", [[], "{"], "", kind),
        ("SetCapabilities", [], False, count), ("SetCapabilities", [{}, 5], False, kind),
        ("runCommand", [{}, {}], "", count), ("runCommand", ["{"], "", kind),
        ("runCommand", [{"command": "internalTm"}], "", kind),
        ("runCommand", [{"command": "getImage", "parameter": {"index": 0}}], "", kind),
        ("runCommand", [{"command": "perspective", "parameter": {"index": 0, "quad": [1, 2]}}], False, kind),
        ("runCommand", [{"command": "Unheard of"}], False, (-2112, "The method does not exist.")),
    ]
    for method, parameters, value, failure in cases:
        answer = page.call(method, *parameters)
        assert (answer.error, answer.json.get("description")) == failure, (method, parameters)
        assert repr(answer.result) == repr([value]), (method, parameters)


def test_properties_that_are_asked_for_at_once_do_not_mix(page):
    page.ok("OpenSource")
    names = ["Resolution", "PixelType", "BitDepth", "XferCount"]
    expected = [outcome(page.call(name)) for name in names]
    asked = [page.post(name) for name in names * 10]
    assert [outcome(page.answer(command)) for command in asked] == expected * 10


def test_a_page_s_clients_beyond_their_bound_are_refused_and_a_page_of_another_origin_scans(stopped_host):
    """Each client of a page starts a scan worker as it shakes hands, so one page could take every worker that the system
    runs. Beyond its bound the page's next client is refused until one of them has closed."""
    crowded = "https://crowded.example"
    stopped_host.script_scanner(resolution=50)
    host = stopped_host.start("--allow-origin", crowded)

    def refusal():
        with Page(host, crowded) as further:
            answer = further.call("ActiveUI", SCRIPT_VERSION)
            return answer.error and (answer.error, answer.json["description"])

    with ExitStack() as clients:
        crowd = [clients.enter_context(Page(host, crowded)).activate() for _ in range(CLIENTS_PER_ORIGIN)]
        assert refusal() == (BUSY, "Too many clients of this site are open at once. Close one of its pages or call "
                                   "dispose, and try again.")
        with Page(host) as other:
            other.activate()
            assert other.ok("AcquireImage", scan_of(other, TWAIN64))
            assert page_numbers(other) == [1, 2, 3]

        crowd.pop().ok("dispose")
        wait_until(lambda: not refusal())


# Both workers send the same containers for the same requests: a single value first, and the source's own container
# only to a source that refuses it.
CONTRAST = 4355


@pytest.mark.parametrize("twain", [TWAIN32, TWAIN64])
@pytest.mark.parametrize("own_containers_only, containers", [(False, ["ONEVALUE"]), (True, ["ONEVALUE", "RANGE"])])
def test_brightness_and_contrast_go_to_the_source_in_the_same_containers_through_either_worker(
        host, page, twain, own_containers_only, containers):
    page.ok("SelectSourceEx", devices(page, twain)[SCANNER])
    host.script_scanner(trace=True, ownContainersOnly=own_containers_only)
    page.ok("OpenSource")
    page.ok("Brightness", 30)
    page.ok("Contrast", -20)
    entries = [{"capability": BRIGHTNESS, "curValue": 40}, {"capability": CONTRAST, "curValue": 10}]
    assert int(page.call("SetCapabilities", {"capabilities": entries}).error) == 0
    assert (page.ok("Brightness"), page.ok("Contrast")) == (40, 10)

    sent = {BRIGHTNESS: [], CONTRAST: []}
    for line in (host.home / "virtual-scanner.log").read_text().splitlines():
        if line.startswith("CAPABILITY SET "):
            capability, container = line.split()[2:]
            sent.get(int(capability, 16), []).append(container)
    assert sent == {BRIGHTNESS: containers * 2, CONTRAST: containers * 2}  # by the property, then in the batch
