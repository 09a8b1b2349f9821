"""The way of a message to its client: parsing, the gates, and how clients live and end."""
import json
import os
import re
import subprocess
from pathlib import Path

import pytest
from PIL import ImageOps

from harness import wine
from harness.host import MODULE_PREFIX, found_below
from harness.images import NO_EVENTS, listed, pixels
from harness.page import SCRIPT_VERSION, Message, Page, Socket
from harness.rest import SYSADMIN_PASSWORD, require_tokens
from harness.wine import wait_until

STRANGER = "http://stranger.test"
SCAN = {"IfShowUI": False, "Resolution": 50}


def handshake(page, close_after=5, token=None):
    options = ["visit", 0, "", False, 0, close_after]
    return page.call("ActiveUI", SCRIPT_VERSION, *options, *([] if token is None else [token]))


def is_open(host, page):
    """A client has its cache folder for as long as it lives. Asking the client itself would keep it alive."""
    return any(found_below(host.home, page.id))


def let_a_client_close(host):
    """Returns once every client that was due to close before this call has been looked at."""
    with Page(host) as page:
        page.ok("dispose")
    wait_until(lambda: not is_open(host, page))


def scan_until_an_event_waits(page):
    page.hold = {"OnPostTransfer"}
    scan = page.post("AcquireImage", SCAN)
    page.await_event("OnPostTransfer")
    return scan


def over_http(host, page, method, query="", parameters=()):
    text = json.dumps({"id": page.id, "method": method, "parameter": parameters})
    return Message(host.request("POST", f"{MODULE_PREFIX}/f/{query}", data=text, headers={"Origin": host.url}).json())


def headers_of(binary):
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", binary], capture_output=True, text=True, check=True).stdout


def test_the_library_exports_exactly_what_its_header_declares():
    exported = re.findall(r"^\t\[ *\d+\] (\w+)$", headers_of(wine.BIN / "CorvantisCtrlx64.dll"), re.M)
    header = (wine.ROOT / "include/corvantis/host.h").read_text()
    declared = re.findall(r"^\w+ (\w+)\(", header, re.M)
    assert sorted(exported) == sorted(declared) and len(exported) == 12


def test_no_binary_needs_a_library_that_windows_lacks(pristine_home):
    """Wine may find the compiler's own DLLs, which the machine that one copies the product to does not have."""
    system = Path(os.environ["WINEPREFIX"], "drive_c/windows/system32")
    binaries = [file for file in pristine_home.rglob("*") if file.suffix.lower() in (".dll", ".exe", ".ds")]
    present = {file.name.lower() for file in [*system.iterdir(), *binaries]} - {"zlib1.dll"}  # which only Wine has
    for binary in binaries:
        imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers_of(binary))}
        files = {name for name in imports if not name.startswith("api-ms-win-core-")}  # the loader knows those itself
        assert "kernel32.dll" in files and files - present == set(), binary.name


def test_every_command_has_a_handler_and_is_documented(stopped_host):
    """An unknown command answers true, so a lost one would go unnoticed. Only a known one reaches the origin gate."""
    names = Path(__file__).with_name("command_names.txt").read_text().split()
    host = stopped_host.start("--allow-origin", STRANGER)
    with Page(host) as page, Page(host, STRANGER, page.id) as stranger:
        page.activate()
        assert [name for name in names if stranger.call(name).error != -2210] == ["VersionInfo"]

    documentation = (wine.ROOT / "docs/commands.md").read_text()
    assert [name for name in names if f"`{name}`" not in documentation] == []


def test_a_scan_is_edited_saved_and_loaded_by_another_page(host, page, tmp_path):
    page.ok("AcquireImage", SCAN)
    first, _, third = listed(page)
    page.ok("RemoveImage", 1)
    page.ok("Mirror", 1)
    file = wine.windows_path(tmp_path / "scan.tif")
    page.ok("IfShowFileDialog", False)
    page.ok("SaveAllAsMultiPageTIFF", file)

    with Page(host) as other:
        other.activate().ok("IfShowFileDialog", False)
        other.ok("LoadImage", file, NO_EVENTS)
        assert pixels(*listed(other)) == pixels(first, ImageOps.mirror(third))


def test_bad_requests_get_their_answers_and_cost_the_connection_nothing(host):
    """A page waits for the answer that carries its cmdId, so each carries it where it can be read."""
    forged = '{"id":"1","method":"restfulAPIRequest","parameter":["/api/server",0,{},{},[]]}'
    cases = [("{", "", "", ""), ("", "", "", ""), ('{"id":"1"}', "1", "", ""), ('{"method":"M"}', "", "M", ""),
             ('{"id":"../1","property":"P"}', "../1", "P", ""), (forged, "1", "restfulAPIRequest", ""),
             ("[1,2]", "", "", ""), ("[" * 100_000, "", "", ""), ('{"id":{},"method":"M"}', "", "M", ""),
             ('{"id":"1","method":"M","ipfrom":[]}', "1", "M", ""),
             ('{"id":"a_b","cmdId":"3","method":"M"}', "a_b", "M", "3"),
             ('{"id":"","cmdId":4,"method":"M"}', "", "M", "4"),
             ('{"id":"1","cmdId":"5","method":["M"]}', "1", "", "5"),
             ('{"id":"1","cmdId":[6],"method":"M"}', "1", "M", None)]
    with Socket(host) as socket:
        for text, client_id, method, cmd_id in cases:
            socket.send(text)
            expected = {"description": "Command parse failed.", "exception": -2206, "id": client_id, "method": method,
                        "result": [-1]} | ({} if cmd_id is None else {"cmdId": cmd_id})
            assert json.loads(socket.receive()) == expected, text[:50]
        socket.send('{"id":1,"cmdId":7,"method":"Dispose"} and more')
        assert socket.receive() == '{"cmdId":"7","id":"1","method":"Dispose","result":[true]}'


def test_the_handshake_describes_the_service(host):
    with Page(host) as page:
        first = page.call("ActiveUI", SCRIPT_VERSION).result
        assert first == [True, first[1], "Corvantis 19.4", "19.4", 0, "win", True, False, 0, True]
        assert page.call("ActiveUI", SCRIPT_VERSION, "visit", 1, "", False, 1).result == [
            *first[:6], "19, 4, 0, 0410", "64", "", True, False, 0, False]

        assert page.call("ActiveUI", SCRIPT_VERSION, "visit", "mode", "", True).error == -2201
        assert page.ok("IfSSL") is False


@pytest.mark.parametrize("version, error", [(["12.0.0"], 0), (["5.0"], 0), (["18.5"], -2207), ([], -2207)])
def test_the_version_gate(host, version, error):
    with Page(host) as page:
        page.ok("ActiveUI", *version)
        assert page.call("HowManyImagesInBuffer").error == error
        page.ok("VersionInfo")


def test_a_foreign_origin_can_do_nothing_to_a_client(stopped_host):
    host = stopped_host.start("--allow-origin", STRANGER)
    with Page(host) as page:
        handshake(page, close_after=0)
        page.hold = {"OnPreTransfer"}
        scan = page.post("AcquireImage", SCAN)
        page.post("OnPreTransfer", page.await_event("OnPreTransfer").result[0])
        handle = page.await_event("OnPreTransfer").result[0]

        with Page(host, STRANGER, page.id) as stranger:
            for command in [["ActiveUI", SCRIPT_VERSION], ["dispose"], ["OnPreTransfer", handle], ["RemoveAllImages"]]:
                assert stranger.call(*command).error == -2210
            assert stranger.ok("NoSuchMethod") is True
            assert stranger.ok("VersionInfo") == page.ok("VersionInfo")
            stranger.ok("VersionInfo")
            assert page.ok("HowManyImagesInBuffer") == 1
        assert not stranger.events

        page.hold = set()
        page.post("OnPreTransfer", handle)
        assert page.answer(scan).result == [True]
        let_a_client_close(host)
        assert page.ok("HowManyImagesInBuffer") == 3


def test_the_token_gate(stopped_host):
    stopped_host.configure(LogLevel=30)
    require_tokens(stopped_host)
    token = wine.run("service-probe.exe", "login", stopped_host.home, SYSADMIN_PASSWORD).stdout.split()[-1]
    host = stopped_host.start()
    with Page(host) as page:
        assert not handshake(page).error
        assert page.call("HowManyImagesInBuffer").error == -2136
        assert handshake(page, token=token + "x").error == -2140
        assert page.call("HowManyImagesInBuffer").error == -2136
        assert not handshake(page, token=token).error
        assert page.ok("HowManyImagesInBuffer") == 0

        query = "?token=" + token.replace("+", "%2B").replace("=", "%3D")
        assert over_http(host, page, "HowManyImagesInBuffer").error == -2136
        assert over_http(host, page, "HowManyImagesInBuffer", query).result == [0]
        page.send(f'{{"id":"{page.id}","method":"ActiveUI","parameter":["{token}"')
        assert page.answer("").error == -2206

    host.stop()
    log = "".join(file.read_text(errors="replace") for file in host.home.rglob("*.log"))
    assert "Invalid token" in log and token.split(".")[-1] not in log


def test_the_debug_level_alone_logs_the_way_of_a_command(stopped_host):
    stopped_host.configure(LogLevel=8)
    with Page(stopped_host.start()) as page:
        page.ok("HowManyImagesInBuffer")
    stopped_host.stop()
    assert "Get the number.1 command." in (stopped_host.home / "log/qxs.log").read_text()


def test_a_locked_service_admits_nobody(stopped_host):
    require_tokens(stopped_host, "--locked")
    with Page(stopped_host.start()) as page:
        assert handshake(page, token="any").error == -2138
        assert page.call("HowManyImagesInBuffer").error == -2138


def test_a_page_finds_its_images_again_after_reconnecting(host):
    with Page(host) as page:
        handshake(page, close_after=-1)
        page.ok("AcquireImage", SCAN)
    let_a_client_close(host)

    with Page(host, client_id=page.id) as again:
        assert again.call("ActiveUI", "12.0.0").result[-1] is False
        assert again.await_event("OnBitmapChanged").result[1].rstrip(",") == "0,1,2"
        assert again.ok("HowManyImagesInBuffer") == 3
        again.ok("dispose")
        wait_until(lambda: not is_open(host, page))


def test_a_new_socket_takes_over_before_the_old_one_closes(host):
    with Page(host) as old, Page(host, client_id=old.id) as new:
        handshake(old, close_after=0)
        scan = scan_until_an_event_waits(old)
        handshake(new, close_after=0)
        new.await_event("OnPostAllTransfers")
        assert old.answer(scan).result == [True]

        old.close()
        let_a_client_close(host)
        assert new.ok("HowManyImagesInBuffer") == 3
    wait_until(lambda: not is_open(host, new))


def test_closing_the_socket_ends_the_wait_and_keeps_the_pages(host):
    with Page(host) as page:
        handshake(page, close_after=-1)
        scan_until_an_event_waits(page)
    wait_until(lambda: over_http(host, page, "HowManyImagesInBuffer").result == [3])


def test_a_handshake_over_http_outlasts_its_connection(host):
    with Page(host) as page:  # it only lends its id
        over_http(host, page, "ActiveUI", parameters=[SCRIPT_VERSION, "visit", 0, "", False, 0, 0])
        assert over_http(host, page, "AcquireImage", parameters=[SCAN]).result == [True]
        host.http.close()
        let_a_client_close(host)
        assert over_http(host, page, "HowManyImagesInBuffer").result == [3]


def test_work_keeps_a_client_that_never_shook_hands(host):
    host.script_scanner(fault={"page": 2, "kind": "hold"})
    with Page(host) as page, Page(host) as idle:
        scan = page.post("AcquireImage", SCAN)
        page.await_event("OnPostTransferAsync")
        idle.ok("HowManyImagesInBuffer")
        wait_until(lambda: not is_open(host, idle))

        (host.home / "virtual-scanner.release").touch()
        assert page.answer(scan).result == [True]
        assert page.ok("HowManyImagesInBuffer") == 3


def test_two_pages_do_not_get_in_each_others_way(host, page):
    scan = scan_until_an_event_waits(page)
    assert page.call("AcquireImage", SCAN).error == -2007

    with Page(host) as other:
        other.activate().ok("AcquireImage", SCAN)
        other.ok("RemoveImage", 0)
        assert (page.ok("HowManyImagesInBuffer"), other.ok("HowManyImagesInBuffer")) == (1, 2)
    assert {event.json["id"] for event in page.events} == {page.id}

    page.hold = set()
    page.post("OnPostTransfer", next(event for event in page.events if event.event == "OnPostTransfer").result[0])
    assert page.answer(scan).result == [True]


def test_the_host_stops_while_an_event_waits(host, page):
    scan_until_an_event_waits(page)
    host.stop()


def test_the_cache_folders_of_a_killed_host_go_when_the_next_starts(stopped_host):
    """They hold enciphered pages that nothing can read any more. A second host while the first runs leaves them."""
    host = stopped_host.start()
    cache = host.home / "cache"
    with Page(host) as page:
        page.activate()
        left = sorted(cache.iterdir())
        assert left
        assert wine.run(host.home / "corvantis-host.exe", "--port", host.port, check=False).returncode == 1
        assert sorted(cache.iterdir()) == left

        host.process.kill()
        host.process.communicate()
        host.process = None
    assert sorted(cache.iterdir()) == left
    host.start()
    assert [*cache.iterdir()] == []
