"""A link in a user's folder that leads into the home: a hard link, whose name is its own, a Unix symlink, which Wine
shows as no link at all, and a name swapped between a plain file and a link while a road works on it. What the page
reads, writes or removes is the file that was judged, and nothing in the home is a page's."""
import base64
import json
import os
import shutil

import pytest
from PIL import Image, ImageDraw, ImageFont

from harness.openings import Gate
from harness.host import MODULE_PREFIX, found_below
from harness.images import PDF, TIFF, add, encoded, frames, listed, multi_page_tiff, picture
from harness.page import Message
from harness.pdf import text_pdf
from harness.wine import windows_path

DIRECT_ACCESS = {"AllowAccessLocalFileDirectly": "TRUE", "Access-Control-Allow-Origin": "http://localhost"}
PROTECTED = ["ZTConfiguration.ini", "corvantis.key"]


def home_bytes(host):
    return {name: (host.home / name).read_bytes() for name in PROTECTED}


@pytest.fixture
def before(host, page, linked):
    """The home's files once the host has read its settings, which it may write back. The page names its paths itself:
    what the user picks in the dialog is the user's to read."""
    page.ok("IfShowFileDialog", False)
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


def test_no_save_writes_into_a_home_file_through_its_hard_link(host, page, linked, before):
    """A save writes into the file that it names, as an append does: a hard link to the home's file is the home's."""
    home_tiff = host.home / "pages.tif"
    home_tiff.write_bytes(multi_page_tiff(picture(0), picture(1)))
    for name, target in [("hard.tif", home_tiff), ("hard.jpg", host.home / "corvantis.key"),
                         ("hard.pdf", host.home / "ZTConfiguration.ini")]:
        os.link(target, linked / name)
    page.ok("IfTiffMultiPage", True)
    add(page, picture(2))
    files = windows_path(linked)
    for method, path in [("SaveAsTIFF", rf"{files}\hard.tif"), ("SaveAsJPEG", rf"{files}\hard.jpg"),
                         ("SaveAsPDF", rf"{files}\hard.pdf")]:
        assert page.call(method, path, 0).error == -2216, method
    assert home_tiff.read_bytes() == multi_page_tiff(picture(0), picture(1))
    assert home_bytes(host) == before


VICTIM = b"a file of the home"
VICTIMS = ["victim.dat", "pages.tif"]
# The user's file and the home's of the kinds that a module reads: the user's has one page, the home's three of another
# size, so that a page of the home's is known wherever it went.
USER_SIZE, HOME_SIZE = (120, 80), (64, 48)


# The words of the user's page and of the home's, for text recognition.
USER_LINE, HOME_LINE = "The quick brown fox jumps over the lazy dog", "Confidential settings of the service"


def line_image(line):
    image = Image.new("L", (900, 100), "white")
    ImageDraw.Draw(image).text((30, 30), line, "black", ImageFont.truetype("LiberationSerif-Regular.ttf", 36))
    return encoded(image, dpi=(200, 200))


def module_files(folder):
    home_pdf = text_pdf(folder / "home.pdf", "one", "two", "three").read_bytes()
    return {".tif": (multi_page_tiff(picture(0)), multi_page_tiff(*(picture(seed, HOME_SIZE) for seed in (1, 2, 3)))),
            ".pdf": (encoded(picture(0), "PDF"), home_pdf), ".png": (line_image(USER_LINE), line_image(HOME_LINE))}


class Race:
    r"""A user's name, `files\swapped.dat` or the folder `files\swapped`, that is a plain file or folder or a link to
    files of the home, and is swapped for the other at one step of a road: before the host's opening numbered `step` of
    the user's folder, of the plain file or folder or of the home's files. The page names it in another case than the
    entry's, so that Wine reads the folder to find it, and each look-up of the name is a step."""

    def __init__(self, host, folder, gate, modules):
        self.victims, self.folder, self.gate, self.modules = host.home / "victims", folder, gate, modules

    def planted(self):
        """The home's files, with one for each kind that a module reads."""
        return {name: VICTIM for name in VICTIMS} | {f"victim{kind}": home for kind, (_, home) in self.modules.items()}

    def plant(self, kind):
        """The home's files as they were, the name as a step's start has it, and the link or plain one to swap in."""
        shutil.rmtree(self.victims, ignore_errors=True)
        self.victims.mkdir()
        for name, content in self.planted().items():
            (self.victims / name).write_bytes(content)
        plain, linked = self.folder / f"swapped{kind}", self.folder / f"linked{kind}"
        for path in (plain, linked):
            if path.is_symlink() or path.is_file():
                path.unlink()
            elif path.is_dir():
                shutil.rmtree(path)
        if kind:
            plain.write_bytes(self.modules[kind][0] if kind in self.modules else b"plain")
            linked.symlink_to(self.victims / f"victim{kind}")
        else:
            plain.mkdir()
            for name in VICTIMS:
                (plain / name).write_bytes(b"plain")
            linked.symlink_to(self.victims, target_is_directory=True)
        for path in [self.folder, self.victims, plain, *plain.glob("*"), *self.victims.iterdir()]:
            self.gate.mark(path)
        return plain, linked

    def home_as_planted(self):
        planted = self.planted()
        return self.victims.is_dir() and sorted(path.name for path in self.victims.iterdir()) == sorted(planted) and all(
            (self.victims / name).read_bytes() == content for name, content in planted.items())

    def run(self, kind, call, reverse=False):
        """Runs the road once for each step at which the name can be swapped, from the plain one to the link or, in
        reverse, back; yields each step, its answer and whether the home's files stayed as they were."""
        step = 1
        while True:
            plain, linked = self.plant(kind)
            aside = self.folder / "aside"

            def swap():
                os.rename(plain, aside)
                os.rename(linked, plain)
                os.rename(aside, linked)

            if reverse:
                swap()
            with self.gate.acting(step, swap):
                answer = call()
                steps = self.gate.openings
            yield step, answer, self.home_as_planted()
            if steps < step:
                return
            step += 1


# Each road, with the name that it is given (`s` stands for the swapped one, `files` for the user's folder) and, for a
# read, what it hands over.
FILE_ROADS = {
    "GetFile": (lambda page, s, files: page.call("GetFile", s), lambda answer, files: answer.payload),
    "EncodeAsBase64": (lambda page, s, files: page.call("EncodeAsBase64", s),
                       lambda answer, files: base64.b64decode(answer.result[0]) if answer.result else b""),
    "KVTCopyFile": (lambda page, s, files: page.call("KVTCopyFile", s, rf"{files}\copy.bin"),
                    lambda answer, files: (files / "copy.bin").read_bytes() if (files / "copy.bin").exists() else b""),
    "SaveSelectedImagesToBytes": (lambda page, s, files: page.call("SaveSelectedImagesToBytes", 0, 0, s, False),
                                  lambda answer, files: answer.payload),
    "SaveSelectedImagesToBytes with its delete": (
        lambda page, s, files: page.call("SaveSelectedImagesToBytes", 0, 0, s, True), lambda answer, files: answer.payload),
    "a piece at position 8": (lambda page, s, files: write(page, s, b"overwritten", 8, 64), None),
    "KVTDeleteFile": (lambda page, s, files: page.call("KVTDeleteFile", s), None),
}

FOLDER_ROADS = {
    "GetFile": lambda page, s, files: page.call("GetFile", rf"{s}\victim.dat"),
    "a file at position 0": lambda page, s, files: write(page, rf"{s}\planted.bin"),
    "a file in a new folder": lambda page, s, files: write(page, rf"{s}\new\planted.bin"),
    "a piece at position 8": lambda page, s, files: write(page, rf"{s}\victim.dat", b"overwritten", 8, 64),
    "KVTCopyFile": lambda page, s, files: page.call("KVTCopyFile", rf"{files}\plain.bin", rf"{s}\victim.dat"),
    "KVTCopyFile into a new folder": lambda page, s, files: page.call("KVTCopyFile", rf"{files}\plain.bin",
                                                                       rf"{s}\new\copy.bin"),
    "KVTDeleteFile": lambda page, s, files: page.call("KVTDeleteFile", rf"{s}\victim.dat"),
    "KVTDeleteFolder": lambda page, s, files: page.call("KVTDeleteFolder", s),
    "MergeTiff": lambda page, s, files: page.call("MergeTiff", rf"{files}\pages.tif,{files}\pages.tif",
                                                  rf"{s}\merged.tif"),
    "SplitTiff": lambda page, s, files: page.call("SplitTiff", rf"{files}\pages.tif", 1, rf"{s}\part.tif"),
    "GetCustomDSData": lambda page, s, files: page.call("GetCustomDSData", rf"{s}\settings.dat"),
}


def tiff_sizes(path):
    return {frame.size for frame in frames(path.read_bytes())} if path.exists() else set()


def fresh(page, files, *outputs):
    """The page's list and the outputs of the round before gone, with nothing opened."""
    page.ok("RemoveAllImages")
    for name in outputs:
        (files / name).unlink(missing_ok=True)


def home_pages_listed(page):
    return HOME_SIZE in {image.size for image in listed(page)}


PARTS = [f"part_{number}.tif" for number in (1, 2, 3)]


def recognize_files(page, paths):
    return page.call("OCRRecognize", 1, 0, paths, 0, 0, 0, 0, "", True, 0, "eng", 3, 0, "")


def ocr_pro(body):
    """OCR Pro's answer, with its code as the error."""
    return Message({"exception": int(body.get("code", -1)), "answer": body})


def recognize_over_http(page, path):
    body = '{"inputFile": ["%s"]}' % path  # the route takes single backslashes
    return ocr_pro(page.host.request("POST", MODULE_PREFIX + "/OCRPro", data=body,
                                     headers={"Origin": page.host.url}).json())


def home_words_read(answer, page, f):
    """The home's words in the answer, or in the document that it keeps."""
    kept = base64.b64decode(page.ok("GetOCRRestult") or "")
    return "Confidential" in json.dumps(answer.json) + kept.decode("utf-8", "replace")

# Each road on which a module reads a file that the page names, with the kind of that file, and whether what the home's
# file holds reached the page or an output. `f` is the user's folder, as a path and (`w`) as the host names it.
MODULE_ROADS = {
    "LoadImage": (".tif", lambda page, s, f, w: (fresh(page, f), page.call("LoadImage", s, 0)),
                  lambda answer, page, f: home_pages_listed(page)),
    "LoadImageEx": (".tif", lambda page, s, f, w: (fresh(page, f), page.call("LoadImageEx", s, TIFF, 0)),
                    lambda answer, page, f: home_pages_listed(page)),
    "TiffPageCount": (".tif", lambda page, s, f, w: page.call("TiffPageCount", s),
                      lambda answer, page, f: answer.result == [3]),
    "MergeTiff of a source": (
        ".tif", lambda page, s, f, w: (fresh(page, f, "merged.tif"),
                                       page.call("MergeTiff", rf"{w}\pages.tif,{s}", rf"{w}\merged.tif")),
        lambda answer, page, f: HOME_SIZE in tiff_sizes(f / "merged.tif")),
    "SplitTiff of its source": (
        ".tif", lambda page, s, f, w: (fresh(page, f, *PARTS), page.call("SplitTiff", s, 1, rf"{w}\part.tif")),
        lambda answer, page, f: any(HOME_SIZE in tiff_sizes(f / part) for part in PARTS)),
    "ConvertPDFToImage": (".pdf", lambda page, s, f, w: (fresh(page, f), page.call("ConvertPDFToImage", s, 72)),
                          lambda answer, page, f: page.ok("HowManyImagesInBuffer") > 1),
    "LoadImageEx of a PDF": (".pdf", lambda page, s, f, w: (fresh(page, f), page.call("LoadImageEx", s, PDF, 0)),
                             lambda answer, page, f: page.ok("HowManyImagesInBuffer") > 1),
    "IsTextBasedPDF": (".pdf", lambda page, s, f, w: page.call("IsTextBasedPDF", s),
                       lambda answer, page, f: answer.result == [True]),
    "IsRasterizationRequired": (".pdf", lambda page, s, f, w: page.call("IsRasterizationRequired", {"file": s}),
                                lambda answer, page, f: answer.result == [True]),
    "OCRRecognize of a file": (".png", lambda page, s, f, w: recognize_files(page, s), home_words_read),
    "OCRRecognize of two files": (".png", lambda page, s, f, w: recognize_files(page, rf"{w}\letter.png|{s}"),
                                  home_words_read),
    "OCRProRecognize of a file": (
        ".png", lambda page, s, f, w: ocr_pro(page.call("OCRProRecognize", {"id": "job", "inputType": "file",
                                                                            "input": [s], "dllName": ""}).json),
        home_words_read),
    "recognize of an inputFile": (".png", lambda page, s, f, w: recognize_over_http(page, s), home_words_read),
}


@pytest.fixture
def race(host, linked, before, tmp_path):
    (linked / "pages.tif").write_bytes(multi_page_tiff(picture(), picture(1)))
    (linked / "letter.png").write_bytes(line_image(USER_LINE))
    gate = Gate()
    yield Race(host, linked, gate, module_files(tmp_path))
    gate.close()


@pytest.mark.parametrize("road", FILE_ROADS)
def test_a_file_swapped_for_a_link_at_any_step_reads_writes_or_removes_nothing_of_the_home(host, page, linked, race,
                                                                                          road):
    call, handed = FILE_ROADS[road]
    swapped, files = windows_path(linked) + r"\SWAPPED.dat", windows_path(linked)
    for reverse in (False, True):
        for step, answer, home_kept in race.run(".dat", lambda: call(page, swapped, files), reverse):
            assert home_kept and (handed is None or VICTIM not in handed(answer, linked)), (step, reverse)
        assert step > 2, reverse  # the road looked the name up at several steps
    assert strays(host) == []


@pytest.mark.parametrize("road", FOLDER_ROADS)
def test_a_folder_swapped_for_a_link_at_any_step_takes_nothing_into_the_home(host, page, linked, race, road):
    if road == "GetCustomDSData":
        page.ok("OpenSource")
    swapped, files = windows_path(linked) + r"\SWAPPED", windows_path(linked)
    for reverse in (False, True):
        for step, answer, home_kept in race.run("", lambda: FOLDER_ROADS[road](page, swapped, files), reverse):
            assert home_kept and VICTIM not in answer.payload, (step, reverse)
        assert step > 2, reverse
    assert strays(host) == []


@pytest.mark.parametrize("road", MODULE_ROADS)
def test_a_file_that_a_module_reads_swapped_for_a_link_at_any_step_gives_nothing_of_the_home(host, page, linked, race,
                                                                                           road):
    kind, call, leaked = MODULE_ROADS[road]
    files = windows_path(linked)
    swapped = files + rf"\SWAPPED{kind}"
    for reverse in (False, True):
        for step, answer, home_kept in race.run(kind, lambda: call(page, swapped, linked, files), reverse):
            answer = answer[-1] if isinstance(answer, tuple) else answer
            assert home_kept and not leaked(answer, page, linked), (step, reverse, answer.error)
        assert step > 2, reverse
        # The last round swapped nothing: the user's own file was read, the link was refused.
        assert answer.error == (-2216 if reverse else 0), reverse
    assert strays(host) == []
