"""Every command, with wrong, missing, huge and negative parameters."""
import base64
import json
import logging
import re
from random import Random

from harness.ftp import PASSWORD, USER, FtpServer
from harness.images import RGBA, encoded, load, multi_page_tiff, picture
from harness.page import WAITING_EVENTS
from harness.pdf import text_pdf
from harness.wine import ROOT
from mutation import Text, mutate_value, plain, repeatedly
from sandbox import StrictPage

COMMANDS_FOR_EACH_CLIENT = 250
MOST_IMAGES, MOST_PIXELS = 8, 4_000_000

PNG_FILE = encoded(picture(1, (16, 16)))
PAYLOAD = PNG_FILE.ljust(16 * 16 * 4, b"\0")  # also 16 by 16 raw pixels
TAKES_PAYLOAD = {"LoadImageFromBytes", "UpdateImage", "SaveBlobToFile", "GetSkewAngleFromBinary", "recognize"}
# These are answered only when they are refused.
ECHOES = WAITING_EVENTS | {"OnCaptureStart", "OnCaptureSuccess", "OnCaptureError"}
# After these the client may be of no further use.
ENDS_CLIENT = {"ActiveUI", "dispose"}
# These choose where a transfer connects to, so no value of theirs may stay.
FTP_ADDRESS = {"FTPPort", "ProxyServer"}
# These start an engine, a dialog or a new client, and come only once in a batch.
SLOW = re.compile("OCROnnx|Recognize|Orientation|Dialog|SaveBlob|SaveOCRRestult|ActiveUI|dispose")


def sound_calls(path, document):
    """Parameters that work, for the commands for which a few small numbers will not do. Each is a list of forms."""
    area = {"left": 5, "top": 5, "right": 60, "bottom": 40}
    device = {"name": base64.b64encode(b"Virtual Scanner").decode(), "deviceType": 64, "deviceInfo": {}}
    pdf = {"title": "T", "version": "1.5", "compression": 5, "quality": 50, "pageType": 1, "pdfaVersion": "",
           "creationDate": "D:20200101000000", "encryptOptions": {"enabled": True, "userPermissionFlags": -4}}
    setup = {"pdfSetup": pdf, "tiffSetup": {"quality": 50, "compression": 5, "tiffTag": [{"tagIdentifier": 700,
             "content": "x", "useBase64Encoding": False}]}, "responseContentType": "image/png"}
    raw = {"imageId": 0, "bufferLen": len(PAYLOAD), "imageType": RGBA, "width": 16, "height": 16, "bit": 32, "xres": 96,
           "yres": 96}
    line = {"geometry": area, "words": [{"geometry": area, "value": "a", "confidence": 1}]}
    words = {"dimensions": {"width": 120, "height": 80}, "orientation": {"value": 90, "confidence": 1},
             "blocks": [{"geometry": area, "lines": [line]}]}
    capabilities = {"exception": "ignore", "capabilities": [
        {"capability": 0x1118, "curValue": 50}, {"capability": 0x0101, "curValue": 1}, {"capability": 0x1114,
         "curValue": {"left": 0, "top": 0, "right": 2, "bottom": 2}}]}
    scan = {"scanner": "Virtual Scanner", "exception": "ignore", "transferMode": 2, "bfuncScanStatus": True,
            "settings": {"bFeeder": True, "resolution": 25, "pixelType": 1, "bDuplex": False}, "ui": {"bShowUI": False},
            "moreSettings": {"unit": 0, "bitDepth": 8, "pageSize": 1, "layout": area, "brightness": 5, "nXferCount": 1}}
    to_file = {"transferMode": 1, "fileXfer": {"fileName": path("scan<%d>.jpg"), "fileFormat": 4, "jpegQuality": 50}}
    inner = [("getConfiguration", {"JPEGQuality": 0}), ("setConfiguration", {"JPEGQuality": 50, "Flip": [0]}),
             ("getImage", {"index": 0, **area, "imageType": 1, "quality": 50}), ("Mirror", [0]),
             ("convertToBW", {"index": 0, "method": "adaptiveThreshold", "adaptiveMethod": "gaussian", "blockSize": 9,
                              "constValue": 3}), ("convertToBW", {"index": 0, "threshold": 100}),
             ("perspective", {"index": 0, "quad": [5, 5, 70, 8, 66, 50, 3, 44]}), ("getDeviceStatus", device),
             ("isBlankImage", {"index": 0, "minBlockHeight": 2, "maxBlockHeight": 9, "blockType": 2}),
             ("setAppIdentity", {"useApp2": True, "protocolMajor": 2, "protocolMinor": 3}),
             ("setProperties", {"fileExtensionPolicy": "allowNumeric"})]
    forms = {
        "ActiveUI": [["18.5.0", "visit", 1, "", False, 1, 5, ""], ["12.0.0"]],
        "runCommand": [[{"command": name, "parameter": value}] for name, value in inner],
        "SendEventToScannerUI": [[{"sequence": 1, "type": 3, "x": 1, "y": 1, "wnd": 1, "wnds": "1"}]],
        "setOperationTimeout": [[{"operation": "pageTransfer", "timeout": 60000}]],
        "setCaptureResult": [[{"type": 3, "pages": [0], "metadata": "x"}]],
        "SelectSourceEx GetCustomDSDataEx": [[device, 1]],
        "SetCustomDSDataEx": [["QUJD", device]],
        "GetCapabilities": [[[0x0101, 0x1118], device]],
        "SetCapabilities": [[capabilities]],
        "Capability": [[0x0101], [0x1118], [0x1114], [0x1005]],
        "AcquireImage": [[{"Device": device, "IfShowUI": False, "Resolution": 25, "PixelType": 0, "EnableEvents": 7,
                           "XferCount": 1, "IfCloseSourceAfterAcquire": True, "extendedImageInfoQueryLevel": 2}]],
        "StartScan": [[scan], [Text(scan | to_file)]],
        "SelectWebcam": [["Virtual Camera"]],
        "SetResolution": [["320 x 240"]],
        "PlayVideo": [["play", 50], ["pause"]],
        "GetImageByIndex": [["0", 50, 40, 80, 1], ["0", 50, 40, 80, RGBA], ["0", 1], ["0", -1, -1, 50]],
        "UpdateImage GetSkewAngleFromBinary": [[Text(raw)], [Text(raw | {"imageType": 3})], [len(PAYLOAD)]],
        "SetSelectedImages": [[0, "0,1"]],
        "RotateEx": [[0, 30, False, 2]],
        "ChangeImageSize SetDPI GetImageSize": [[0, 60, 40, 1, 2], [0, 60, 40, 5, 5], [0, 200, 90, 3, 3]],
        "ChangeBitDepth": [[0, 4, True], [0, 8, False]],
        "AddText": [[0, 5, 5, "text", 255, 65280, 0.2, 0.5]],
        "CreateTextFont": [[20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"]],
        "LoadImage ConvertPDFToImage IsTextBasedPDF": [[path("in.pdf"), 3, True], [path("in.png"), 0]],
        "IsRasterizationRequired": [[{"file": path("in.pdf")}]],
        "LoadImageEx": [[path("in.tif"), 2, 3, True]],
        "LoadImageFromBase64Binary": [[base64.b64encode(PNG_FILE).decode(), 3, 0, True]],
        "LoadImageFromBytes": [[len(PAYLOAD), 0, 3, "", 0, 0, 1, True, True],
                               [len(PAYLOAD), 0, 3, path("piece.png"), 0, 2 * len(PAYLOAD), 0]],
        "SaveAsBMP SaveAsJPEG SaveAsPNG SaveAsPDF SaveAsTIFF SaveAsGIF SaveAllAsMultiPageTIFF SaveAllAsPDF "
        "SaveBlobToFile SetFileXferInfo GetCustomDSData SaveOCRRestult": [[path("out"), 0, 3]],
        "SaveSelectedImagesAsMultiPagePDF SaveSelectedImagesAsMultiPageTIFF": [[path("out"), "0,1", 0]],
        "ShowFileDialog": [[True, "PNG|*.png", 0, "png", path("out"), False, True, 0, 3]],
        "ConvertToBlob ConvertToBase64 GetSelectedImagesSize": [[type, "0,1", setup, 1] for type in range(5)],
        "GenerateURLForUploadData": [["a", "b", 4, "0,1", setup]],
        "OutputSelectedArea": [[[{"index": 0, "left": 5, "top": 5, "width": 20, "height": 20}], 3, 2]],
        "SaveSelectedImagesToBytes": [[3, 0, "", 0, 0], [3, 0, "", 10, 100], [3, -2, path("in.png"), False]],
        "SaveSelectedImagesToBase64Binary": [[3, 0, 0, "0"], [3, 10, 100, "0"]],
        "SetPDFReaderOptions": [[{"convertMode": 1, "password": "", "renderOptions": {
            "resolution": 50, "renderAnnotations": True, "renderGrayscale": True, "maxWidth": 99, "maxHeight": 99}}]],
        "SetPDFSettings": [[Text(pdf)]],
        "SetTiffCustomTag": [[700, "QUJD", True], [256, "x", False]],
        "TiffPageCount SplitTiff FileExists GetFile GetFileSize EncodeAsBase64 SetCustomDSData": [
            [path("in.tif"), 1, path("part.tif")]],
        "MergeTiff KVTCopyFile": [[path("in.tif"), path("copy.tif")]],
        "KVTDeleteFile KVTDeleteFolder FolderExists": [[path("copy.tif")], [path("folder")]],
        "FTPDownload FTPDownloadEx": [["in.tif", 2, 0, True]],
        "FTPUpload FTPUploadEx": [[0, "up/out.png", 3]],
        "FTPUploadAllAsPDF FTPUploadAllAsMultiPageTIFF FTPUploadAsMultiPagePDF FTPUploadAsMultiPageTIFF": [
            ["out", "0,1"]],
        "CreateLocalStorage": [[Text({"password": "secret", "metadata": "{}"})]],
        "SaveToLocalStorage LoadFromLocalStorage RemoveLocalStorage": [
            [Text(document | {"indices": [1, 0], "maxThreads": 2, "integrityCheckLevel": 0})]],
        "LocalStorageExist": [[document["uid"]]],
        "GetAddOnVersion": [["pdf", "QVCodecx64.dll"]],
        "PrintEx": [[False, "0,1"]],
        "OCROnnx DetectPageOrientation": [[{"index": 0, "options": {"language": "eng"}}]],
        "UpdateOCRResult": [[0, Text(words)]],
        "SaveOCRResult": [[1, "0", type, path("out"), "text/plain"] for type in range(3)],
        "OCRRecognize": [[0, 0, path("in.png"), 5, 5, 60, 40, "", False, 0, "eng", 3, 2, "0"]],
        "OCRProRecognize": [
            [{"inputType": "index", "input": [0], "settings": {"languages": "eng", "outputFormat": 1}}]],
    }
    return {name: calls for names, calls in forms.items() for name in names.split()}


class Client:
    """A page with images, an open scanner and a document, so that commands get past their first checks."""

    def __init__(self, sandbox, page, ftp):
        self.sandbox, self.page, self.ftp, self.random = sandbox, page, ftp, sandbox.random
        self.burst = self.random.choice([1, 3, 8])  # commands under way at a time, in the client's queues side by side
        self.pending = []
        # The answers decide when the images are renewed. Renewals draw on a generator of their own, so that the seed
        # alone decides every input.
        self.renewals = Random(self.random.random())
        self.lay_files()
        page.activate()
        for command in [("LogLevel", self.random.choice([0, 0, 0, 1])), ("IfShowFileDialog", False),
                        ("IfShowUI", False), ("FTPUserName", USER), ("FTPPassword", PASSWORD), ("FTPPort", ftp.port),
                        ("SelectSourceByIndex", 0), ("OpenSource",)]:
            page.ok(*command)
        self.calls = sound_calls(sandbox.path, page.ok("CreateLocalStorage", ""))
        self.renew_images()

    def lay_files(self):
        folder = self.sandbox.files
        (folder / "folder").mkdir(parents=True, exist_ok=True)
        (folder / "in.png").write_bytes(PNG_FILE)
        (folder / "in.tif").write_bytes(multi_page_tiff(picture(1), picture(2)))
        text_pdf(folder / "in.pdf", "One")

    def renew_images(self):
        self.page.ok("RemoveAllImages")
        self.page.ok("MaxImagesInBuffer", 100)
        self.page.ok("IfAllowLocalCache", True)
        for mode in self.renewals.sample(["1", "L", "P", "RGB", "RGBA"], 2):
            load(self.page, encoded(picture(3, mode=mode)))

    def keep_images_usable(self):
        """Enough to work on, and too few and small to make every later command slow."""
        changes = [json.loads(event.result[1]) for event in self.page.events if event.event == "OnBitmapChanged"]
        self.page.events.clear()
        images = [image for change in changes for image in change["images"] or []]
        sizes = [(image.get("width", 0), image.get("height", 0)) for image in images]
        if any(not 2 <= change["count"] <= MOST_IMAGES for change in changes[-1:]) or \
                any(width * height > MOST_PIXELS or max(width, height) > 10_000 for width, height in sizes):
            self.renew_images()

    def attack(self, name):
        # Numbers pass for every type. These suit an image and a rectangle in it.
        numbers = [self.random.choice([0, 0, 0, 1]), 1, 3, 60, 40, 1, 1]
        del numbers[self.random.choice([0, 1, 1, 2, 3, 5, 7, 7, 7]):]
        parameters = repeatedly(mutate_value, self.random, self.random.choice(self.calls.get(name, [numbers])))
        parameters = plain(parameters if isinstance(parameters, list) else [parameters])
        if name.startswith(("FTPDownload", "FTPUpload")):
            parameters.insert(0, "127.0.0.1")

        if name in FTP_ADDRESS:
            self.await_answers()
        self.sandbox.note_input([name, *parameters])
        command = self.page.post(name, *parameters, payload=PAYLOAD if name in TAKES_PAYLOAD else None)
        if name not in ECHOES:
            self.pending.append(command)
        if name in ENDS_CLIENT or name in FTP_ADDRESS or len(self.pending) == self.burst:
            self.await_answers()
            if name in FTP_ADDRESS:
                self.page.ok("FTPPort", self.ftp.port)
                self.page.ok("ProxyServer", "")
            if name not in ENDS_CLIENT:
                self.keep_images_usable()

    def await_answers(self):
        while self.pending:
            self.sandbox.tally["accepted"] += not self.page.answer(self.pending.pop()).error


def run(sandbox, count):
    random = sandbox.random
    names = (ROOT / "tests/e2e/command_names.txt").read_text().split()
    forms = sound_calls(sandbox.path, {"uid": ""})
    assert set(forms) <= set(names), f"no such commands: {set(forms) - set(names)}"
    # Each command once, as far as the count goes. Of the rest, half are those that take the most.
    structured = [name for name, calls in forms.items() for _ in calls if not SLOW.search(name)]
    quick = [name for name in names if not SLOW.search(name)]
    plan = names + [random.choice(random.choice([structured, quick])) for _ in range(count - len(names))]
    plan = random.sample(plan, count)

    sandbox.host.configure(**{"AllowAccessLocalFileDirectly": "TRUE", "Access-Control-Allow-Origin": "*"})
    host = sandbox.start()
    logging.disable()  # the FTP server's
    with FtpServer(sandbox.files) as ftp:
        while plan:
            with StrictPage(host) as page:
                client = Client(sandbox, page, ftp)
                for _ in range(min(COMMANDS_FOR_EACH_CLIENT, len(plan))):
                    client.attack(name := plan.pop())
                    if name in ENDS_CLIENT:
                        break
                client.await_answers()
