"""A link in a user's folder that leads into the home: a hard link, whose name is its own, a Unix symlink, which Wine
shows as no link at all, and a name swapped between a plain file and a link while a road works on it. What the page
reads, writes or removes is the file that was judged, and nothing in the home is a page's."""
import base64
import os
import shutil
import threading

import pytest

from harness.host import MODULE_PREFIX, found_below
from harness.wine import windows_path

DIRECT_ACCESS = {"AllowAccessLocalFileDirectly": "TRUE", "Access-Control-Allow-Origin": "http://localhost"}
PROTECTED = ["ZTConfiguration.ini", "corvantis.key"]


def home_bytes(host):
    return {name: (host.home / name).read_bytes() for name in PROTECTED}


@pytest.fixture
def before(host, page, linked):
    """The home's files once the host has read its settings, which it may write back."""
    page.ok("FolderExists", windows_path(linked))
    return home_bytes(host)


def strays(host):
    """What a page's road could have left in the home."""
    return [path for path in found_below(host.home, "*") if path.name.startswith(("~", "copy", "planted"))]


def write(page, path, data=b"page", position=0, total=0):
    return page.call("LoadImageFromBytes", len(data), 0, -1, path, position, total, 0, payload=data)


@pytest.fixture
def linked(host, tmp_path):
    """A user's folder beside the home, with each kind of link into it."""
    host.configure(**DIRECT_ACCESS)
    folder = tmp_path / "files"
    folder.mkdir()
    os.link(host.home / "ZTConfiguration.ini", folder / "hard.ini")
    os.link(host.home / "corvantis.key", folder / "hard.key")
    (folder / "sym.ini").symlink_to(host.home / "ZTConfiguration.ini")
    (folder / "home").symlink_to(host.home, target_is_directory=True)
    (folder / "plain.bin").write_bytes(b"plain")
    return folder


def test_no_link_reads_the_home(host, page, linked, before):
    copy = windows_path(linked / "copy.bin")
    for link in ["hard.ini", "sym.ini", r"home\ZTConfiguration.ini"]:
        path = windows_path(linked) + "\\" + link
        for method, *parameters in [("GetFile", path), ("EncodeAsBase64", path), ("GetFileSize", path),
                                    ("FileExists", path), ("KVTCopyFile", path, copy),
                                    ("SaveSelectedImagesToBytes", 0, 0, path, False), ("LoadImage", path, 0),
                                    ("TiffPageCount", path), ("IsTextBasedPDF", path)]:
            answer = page.call(method, *parameters)
            assert (answer.error, answer.payload) == (-2216, b""), (method, link)
        assert host.request("GET", MODULE_PREFIX + "/file", params={"p": path}).json()["exception"] == -2216, link
    assert not (linked / "copy.bin").exists()
    assert home_bytes(host) == before

    plain = windows_path(linked / "plain.bin")
    assert page.call("GetFile", plain).payload == b"plain"
    assert base64.b64decode(page.ok("EncodeAsBase64", plain)) == b"plain"
    assert page.ok("FileExists", plain) is True


def test_no_link_takes_a_write_or_a_removal_into_the_home(host, page, linked, before):
    files = windows_path(linked)
    for method, call in [
        ("a piece onto a hard link", lambda: write(page, rf"{files}\hard.key", b"overwritten", 8, 64)),
        ("a file through a linked folder", lambda: write(page, rf"{files}\home\planted.bin")),
        ("a piece through a linked folder", lambda: write(page, rf"{files}\home\corvantis.key", b"x", 8, 64)),
        ("a copy into a linked folder", lambda: page.call("KVTCopyFile", rf"{files}\plain.bin",
                                                          rf"{files}\home\copy.bin")),
        ("a removal of a symlink's target", lambda: page.call("KVTDeleteFile", rf"{files}\sym.ini")),
        ("a removal through a linked folder", lambda: page.call("KVTDeleteFile", rf"{files}\home\corvantis.key")),
        ("a removal of a linked folder", lambda: page.call("KVTDeleteFolder", rf"{files}\home")),
        ("a read and a removal", lambda: page.call("SaveSelectedImagesToBytes", 0, 0, rf"{files}\sym.ini", True)),
    ]:
        assert call().error == -2216, method
    assert home_bytes(host) == before
    assert strays(host) == []

    # A removal of the folder takes what it holds, hard links among them, and leaves what its links lead to.
    answer = page.call("KVTDeleteFolder", files)
    assert answer.result == [False] and answer.error != 0
    assert home_bytes(host) == before
    assert sorted(path.name for path in linked.iterdir()) == ["home", "sym.ini"]


class Swapper(threading.Thread):
    """Swaps a name between a plain file or folder, which `make` makes, and a link into the home, until stopped."""

    def __init__(self, name, make, target):
        super().__init__(daemon=True)
        self.path, self.make, self.target, self.done = name, make, target, threading.Event()
        self.swaps = 0

    def run(self):
        spare, link = (self.path.with_name(self.path.name + suffix) for suffix in (".spare", ".link"))
        while not self.done.is_set():
            try:
                self.swap(spare, link)
            except OSError:  # the host made the folder again meanwhile
                shutil.rmtree(self.path, ignore_errors=True)

    def swap(self, spare, link):
        self.make(spare)
        if self.path.is_symlink():
            self.path.unlink()
        os.rename(spare, self.path)
        link.unlink(missing_ok=True)
        link.symlink_to(self.target)
        if self.path.is_dir():
            os.rename(self.path, spare)
            shutil.rmtree(spare)
        os.replace(link, self.path)
        self.swaps += 1

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.done.set()
        self.join()


ROUNDS = 150


def test_a_link_swapped_in_after_the_judgement_reads_nothing_of_the_home(host, page, linked, before):
    name = linked / "swapped.ini"
    settings = before["ZTConfiguration.ini"]
    handed = []
    with Swapper(name, lambda path: path.write_bytes(b"plain"), host.home / "ZTConfiguration.ini") as swapper:
        for round in range(ROUNDS):
            handed.append(page.call("GetFile", windows_path(name)).payload)
            page.call("KVTCopyFile", windows_path(name), f"copy{round}.bin")
    copies = [path.read_bytes() for path in linked.glob("copy*.bin")]
    assert [data for data in handed + copies if data == settings] == []
    assert swapper.swaps > ROUNDS  # the name changed while the page called
    assert home_bytes(host) == before


def test_a_folder_swapped_for_a_link_takes_no_write_or_removal_into_the_home(host, page, linked, before):
    folder = linked / "swapped"
    files = windows_path(folder)

    def plain_folder(path):
        path.mkdir()
        for name in PROTECTED:
            (path / name).write_bytes(b"plain")

    with Swapper(folder, plain_folder, host.home) as swapper:
        for _ in range(ROUNDS):
            write(page, rf"{files}\planted.bin")
            write(page, rf"{files}\corvantis.key", b"overwritten", 8, 64)
            page.call("KVTCopyFile", windows_path(linked / "plain.bin"), rf"{files}\ZTConfiguration.ini")
            page.call("KVTDeleteFile", rf"{files}\corvantis.key")
    assert swapper.swaps > ROUNDS
    assert home_bytes(host) == before
    assert strays(host) == []
