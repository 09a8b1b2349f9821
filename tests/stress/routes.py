"""Every REST route and prefix route, with damaged paths, queries, headers and bodies."""
import http.client
import json
import re
import shutil
from urllib.parse import quote

from harness.host import MODULE_PREFIX
from harness.images import add, encoded, picture
from harness.pdf import text_pdf
from harness.rest import JOBS, SYSADMIN_PASSWORD, Api, require_tokens
from harness.wine import BIN, PATIENCE, ROOT
from mutation import TEXTS, Text, mutate_bytes, mutate_value, plain, repeatedly
from sandbox import StrictPage

REQUESTS_FOR_EACH_SCENE = 100
DOCUMENTS, MERGE_JOBS, WEBVIEWS = "/api/storage/documents", "/api/storage/pdf/merge-jobs", "/api/app/webviews"
PNG_FILE = encoded(picture(1))
PREFIX_ROUTES = [("GET", "/img"), ("GET", "/file"), ("POST", "/fa/"), ("POST", "/f/"), ("POST", "/OCRPro"),
                 ("POST", "/upload"), ("GET", "/RemoveAllAuthorizations")]


def all_routes():
    """(method, pattern, name)"""
    table = re.findall(r'\{"(/[^"]+)",\s*\{(\{.*?\})\}\}', (ROOT / "src/rest/routes.cpp").read_text(), re.S)
    return [*((method.upper(), pattern, name) for pattern, row in table
              for method, name in re.findall(r"(\w+), (\w+)", row)),
            *((method, MODULE_PREFIX + path, path) for method, path in PREFIX_ROUTES),
            ("GET", "/upload-data", "/upload-data"), ("GET", "/{file}", "page")]


class Scene:
    """A page, a scan job, a document, a merge job and a webview for the requests to name."""

    def __init__(self, sandbox, api, page):
        self.sandbox, self.api, self.page, self.random = sandbox, api, page, sandbox.random
        add(page, picture(1))
        self.pdf = text_pdf(sandbox.files / "in.pdf", "One").read_bytes()
        self.job = api.create_job(autoRun=self.random.random() < 0.7, scannerFailureTimeout=0).uid
        self.document = api.post(DOCUMENTS).json()["uid"]
        for _ in range(3):
            self.pages = api.post(f"{DOCUMENTS}/{self.document}/pages", data=PNG_FILE).json()["pages"]
        self.merge_job = api.post(MERGE_JOBS).text.strip('"')
        self.token = api.issue_token().token["info"] if "Authorization" in api.headers else '{"uid": "none"}'
        self.webview = self.open_webview()

    def open_webview(self):
        """The application is there only for this one, so that it never follows a damaged address."""
        application = self.sandbox.host.home / "app/ZIDorarir.exe"
        application.parent.mkdir(exist_ok=True)
        shutil.copy(BIN / "doubles/webview_app.exe", application)
        created = self.api.post(WEBVIEWS, json={"requireWebsocket": True, "webviewCreateOptions": {"async": True}})
        application.unlink()
        return created.json()["webviewuid"]

    def close(self):
        self.api.delete(f"{WEBVIEWS}/{self.webview}")
        self.api.delete(f"{JOBS}/{self.job}")

    def path(self, pattern):
        session = self.webview if (not re.search("[jJ]obs", pattern)) == (self.random.random() < 0.9) else self.job
        known = {"session": session, "page": self.random.choice(["0", self.pages[0]["uid"]]), "file": "index.html",
                 "name": self.random.choice(["read-barcode", "check-blank", "rotate", "calculate-skew-angle"]),
                 "id": self.merge_job if "merge" in pattern else json.loads(self.token)["uid"] if "auth" in pattern
                 else self.document}
        return re.sub(r"\{(\w+)\}", lambda name: known[name[1]] if self.random.random() < 0.85
                      else escaped(self.random.choice(TEXTS)), pattern)

    def queries(self):
        pdf = {"title": "T", "version": "1.5", "pageType": 1, "compression": 5, "password": "secret"}
        image = {"type": self.random.choice(["application/pdf", "image/tiff", "image/png", "image/jpeg", "image/dib"]),
                 "quality": 50, "rotation": 30, "scaleFactor": 0.5, "width": 50, "height": 40}
        return {
            "GetScanners": {"type": 64, "timeout": 1},
            "GetJobCapabilities": {"caps": "4353,4354"},
            "GetJobSettings": {"showui": "false"},
            "NextPage NextPageInfo": {"page": 0, "timeout": 60, **image},
            "GetJobContent GetDocumentContent GetMergeJobContent": {"pages": "0-1", **image, **pdf},
            "AddDocumentPages AddMergeJobSource RunProcess": {"insertPos": 1, "scaleFactor": 0.5, "rotation": 90},
            "/img": {"id": self.page.id, "index": 0, "width": 50, "height": 40, "quality": 50, "type": 1},
            "/file": {"p": self.sandbox.path("in.pdf")},
            "/upload /upload-data": {"id": self.page.id, "GUID": "1"},
        }

    def bodies(self):
        document = {"uid": self.document, "password": ""}
        url = f"{self.api.host.url}{MODULE_PREFIX}/img?id={self.page.id}&index=0"
        sources = [{"document": document, "pages": ["0-1"], "method": "COPY"}, document | {"pages": [0, "1"]}, url,
                   f"{self.api.host.url}{JOBS}/{self.job}/next-page?page=0"]
        settings = {"angle": 30, "keepSize": True, "minBlockHeight": 2, "maxBlockHeight": 9, "left": 1, "top": 1,
                    "right": 50, "bottom": 40}
        application = {"appOptions": {"a": 1}, "webviewCreateOptions": {"async": True}, "requireWebsocket": True,
                       "appCreateOptions": {"homePage": self.api.host.url}, "url": self.api.host.url}
        return {
            "ServerLogin CreateDocument CreateMergeJob": [{"password": SYSADMIN_PASSWORD, "title": "T", "pageType": 1}],
            "ChangeServer": [{"logLevel": 0}],
            "CreateToken": [{"username": "Ann", "userid": "ann", "role": "user", "duration": 60,
                             "allowedIPDomains": ["localhost"], "scannerManagement": {"allowListScanners": True},
                             "documentManagement": {"allowCreateDocuments": True, "defaultPassword": "x"}}],
            "CreateWebview CreateCapture": [application],
            "RunWebviewScript SetScriptResult SetWebviewResult SetCaptureResult": [{"script": "echo QUJD"}],
            "CreateScanJob": [{"autoRun": True, "config": {"Resolution": 25, "PixelType": 1, "XferCount": 1},
                               "caps": {"exception": "fail", "capabilities": [{"capability": 257, "curValue": 1}]},
                               "output": {"document": document}, "checkFeederLoaded": True, "jobTimeout": 60,
                               "scannerFailureTimeout": 60, "requireWebsocket": True, "logLevel": 0},
                              {"device": Text({"name": "VmlydHVhbCBTY2FubmVy", "deviceType": 64}), "settings": "QUJD"}],
            "ChangeJobStatus": [{"status": "running"}, {"status": "canceled"}],
            "RunJobCommand": [{"command": "RotateEx", "page": 0, "parameters": [0, 30, True, 2]},
                              {"command": "isBlankImage", "page": "0", "parameters": settings}],
            "UpdateDocumentMetadata": [{"metadata": {"a": [1]}}],
            "AddDocumentPages AddMergeJobSource RunProcess PostWebviewSource": [
                PNG_FILE, self.pdf, *({"source": source, "insertPos": 1, "scaleFactor": 0.5, "quality": 50,
                                       "pageType": 1, "compression": 5, "settings": settings} for source in sources)],
            "/fa/ /f/": [{"id": self.page.id, "cmdId": "1", "ipfrom": "127.0.0.1", "method": "GetImageByIndex",
                          "parameter": ["0", 50, 40]}],
            "/OCRPro": [{"inputFile": [self.sandbox.path("in.pdf")], "settings": {"outputFormat": 0}}],
        }

    def make_request(self, pattern, name):
        random = self.random

        def entry(table, default):
            return next((value for names, value in table.items() if name in names.split()), default)

        query, body = entry(self.queries(), {}), random.choice(entry(self.bodies(), [b""]))
        headers = {"KVT-API-VERSION": "20250428", "KVT-DOC-PASSWORD": "",
                   "KVT-SOURCE-PASSWORD": "", "Content-Type": "application/json", **self.api.headers}
        if query and (not body or random.random() < 0.3):
            query = {key: query[key] for key in query if random.random() < 0.7 or key in ("id", "index", "page")}
            query = repeatedly(mutate_value, random, query)
        elif isinstance(body, dict):
            body = repeatedly(mutate_value, random, body)
        if not isinstance(body, bytes):
            body = json.dumps(plain(body)).encode()
        # Bytes are damaged only where they hold no path or address.
        if body in (b"", PNG_FILE, self.pdf) and random.random() < 0.5:
            headers["Content-Type"] = "multipart/form-data; boundary=B"
            body = mutate_bytes(random, b'--B\r\nContent-Disposition: form-data; name="f"; filename="a.png"\r\n'
                                        b"Content-Type: image/png\r\n\r\n" + body + b"\r\n--B--\r\n")
        if random.random() < 0.15:
            headers[random.choice(list(headers))] = escaped(random.choice(TEXTS))
        pairs = [*query.items()] if isinstance(query, dict) else [(query, "")]
        if name in ("RunWebviewScript", "PostWebviewSource"):
            pairs.append(("timeout", 1))  # the page answers only what it understands
        return self.path(pattern) + "?" + "&".join(f"{escaped(k)}={escaped(v)}" for k, v in pairs), body, headers

    def attack(self, method, pattern, name):
        target, body, headers = self.make_request(pattern, name)
        self.sandbox.note_input((method, target, body, headers), f"{target}\n{headers}\n".encode() + body)
        connection = http.client.HTTPConnection("127.0.0.1", self.api.host.port, timeout=PATIENCE)
        connection.request(method, target, body, headers)
        response = connection.getresponse()
        answer = response.read()
        connection.close()
        assert response.status != 500, answer
        self.sandbox.tally["accepted"] += response.status < 300
        if name == "CreateScanJob" and response.status == 201:
            job = json.loads(answer)["jobuid"] if answer.startswith(b"{") else answer.decode()
            self.api.delete(f"{JOBS}/{job}")  # or it might keep the scanner from all later ones


def escaped(value):
    """Short enough for a request's header."""
    return quote(str(value)[:2000].encode(errors="surrogatepass"), safe=",")


def run(sandbox, count):
    random = sandbox.random
    routes = all_routes()
    # Each route once, as far as the count goes. Few of the rest delete what the others need.
    weights = [0.2 if method == "DELETE" else 4 if re.search("Content|Pages|Source|Process|Command|img", name) else 1
               for method, _, name in routes]
    plan = random.sample(routes + random.choices(routes, weights, k=max(count - len(routes), 0)), count)

    guarded = random.random() < 0.3
    if guarded:
        require_tokens(sandbox.host)
    api = Api(sandbox.start())
    api = api.log_in() if guarded else api
    api.headers["Origin"] = api.host.url
    while plan:
        with StrictPage(sandbox.host) as page:
            page.activate("", 0, "", False, 0, 5, api.token["accessToken"] if guarded else "")
            scene = Scene(sandbox, api, page)
            for _ in range(min(REQUESTS_FOR_EACH_SCENE, len(plan))):
                scene.attack(*plan.pop())
            scene.close()
