"""What a page can do to the user's files, and what keeps it from that."""
import base64
import json
import os
import shutil
from pathlib import Path

import pytest

from harness.host import MODULE_PREFIX, found_below
from harness.images import PNG, add, encoded, frames, multi_page_tiff, picture
from harness.page import Page, with_user
from harness.wine import windows_path

DIRECT_ACCESS = {"AllowAccessLocalFileDirectly": "TRUE", "Access-Control-Allow-Origin": "http://localhost"}
# The words of -2216 for what was refused.
READING = "Reading the service's own files is forbidden."
DELETING = "Deleting a system directory or what it holds is forbidden."


def write(page, path, data=b"data", position=0, total=0):
    return page.call("LoadImageFromBytes", len(data), 0, -1, path, position, total, 0, payload=data)


def test_files_are_probed_read_copied_and_deleted(page, tmp_path):
    folder = tmp_path / "Größe"
    folder.mkdir()
    file, copy = folder / "a.bin", folder / "b.bin"
    content = bytes(range(256)) * 6
    file.write_bytes(content)

    assert page.call("GetFile", windows_path(file)).payload == content
    assert base64.b64decode(page.ok("EncodeAsBase64", windows_path(file))) == content
    assert page.call("GetFileSize", windows_path(file)).json == {
        "id": page.id, "cmdId": "4", "method": "GetFileSize", "exception": 0, "description": "Successful.",
        "result": ["1.50KB"]}
    assert page.ok("KVTCopyFile", windows_path(file), "b.bin") is True
    for destination in [r"..\b3.bin", r"sub\b4.bin"]:
        assert page.call("KVTCopyFile", windows_path(file), destination).error == -2420, destination
    assert page.ok("DeleteFile", windows_path(copy)) is False
    assert page.ok("KVTDeleteFile", windows_path(file)) is True
    assert page.ok("FileExists", windows_path(copy)) is True
    assert {path: path.read_bytes() for path in folder.iterdir()} == {copy: content}
    assert not (tmp_path / "b3.bin").exists()

    for method, result in [("FileExists", [False]), ("GetFile", [False]), ("KVTDeleteFile", [False]),
                           ("GetFileSize", []), ("EncodeAsBase64", [])]:
        answer = page.call(method, windows_path(file))
        assert (answer.json["result"], answer.error, answer.payload) == (result, -2419, b""), method

    assert page.ok("FolderExists", windows_path(folder)) is True
    assert page.ok("KVTDeleteFolder", windows_path(folder)) is True
    assert not folder.exists()


def test_the_gate_closes_every_way_to_a_file(stopped_host, tmp_path):
    stopped_host.configure(EnableFileAccess="FALSE", **DIRECT_ACCESS)
    host = stopped_host.start()
    folder = tmp_path / "files"
    folder.mkdir()
    (folder / "old.png").write_bytes(encoded(picture()))
    old, new = windows_path(folder / "old.png"), windows_path(folder / "new")

    with Page(host) as page:
        add(page.activate(), picture())
        page.ok("IfShowFileDialog", False)
        for method, *parameters in [
            *((method, old) for method in ["FileExists", "GetFile", "GetFileSize", "EncodeAsBase64", "KVTDeleteFile",
                                           "TiffPageCount", "IsTextBasedPDF", "IsRasterizationRequired"]),
            *((method, windows_path(folder)) for method in ["FolderExists", "KVTDeleteFolder"]),
            *(("SaveAs" + format, new, 0) for format in ["BMP", "JPEG", "PNG", "TIFF", "PDF"]),
            ("SaveAllAsPDF", new), ("SaveAllAsMultiPageTIFF", new), ("SaveSelectedImagesAsMultiPagePDF", new, "0"),
            ("SaveSelectedImagesAsMultiPageTIFF", new, "0"), ("SaveBlobToFile", new + ".txt"),
            ("KVTCopyFile", old, new), ("MergeTiff", old, new), ("SplitTiff", old, 1, new), ("LoadImage", old, 0),
            ("LoadImageEx", old, PNG, 0), ("ConvertPDFToImage", old, 0), ("LoadDibFromClipboard", 0),
            ("SaveSelectedImagesToBytes", 0, 0, old, True), ("LoadImageFromBytes", 4, 0, -1, new),
        ]:
            answer = page.call(method, *parameters, payload=b"data")
            assert (answer.error, answer.payload) == (-2134, b""), method
        assert page.call("ConvertToBlob", PNG, "0").payload

    assert host.request("GET", MODULE_PREFIX + "/file", params={"p": old}).json()["exception"] == -2134
    assert [path.name for path in folder.iterdir()] == ["old.png"]


def test_a_path_that_is_not_absolute_touches_no_file(host, page, tmp_path):
    host.configure(**DIRECT_ACCESS)
    add(page.activate(), picture())
    page.ok("IfShowFileDialog", False)
    tiff = windows_path(tmp_path / "a.tif")
    (tmp_path / "in.bin").write_bytes(b"x")
    for method, *parameters, code in [
        ("LoadImage", "in.png", 0, -2419), ("LoadImageEx", r"C:in.png", PNG, 0, -2419),
        ("ConvertPDFToImage", "in.pdf", 0, -2419), ("FileExists", "in.png", -2419), ("GetFile", r"\in.png", -2419),
        ("EncodeAsBase64", "in.png", -2419), ("FolderExists", "folder", -2420), ("KVTDeleteFolder", ".", -2420),
        ("KVTCopyFile", "in.png", tiff, -2419), ("KVTCopyFile", windows_path(tmp_path / "in.bin"), "C:a.tif", -2420),
        ("MergeTiff", f"{tiff},in.tif", tiff, -2419), ("SplitTiff", tiff, 1, "out", -2420),
        ("SaveAsPNG", "out/a.png", 0, -2420), ("SaveAllAsPDF", "a.pdf", -2420),
        ("SaveBlobToFile", "a.txt", -2420), ("GetCustomDSData", 1, -2420), ("SetFileXferInfo", "page.bmp", 2, -2420),
        ("LoadImageFromBytes", 4, 0, -1, "a.txt", -2420),
        ("OCRRecognize", 1, 0, f"{tiff}|in.png", 0, 0, 0, 0, "", True, 0, "eng", 3, 0, "", -2419),
    ]:
        answer = page.call(method, *parameters, payload=b"data")
        assert answer.error == code, method
    names = {"in.png", "out", "a.pdf", "a.txt", "a.tif", "1.000000", "page.bmp", "folder"}
    places = [Path.cwd(), host.home, Path(os.environ["WINEPREFIX"]) / "drive_c/windows/system32"]
    assert [path for place in places for path in found_below(place, "*") if path.name in names] == []


def test_naming_a_file_takes_both_settings(host, page, tmp_path):
    file = tmp_path / "new" / "pieces.bin"
    for key in DIRECT_ACCESS:
        host.configure(**{key: DIRECT_ACCESS[key]})
        assert write(page, windows_path(file)).error == -2112
        assert page.call("SaveSelectedImagesToBytes", 0, 0, windows_path(file)).error == -2112

    host.configure(**DIRECT_ACCESS)
    page.events.clear()
    assert not write(page, windows_path(file), b"abc", 0, 4).error
    assert not write(page, windows_path(file), b"d", 3, 4).error
    assert [event.result[1] for event in page.events if event.event == "OnPercentDone"] == [-1, 75, -1, 100]
    assert page.call("SaveSelectedImagesToBytes", 0, 0, windows_path(file)).payload == file.read_bytes() == b"abcd"


def test_no_spelling_writes_a_program_or_into_a_system_folder(host, page, tmp_path):
    host.configure(**DIRECT_ACCESS)
    folder = tmp_path / "files"
    folder.mkdir()
    files, home = windows_path(folder), windows_path(host.home)
    for path, code in [
        *((rf"{files}\{name}", -2215) for name in ["a.EXE", "a.dll.", "a.bat . ", "a.exe::$DATA", "a.txt:b.exe",
                                                    r"a.cmd\x\..", ".sh", "a.Scr", "a.pif", "a.vbs", "a.hta", "a.lnk",
                                                    "a.ps1", "a.reg", "a.url", "a.msp", "a.appref-ms", "a.txt:b.js",
                                                    "a.msu", "a.appinstaller", "a.wsb", "a.py", "a.PyW", "a.pl",
                                                    "a.jnlp", "a.vsto", "a.command", "a.desktop", "a.run",
                                                    "a.AppImage", "a.docm", "a.xlsm", "a.iso", "a.vhdx",
                                                    "a.py::$DATA", "a.desktop .", "a.txt:b.AppImage", "a.doc",
                                                    "a.XLS", "a.ppa"]),
        (rf"\\?\{files}\a.exe.", -2215),
        (rf"{home.upper()}\planted", -2216), (rf"{files}\..\home\pages\planted", -2216),
        (f"{home}/new/planted".replace("\\", "/"), -2216), (rf"\\?\{home}\planted", -2216),
        (r"c:\WINDOWS\planted", -2216), (r"C:\users\..\.\windows\system32\planted", -2216),
    ]:
        assert write(page, path).error == code, path
    windows = Path(os.environ["WINEPREFIX"]) / "drive_c/windows"
    assert [*folder.iterdir(), *found_below(host.home, "planted"), *found_below(windows, "planted")] == []

    assert not write(page, windows_path(tmp_path / "home-made" / "a.exe.txt")).error


def test_a_copy_or_a_transfer_to_a_template_writes_nothing_that_direct_access_refuses(host, page, tmp_path):
    folder = tmp_path / "files"
    folder.mkdir()
    saved = folder / "a.bmp"
    saved.write_bytes(encoded(picture(), "BMP"))
    source, files, home = windows_path(saved), windows_path(folder), windows_path(host.home)
    texts = {-2215: "File type not supported.", -2216: "Downloading to a system directory is forbidden."}
    page.ok("OpenSource")
    page.ok("TransferMode", 1)
    for method, *parameters, code in [
        *(("KVTCopyFile", source, name, -2215) for name in ["a.exe", "a.hta", "a.lnk", "a.bat", "a.js", "a.Doc",
                                                            "a.pps ."]),
        ("KVTCopyFile", source, rf"{files}\new\a.scr", -2215), ("KVTCopyFile", source, rf"{files}\a.vbs", -2215),
        ("KVTCopyFile", source, rf"{files}\a.bmp:b.VBS", -2215),
        ("KVTCopyFile", source, rf"{home}\planted.bmp", -2216), ("KVTCopyFile", source, r"C:\windows\planted.bmp", -2216),
        ("MergeTiff", source, rf"{files}\a.xls", -2215), ("SplitTiff", source, 1, rf"{home}\planted.tif", -2216),
        ("GetCustomDSData", rf"{files}\profile.cmd", -2215),
        ("SetFileXferInfo", rf"{files}\a.exe:<>", 2, -2215), ("SetFileXferInfo", rf"{home}\planted<>", 2, -2216),
        ("SetFileXferInfo", r"C:\windows\planted<>", 2, -2216),
    ]:
        answer = page.call(method, *parameters)
        assert (answer.error, answer.json["description"]) == (code, texts[code]), (method, parameters)
    windows = Path(os.environ["WINEPREFIX"]) / "drive_c/windows"
    assert [*folder.iterdir(), *found_below(host.home, "planted*"), *found_below(windows, "planted*")] == [saved]

    assert page.ok("KVTCopyFile", source, "b.bmp") is True
    assert page.ok("KVTCopyFile", source, windows_path(tmp_path / "made" / "a.exe.bmp")) is True
    assert (folder / "b.bmp").read_bytes() == (tmp_path / "made" / "a.exe.bmp").read_bytes() == saved.read_bytes()


def test_no_save_writes_into_the_home_or_makes_a_folder_there(host, page, tmp_path):
    """A save is held to the rule of every write, under the name that it will have, whoever chose it: into the home it
    is refused before a folder is made or a file is touched, also as an append; elsewhere it is written as before."""
    folder = tmp_path / "files"
    folder.mkdir()
    home, files = windows_path(host.home), windows_path(folder)
    kept = host.home / "planted.tif"
    kept.write_bytes(multi_page_tiff(picture(), picture(1)))
    settings = (host.home / "ZTConfiguration.ini").read_bytes()
    add(page, picture(), picture(1))
    page.ok("IfShowFileDialog", False)
    page.ok("IfTiffMultiPage", True)
    page.ok("SetSelectedImages", 0, "0,1")
    saves = [("SaveAsJPEG", "x.jpg", 0), ("SaveAsJPEG", "ZTConfiguration.ini", 0), ("SaveAsBMP", "x.bmp", 0),
             ("SaveAsPNG", "x.png", 0), ("SaveAsPDF", r"made\x.pdf", 0), ("SaveAsTIFF", "planted.tif", 1),
             ("SaveAllAsPDF", "all.pdf"), ("SaveAllAsMultiPageTIFF", "planted.tif"),
             ("SaveSelectedImagesAsMultiPageTIFF", r"made\selected.tif", "0"),
             ("SaveSelectedImagesAsMultiPagePDF", "selected.pdf", "0,1")]
    places = [home, rf"{home}\cert", rf"{home}\cache", home.upper().replace("\\", "/"), "C:\\windows"]
    for method, name, *parameters in saves:
        for place in places:
            answer = page.call(method, rf"{place}\{name}", *parameters)
            assert (answer.result, answer.error) == ([False], -2216), (method, place)
        assert page.ok(method, rf"{files}\{name}", *parameters) is True, method
    page.ok("IfShowFileDialog", True)
    for method, typed, *parameters in [("SaveAsPNG", "chosen.png", rf"{files}\suggested", 0),
                                       ("SaveAsPDF", "chosen.pdf", rf"{files}\suggested", 0),
                                       ("SaveBlobToFile", "chosen.txt", rf"{files}\suggested.txt")]:  # as OCR results
        answer = with_user(page, host, host.home / typed, method, *parameters, payload=b"words")
        assert answer.error == -2216, method
    page.ok("IfShowFileDialog", False)

    drive = Path(os.environ["WINEPREFIX"]) / "drive_c"
    assert [*found_below(host.home, "made"), *found_below(host.home, "x.*"), *found_below(host.home, "*.ini.*"),
            *found_below(host.home, "all.*"), *found_below(host.home, "selected.*"), *found_below(host.home, "chosen*"),
            *found_below(drive / "windows", "x.*"), *found_below(drive / "windows", "planted.*")] == []
    assert (host.home / "ZTConfiguration.ini").read_bytes() == settings
    assert len(frames(kept.read_bytes())) == 2
    assert sorted(str(path.relative_to(folder)) for path in folder.rglob("*.*")) == [
        "ZTConfiguration.ini.jpg", "all.pdf", "made/selected.tif", "made/x.pdf", "planted.tif", "selected.pdf",
        "x.bmp", "x.jpg", "x.png"]
    assert len(frames((folder / "planted.tif").read_bytes())) == 3  # one page, then the two that were appended


def test_no_road_writes_a_system_folder_itself_its_streams_or_a_part_that_was_not_judged(host, page, tmp_path):
    host.configure(**DIRECT_ACCESS)
    folder = tmp_path / "files"
    folder.mkdir()
    (folder / "a.bmp").write_bytes(encoded(picture(), "BMP"))
    (folder / "pages.tif").write_bytes(multi_page_tiff(picture(), picture(1)))
    (folder / "x.hta").write_bytes((folder / "pages.tif").read_bytes())
    files, home = windows_path(folder), windows_path(host.home)
    source, tiff = rf"{files}\a.bmp", rf"{files}\pages.tif"
    roads = {
        "direct access": lambda path: write(page, path + ".bmp"),
        "direct access in two pieces": lambda path: write(page, path + ".bmp", b"abc", 0, 4),
        "KVTCopyFile": lambda path: page.call("KVTCopyFile", source, path + ".bmp"),
        "SetFileXferInfo": lambda path: page.call("SetFileXferInfo", path + "<>", 2),
        "StartScan": lambda path: page.call("StartScan", {"exception": "fail", "transferMode": 1, "ui": {"bShowUI": False},
                                                          "fileXfer": {"fileName": path + ".bmp", "fileFormat": 2}}),
        "MergeTiff": lambda path: page.call("MergeTiff", f"{tiff},{tiff}", path + ".tif"),
        "SplitTiff": lambda path: page.call("SplitTiff", tiff, 1, path + ".tif"),
        "GetCustomDSData": lambda path: page.call("GetCustomDSData", path + ".dat"),
    }
    page.ok("OpenSource")
    page.ok("TransferMode", 1)
    for road, call in roads.items():
        for place in [r"C:\windows:planted", rf"{home}:planted", r"C:\windows::$INDEX_ALLOCATION\planted"]:
            assert call(place).error == -2216, (road, place)
    for destination, code in [(r"C:\windows", -2216), (home, -2216), (rf"{files}\NUL", -2420), ("CON", -2420),
                              (rf"{files}\con.tif", -2420)]:
        assert page.call("SplitTiff", tiff, 1, destination).error == code, destination
    assert page.call("SplitTiff", rf"{files}\x.hta", 1, files).error == -2215  # its parts would be x_1.hta, x_2.hta
    # The system drops the dots and blanks that end a name: each of these names the missing folder "nofolder".
    for destination in [rf"{files}\nofolder\.", rf"{files}\nofolder\ ", rf"{files}\nofolder\. ."]:
        for method, *parameters in [("SplitTiff", tiff, 1), ("MergeTiff", f"{tiff},{tiff}"), ("KVTCopyFile", tiff)]:
            assert page.call(method, *parameters, destination).error == -2420, (method, destination)
    drive = Path(os.environ["WINEPREFIX"]) / "drive_c"
    assert [path for path in [*drive.iterdir(), *tmp_path.iterdir()] if ":" in path.name] == []
    assert [*found_below(host.home, "pages_*"), *found_below(host.home, "planted*"),
            *found_below(drive / "windows", "pages_*"), *found_below(drive / "windows", "planted*")] == []
    assert sorted(path.name for path in folder.iterdir()) == ["a.bmp", "pages.tif", "x.hta"]

    assert page.ok("SplitTiff", tiff, 1, files) == 2
    assert sorted(path.name for path in folder.iterdir()) == ["a.bmp", "pages.tif", "pages_1.tif", "pages_2.tif",
                                                              "x.hta"]
    (folder / "parts").mkdir()
    assert page.ok("SplitTiff", tiff, 1, rf"{files}\parts\ ") == 2
    assert sorted(path.name for path in (folder / "parts").iterdir()) == ["pages_1.tif", "pages_2.tif"]


def test_no_removal_takes_what_the_service_or_the_system_holds(host, page, tmp_path):
    host.configure(**DIRECT_ACCESS)
    windows = Path(os.environ["WINEPREFIX"]) / "drive_c/windows"
    kept = windows / f"kept-{tmp_path.name}"
    (kept / "inner").mkdir(parents=True)
    (kept / "file.txt").write_text("kept")
    try:
        home = windows_path(host.home)
        for method, path in [
            ("KVTDeleteFile", rf"{home}\ZTConfiguration.ini"), ("KVTDeleteFile", rf"{home.upper()}\ztconfiguration.INI"),
            ("KVTDeleteFile", rf"C:\windows\{kept.name}\file.txt"), ("KVTDeleteFolder", rf"C:\windows\{kept.name}"),
            ("KVTDeleteFolder", rf"C:\windows\{kept.name}\inner"), ("KVTDeleteFolder", home),
            ("KVTDeleteFolder", windows_path(tmp_path)),  # which holds the home
        ]:
            answer = page.call(method, path)
            assert (answer.result, answer.error, answer.json["description"]) == ([False], -2216, DELETING), (method, path)
        assert (host.home / "ZTConfiguration.ini").exists()
        assert sorted(path.name for path in kept.iterdir()) == ["file.txt", "inner"]
    finally:
        shutil.rmtree(kept, ignore_errors=True)


def test_no_road_reads_what_the_home_holds(host, page, tmp_path):
    """Its settings hold the REST key, and beside them are the service's keys, certificates, tokens and the users'
    decisions. Refused before anything is looked at, in every spelling; what the Windows folder holds may be read, but
    not removed, and a removal that is refused is no success."""
    host.configure(**DIRECT_ACCESS)
    page.ok("IfShowFileDialog", False)
    home, copy = windows_path(host.home), windows_path(tmp_path / "copy.tif")
    for path in [rf"{home}\ZTConfiguration.ini", rf"{home.upper()}\ztconfiguration.INI",
                 rf"{home}\ZTConfiguration.ini::$DATA", rf"\\?\{home}\ZTConfiguration.ini",
                 f"{home}/ZTConfiguration.ini".replace("\\", "/"), rf"{home}\cert\..\ZTConfiguration.ini",
                 rf"{home}\corvantis.key", rf"{home}\missing.ini", home]:
        for method, *parameters in [
            ("GetFile", path), ("EncodeAsBase64", path), ("GetFileSize", path), ("FileExists", path),
            ("SaveSelectedImagesToBytes", 0, 0, path, True), ("KVTCopyFile", path, copy), ("KVTDeleteFile", path),
            ("LoadImage", path, 0), ("LoadImageEx", path, PNG, 0), ("TiffPageCount", path), ("SplitTiff", path, 1, copy),
            ("MergeTiff", f"{path},{path}", copy), ("ConvertPDFToImage", path, 0), ("IsTextBasedPDF", path),
            ("OCRRecognize", 1, 0, path, 0, 0, 0, 0, "", True, 0, "eng", 3, 0, ""),
        ]:
            answer = page.call(method, *parameters)
            words = DELETING if method == "KVTDeleteFile" else READING
            assert (answer.error, answer.payload, answer.json["description"]) == (-2216, b"", words), (method, path)
        refused = host.request("GET", MODULE_PREFIX + "/file", params={"p": path}).json()
        assert (refused["exception"], refused["description"]) == (-2216, READING), path
    assert (host.home / "ZTConfiguration.ini").exists()
    assert [path.name for path in tmp_path.iterdir()] == ["home"]
    for device in [r"\\.\C:", r"\\.\PhysicalDrive0", windows_path(tmp_path / "con.tif")]:
        assert page.call("GetFile", device).error == -2419, device

    windows = Path(os.environ["WINEPREFIX"]) / "drive_c/windows"
    kept = windows / f"kept-{tmp_path.name}.txt"
    kept.write_bytes(b"kept")
    try:
        answer = page.call("SaveSelectedImagesToBytes", 0, 0, windows_path(kept), True)
        assert (answer.error, answer.payload, answer.json["description"]) == (-2216, b"", DELETING)
        assert page.call("GetFile", windows_path(kept)).payload == b"kept"
        for path in [rf"C:\windows\{kept.name}:s", rf"C:\windows\{kept.name}::$DATA", r"C:\windows:s"]:
            assert page.call("KVTDeleteFile", path).error == -2216, path
        assert kept.read_bytes() == b"kept"
    finally:
        kept.unlink()


@pytest.mark.parametrize("twain", [16, 64])
def test_a_refused_file_transfer_setting_leaves_the_one_before_in_force(host, page, tmp_path, twain):
    """The template is judged in the scan worker of the driver's bitness."""
    host.script_scanner(resolution=50)
    folder = tmp_path / "scans"
    folder.mkdir()
    (scanner,) = json.loads(page.ok("GetSources", twain, False, False))
    page.ok("SelectSourceEx", json.dumps(scanner))
    page.ok("OpenSource")
    page.ok("TransferMode", 1)
    page.ok("XferCount", 1)
    assert page.ok("SetFileXferInfo", windows_path(folder / "good<%02d>"), 2) is True
    for refused, code in [(folder / "bad<%s>", -1034), (folder / "bad.exe:<>", -2215), (host.home / "planted<>", -2216)]:
        answer = page.call("SetFileXferInfo", windows_path(refused), 2)
        assert (answer.result, answer.error) == ([False], code), refused
    page.ok("AcquireImage", {"IfShowUI": False})
    assert [path.name for path in folder.iterdir()] == ["good01.bmp"]
    assert [*found_below(host.home, "planted*")] == []
