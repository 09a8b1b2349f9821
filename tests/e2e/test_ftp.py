"""Images to and from a real FTP server, by the page's commands."""
import io
import socket
from pathlib import Path

import pytest

from harness.crowd import host_threads
from harness.ftp import PASSWORD, USER, EndsEarly, FtpServer, FullDisk, SilentServer, Stall, final_name
from harness.images import JPEG, PNG, decoded, encoded, frames, huge_png, noise, pixels, text64
from harness.page import Page
from harness.pdf import check_pdf, stored_images

SERVER = "127.0.0.1"
STRANGER = "http://other.test"
PLAIN_FILE = 32767
LOSSLESS_PDF = 3
SHARE = 8  # of the transfers given up that one origin may leave waiting, while no other origin has any
FILE_EXISTS = "553 Requested action not taken: file exists."
NOT_STORED = ("STOR", "a.png", "552 Not stored.")

CANCELLED, INVALID_VALUE, UNKNOWN_EXTENSION, BUSY, TOO_LARGE = -1032, -1034, -1110, -2007, -2313
NO_SUCH_FILE, TIMED_OUT, REFUSED_BY_SERVER, LOGIN_REFUSED, CANNOT_CONNECT, CUT_SHORT = (
    -3018, -15002, -15003, -15015, -15029, -15030)


def sheet(seed):
    """Several pieces of a transfer long, in any lossless format."""
    return noise((301, 200), seed)


def png(seed):
    return encoded(sheet(seed), dpi=(100, 100))


def images_of(page, first=0):
    indices = range(first, page.ok("HowManyImagesInBuffer"))
    files = [page.call("ConvertToBlob", PNG, str(index)).payload for index in indices]
    return pixels(*map(decoded, files))


def progress_of(page):
    reports = [event.result for event in page.events if event.event == "OnPercentDone"]
    return [(percentage, text) for _, percentage, text, is_transfer, _ in reports if is_transfer]


@pytest.fixture
def ftp(tmp_path):
    (tmp_path / "ftp").mkdir()
    with FtpServer(tmp_path / "ftp") as server:
        yield server


def logged_in(page, port, timeouts=None):
    """With three images, and the time-outs of both directions where given."""
    settings = {"FTPUserName": USER, "FTPPassword": PASSWORD, "FTPPort": port, "PDFCompressionType": LOSSLESS_PDF}
    if timeouts is not None:
        settings |= {"InternetReceiveTimeout": timeouts, "InternetSendTimeout": timeouts}
    for name, value in settings.items():
        page.ok(name, value)
    for seed in range(3):
        page.ok("LoadImageFromBase64Binary", text64(png(seed)), PNG, 0)
    return page


@pytest.fixture
def page(page, ftp):
    """Logged in, and with three images."""
    return logged_in(page, ftp.port)


def test_each_format_goes_up_and_comes_back_identical(page, ftp):
    for index, name in enumerate(["a.bmp", "a.png", "a.tif", "a.pdf", "with a blank.png"]):
        assert page.ok("FTPUpload", SERVER, 1, name) is True
        page.ok("FTPDownload", SERVER, name)
        assert images_of(page, 3 + index) == pixels(sheet(1)), name

    page.ok("FTPUploadEx", SERVER, 1, "photo.dat", JPEG)
    assert (ftp.root / "photo.dat").read_bytes() == page.call("ConvertToBlob", JPEG, "1").payload
    page.ok("FTPDownloadEx", SERVER, "photo.dat", PNG)
    assert [size for size, _ in images_of(page, 8)] == [(301, 200)]


def test_documents_hold_the_chosen_pages_in_order(page, ftp):
    page.ok("FTPUploadAllAsMultiPageTIFF", SERVER, "all.tif")
    page.ok("FTPUploadAsMultiPageTIFF", SERVER, "some.tif", "2,0")
    page.ok("FTPUploadAllAsPDF", SERVER, "all.pdf")
    page.ok("FTPUploadAsMultiPagePDF", SERVER, "some.pdf", "2,0")

    for stem, seeds in {"all": [0, 1, 2], "some": [2, 0]}.items():
        expected = pixels(*map(sheet, seeds))
        assert pixels(*frames((ftp.root / f"{stem}.tif").read_bytes())) == expected
        check_pdf(ftp.root / f"{stem}.pdf")
        assert pixels(*stored_images(ftp.root / f"{stem}.pdf")) == expected

    page.ok("FTPDownload", SERVER, "some.tif")
    assert images_of(page, 3) == pixels(sheet(2), sheet(0))


def test_missing_folders_are_created_also_in_active_mode(page, ftp):
    page.ok("FTPUpload", SERVER, 0, "a/b/c.png")
    assert "PORT" not in ftp.commands
    page.ok("IfPASVMode", False)
    page.ok("FTPUpload", SERVER, 0, "/a/d/e/f.png")
    assert "PORT" in ftp.commands
    assert ftp.files() == ["a/b/c.png", "a/d/e/f.png"]

    assert page.call("FTPUpload", SERVER, 0, "a/b/c.png/g.png").error == REFUSED_BY_SERVER


def test_a_folder_that_another_client_makes_meanwhile_is_no_failure(page, ftp):
    ftp.rival_makes_folders = True
    for path in ["/race/sub/p0.bmp", "/race/sub/p1.bmp", "race/deeper/sub/p2.bmp"]:
        page.ok("FTPUpload", SERVER, 0, path)
    assert ftp.files() == ["race/deeper/sub/p2.bmp", "race/sub/p0.bmp", "race/sub/p1.bmp"]


def test_progress_runs_from_the_start_to_100(page):
    commands = {"Uploading...": ("FTPUpload", SERVER, 0, "a.bmp"), "Downloading...": ("FTPDownload", SERVER, "a.bmp")}
    for word, command in commands.items():
        page.events.clear()
        page.ok(*command)
        start, *steps = progress_of(page)
        percentages = [percentage for percentage, _ in steps]
        assert start == (-1, word)
        assert percentages == sorted(percentages) and percentages[0] == 0 < percentages[1] < percentages[-1] == 100


def test_a_cancel_ends_the_transfer_at_once_and_is_not_taken_back_by_the_next_transfer(page, ftp):
    (ftp.root / "other.png").write_bytes(png(7))
    gate = ftp.hold("a.bmp")
    upload = page.post("FTPUpload", SERVER, 0, "a.bmp")
    gate.await_transfer()
    page.ok("SetCancel")
    assert page.answer(upload).error == CANCELLED  # while the server still holds the file back
    page.ok("FTPDownload", SERVER, "other.png")
    ftp.await_files(["other.png"])  # over a connection of its own, as this one waits

    gate.open()
    assert ftp.files() == ["other.png"]


@pytest.mark.parametrize("held, refusals, silent", [
    ("RNFR", [], False),
    ("RNFR", [], True),
    ("RNTO", [("RNTO", "onto a file", FILE_EXISTS)], True),  # the next step would set the old file aside
])
def test_a_cancel_once_the_file_moves_into_place_is_answered_with_what_came_of_it(page, ftp, held, refusals, silent):
    """Where the server keeps silent then, the upload times out soon after the cancel, says so, and leaves the old file:
    the step that the server answers afterwards is the last that the upload takes."""
    (ftp.root / "a.png").write_bytes(b"old")
    ftp.refuses = refusing(ftp.root, *refusals)
    gate = ftp.hold_command(held)
    upload = page.post("FTPUpload", SERVER, 1, "a.png")
    gate.await_transfer()
    page.ok("SetCancel")
    if silent:
        answer = page.answer(upload)
        assert answer.error == TIMED_OUT and "cancelled" in answer.json["description"]
        ftp.await_files(["a.png"])  # the temporary file taken down
        gate.open()
        ftp.await_command("DELE", 2)  # again, once the step under way has been answered
        assert ftp.commands.count("RNFR") == 1 and (ftp.root / "a.png").read_bytes() == b"old"
    else:
        gate.open()
        assert page.answer(upload).error == 0
        assert ftp.files() == ["a.png"] and pixels(decoded((ftp.root / "a.png").read_bytes())) == pixels(sheet(1))


@pytest.mark.parametrize("command", [("FTPDownload", SERVER, "big.png"), ("FTPUpload", SERVER, 0, "big.png")])
def test_a_silent_server_fails_the_transfer_after_its_time_out_or_at_once_on_a_cancel(page, ftp, command):
    """The server stops, without closing, once the first piece has passed."""
    old = png(7)
    (ftp.root / "big.png").write_bytes(old)
    # The bound is far longer than any step of a transfer on loopback takes on a busy machine; a cancel waits for none.
    for end, error, bound in [(None, TIMED_OUT, 5000), ("SetCancel", CANCELLED, 0)]:
        for setting in ["InternetReceiveTimeout", "InternetSendTimeout"]:
            page.ok(setting, bound)
        silence = ftp.stall("big.png")
        transfer = page.post(*command)
        silence.await_silence()
        if end:
            page.ok(end)
        assert page.answer(transfer).error == error, end
        ftp.await_files(["big.png"])  # while the server keeps silent on the transfer's own connection
        assert (ftp.root / "big.png").read_bytes() == old
        silence.release()
    assert page.ok("HowManyImagesInBuffer") == 3


def test_a_silent_transfer_does_not_hold_up_the_service_s_stop(host, page, ftp):
    (ftp.root / "big.png").write_bytes(png(7))
    page.ok("InternetReceiveTimeout", 0)
    silence = ftp.stall("big.png")
    page.post("FTPDownload", SERVER, "big.png")
    silence.await_silence()
    page.close()
    host.stop()


@pytest.mark.parametrize("command", [("FTPUpload", SERVER, 0, "a.bmp"), ("FTPDownload", SERVER, "big.png")])
def test_transfers_given_up_on_a_silent_server_leave_at_most_a_few_threads_behind(host, page, ftp, command):
    """An upload to a server that accepts and never answers, and a download whose data stops; each given up on a cancel
    while the host waits in WinInet. Past a few whose threads still wait, a transfer is refused as busy."""
    (ftp.root / "big.png").write_bytes(png(7))
    for setting in ["InternetReceiveTimeout", "InternetSendTimeout"]:
        page.ok(setting, 0)
    word = {"FTPUpload": "Uploading...", "FTPDownload": "Downloading..."}[command[0]]
    with SilentServer() as silent:
        if command[0] == "FTPUpload":
            page.ok("FTPPort", silent.port)
        before = host_threads(host)
        answers = []
        for _ in range(200):
            started = answers.count(CANCELLED)
            silence = ftp.stall("big.png")
            transfer = page.post(*command)
            if not page.answered_unless(transfer, lambda: progress_of(page).count((-1, word)) > started):
                silent.await_connections(started + 1) if command[0] == "FTPUpload" else silence.await_silence()
                page.ok("SetCancel")
            answers.append(page.answer(transfer).error)
        assert set(answers) <= {CANCELLED, BUSY}
        assert host_threads(host) <= before + 2 * 8  # a thread for each that waits, and one that closes it


def test_a_refusal_carries_the_servers_own_reply(page, ftp):
    page.ok("FTPPassword", "wrong")
    answer = page.call("FTPDownload", SERVER, "a.png")
    assert answer.error == LOGIN_REFUSED and answer.json["description"].endswith(": 530 Authentication failed.")

    page.ok("FTPPassword", PASSWORD)
    ftp.demands_tls = True
    answer = page.call("FTPUpload", SERVER, 0, "a.png")
    assert answer.error == REFUSED_BY_SERVER
    assert answer.json["description"].endswith(": 550 SSL/TLS required on the control channel.")


def refusing(root, *refusals):
    """A server's `refuses` from rows (command, what, reply), where what is "stored" for the names that were stored,
    "set aside" for an upload's names that were not, "onto a file" for a name where a file stands, or else a name. RNTO
    rows are asked of the name that RNFR gave."""
    stored = set()

    def refuses(command, name, source):
        if command == "STOR":
            stored.add(name)
        subject = source if command == "RNTO" else name
        kinds = {"stored": lambda: subject in stored, "onto a file": lambda: (root / name).exists(),
                 "set aside": lambda: final_name(subject) != subject and subject not in stored}
        for refused, what, reply in refusals:
            if command == refused and kinds.get(what, lambda: name == what)():
                return reply
        return None

    return refuses



@pytest.mark.parametrize("renames, refusals, has_old, stored", [
    (True, [], True, True),  # as most servers do
    (True, [("RNTO", "onto a file", FILE_EXISTS)], True, True),  # the old one is set aside until the new one stands
    (True, [("RNTO", "stored", FILE_EXISTS), NOT_STORED], True, False),  # and goes back where the new one cannot
    (False, [], True, False),  # a server that renames nothing does not get the file over the old one
    (False, [], False, True),  # but where there is none, it does
    (False, [NOT_STORED], False, False),
])
def test_an_upload_replaces_the_file_whole_or_leaves_it(page, ftp, renames, refusals, has_old, stored):
    ftp.renames = renames
    ftp.refuses = refusing(ftp.root, *refusals)
    if has_old:
        (ftp.root / "a.png").write_bytes(b"old")
    answer = page.call("FTPUpload", SERVER, 1, "a.png")
    assert ftp.files() == (["a.png"] if stored or has_old else [])
    if stored:
        assert answer.error == 0 and pixels(decoded((ftp.root / "a.png").read_bytes())) == pixels(sheet(1))
    else:
        assert (answer.result, answer.error) == ([False], REFUSED_BY_SERVER)
        assert not has_old or (ftp.root / "a.png").read_bytes() == b"old"


def test_an_old_file_set_aside_is_deleted_only_where_the_new_one_stands(page, ftp):
    """The server renames nothing onto a file, and falls silent once the old file has been set aside; nor will it put
    the old file back. The old file stays, under the name that it was set aside as."""
    (ftp.root / "a.png").write_bytes(b"old")
    ftp.refuses = refusing(ftp.root, ("RNTO", "onto a file", FILE_EXISTS), ("RNTO", "set aside", "550 In use."))
    gate = ftp.hold_command("RNTO", passing=2)  # the new file's, once the old one is aside
    page.ok("InternetSendTimeout", 5000)
    upload = page.post("FTPUpload", SERVER, 1, "a.png")
    gate.await_transfer()
    assert page.answer(upload).error == TIMED_OUT
    ftp.await_disconnections(1)  # the take-down's connection, once it has done all that it would
    [aside] = ftp.files()
    assert final_name(aside) == "a.png" and (ftp.root / aside).read_bytes() == b"old"
    assert ftp.commands.count("DELE") == 1  # of the temporary file
    gate.open()


def test_a_file_stored_under_its_own_name_goes_when_its_store_stalls(page, ftp):
    """Where the server renames nothing and no file stood at the path, the upload stores the file there; once that store
    falls silent, the file is deleted over another connection, which the server still answers."""
    ftp.renames = False
    stall = Stall()
    ftp.openers["a.png"] = lambda path, mode: (stall if Path(path).name == "a.png" else io.FileIO)(path, mode)
    page.ok("InternetSendTimeout", 5000)
    try:
        assert page.call("FTPUpload", SERVER, 1, "a.png").error == TIMED_OUT
        ftp.await_files([])
    finally:
        stall.release()


def test_pages_that_leave_give_their_transfers_up_within_their_origin_s_share(stopped_host, ftp):
    """Uploads with no time-out whose pages close or dispose of themselves meanwhile. Those to a server that never
    answers have their connections closed once WinInet gives their login up, which no close may cut short; those whose
    store the server holds count in the share of their page's origin, whose next transfer is then refused as busy while
    another origin's still goes up."""
    host = stopped_host.start("--allow-origin", STRANGER)

    def leave(page, upload, turn):
        if turn % 2:
            page.ok("dispose")
            assert page.answer(upload).error == CANCELLED
        page.close()

    with SilentServer() as silent:
        pages = [logged_in(Page(host).activate(), silent.port, timeouts=0) for _ in range(2)]
        uploads = [page.post("FTPUpload", SERVER, 0, "a.bmp") for page in pages]
        silent.await_connections(len(pages))
        for turn, (page, upload) in enumerate(zip(pages, uploads)):
            leave(page, upload, turn)
        silent.await_closed(len(pages))
    for turn in range(SHARE):
        silence = ftp.stall("big.png")
        page = logged_in(Page(host).activate(), ftp.port, timeouts=0)
        upload = page.post("FTPUpload", SERVER, 0, "big.png")
        silence.await_silence()
        leave(page, upload, turn)
        ftp.await_command("DELE", turn + 1)  # of its temporary file, once it has been given up
    for origin, error in [(None, BUSY), (STRANGER, 0)]:
        with Page(host, origin) as page:
            assert logged_in(page.activate(), ftp.port).call("FTPUpload", SERVER, 0, "a.bmp").error == error
    assert ftp.files() == ["a.bmp"]


def test_two_transfers_at_once_do_not_disturb_each_other(page, ftp):
    (ftp.root / "down.png").write_bytes(png(7))
    gates = [ftp.hold("up.bmp"), ftp.hold("down.png")]
    commands = [page.post("FTPUpload", SERVER, 2, "up.bmp"), page.post("FTPDownload", SERVER, "down.png")]
    for gate in gates:
        gate.await_transfer()
    for gate in gates:
        gate.open()

    assert [page.answer(command).error for command in commands] == [0, 0]
    assert pixels(decoded((ftp.root / "up.bmp").read_bytes())) == pixels(sheet(2))
    assert images_of(page, 3) == pixels(sheet(7))


def test_a_failed_download_gives_its_error_and_adds_no_image(page, ftp):
    good = png(7)
    files = {"good.png": good, "short.png": good + b"\0", "garbage.jpg": b"?" * 999, "empty.pdf": b"",
             "torn.png": good[:99], "huge.png": huge_png()}
    for name, content in files.items():
        (ftp.root / name).write_bytes(content)
    ftp.openers["short.png"] = EndsEarly

    def failure(*command):
        answer = page.call(*command)
        assert answer.result == [-1]
        return answer.error

    errors = {"missing.png": NO_SUCH_FILE, "short.png": CUT_SHORT, "garbage.jpg": -1071, "empty.pdf": -1200,
              "torn.png": -2521, "huge.png": -1112}
    assert {name: failure("FTPDownload", SERVER, name) for name in errors} == errors
    assert failure("FTPDownloadEx", SERVER, "good.png", PLAIN_FILE) == INVALID_VALUE

    page.ok("FTPPassword", "wrong")
    assert failure("FTPDownload", SERVER, "good.png") in (-15014, -15015)  # the password, or the login as a whole
    with socket.socket() as not_listening:
        not_listening.bind((SERVER, 0))
        page.ok("FTPPort", not_listening.getsockname()[1])
        assert failure("FTPDownload", SERVER, "good.png") == CANNOT_CONNECT
    assert page.ok("HowManyImagesInBuffer") == 3


def test_a_file_that_is_longer_than_listed_arrives_whole(page, ftp):
    (ftp.root / "a.png").write_bytes(png(7))
    for listed in (0, 1000):
        ftp.sizes["a.png"] = listed
        page.ok("FTPDownload", SERVER, "a.png")
    assert images_of(page, 3) == pixels(sheet(7)) * 2


def test_an_upload_that_the_server_cannot_store_fails_and_leaves_the_file_as_it_was(page, ftp):
    ftp.openers["a.png"] = FullDisk
    (ftp.root / "a.png").write_bytes(b"old")
    page.ok("Crop", 0, 0, 0, 8, 8)  # so small that it has been sent before the server objects
    answer = page.call("FTPUpload", SERVER, 0, "a.png")
    assert (answer.result, answer.error) == ([False], REFUSED_BY_SERVER)
    assert ftp.files() == ["a.png"] and (ftp.root / "a.png").read_bytes() == b"old"


def test_an_upload_that_the_server_never_confirms_fails(page, ftp):
    ftp.hangs_up = True
    answer = page.call("FTPUpload", SERVER, 0, "a.png")
    assert (answer.result, answer.error) == ([False], CUT_SHORT)


def test_bad_requests_never_reach_the_server(page, ftp):
    size = len(page.call("ConvertToBlob", PNG, "0").payload)
    cases = [
        (UNKNOWN_EXTENSION, "FTPUpload", SERVER, 0, "a.xyz"),
        (UNKNOWN_EXTENSION, "FTPUploadEx", SERVER, 0, "a.png", PLAIN_FILE),
        (UNKNOWN_EXTENSION, "FTPDownload", SERVER, "a.gif"),
        (INVALID_VALUE, "FTPUploadAsMultiPagePDF", SERVER, "a.pdf", ""),
        (INVALID_VALUE, "FTPUpload", SERVER, 0, "a\r\nDELE b.png"),
        (INVALID_VALUE, "FTPDownload", SERVER, "a\nDELE b.png"),
        (-1033, "FTPUpload", SERVER, 3, "a.png"),
    ]
    assert [page.call(*case[1:]).error for case in cases] == [case[0] for case in cases]

    for setting, bad, good, error in [("FTPUserName", USER + "\r\nNOOP", USER, INVALID_VALUE),
                                      ("FTPPassword", PASSWORD + "\nNOOP", PASSWORD, INVALID_VALUE),
                                      ("MaxUploadImageSize", size, size + 1, TOO_LARGE)]:
        page.ok(setting, bad)
        assert page.call("FTPUpload", SERVER, 0, "a.png").error == error
        page.ok(setting, good)
    assert ftp.commands == []
    page.ok("FTPUpload", SERVER, 0, "a.png")


def test_the_settings_read_back_except_the_password(page):
    initial = {"FTPPassword": "", "MaxUploadImageSize": -1, "IfPASVMode": True, "IfSSL": False}
    assert {name: page.ok(name) for name in initial} == initial
    changed = {"FTPUserName": "Zoë", "ProxyServer": "ftp=gateway:21", "IfSSL": True, "IfShowProgressBar": True}
    for name, value in changed.items():
        page.ok(name, value)
        assert page.ok(name) == value
