"""The REST API, spoken as an ordinary HTTP client speaks it."""
import http.client

from . import wine
from .host import found_below
from .images import decoded, frames
from .wine import PATIENCE

JOBS = "/api/device/scanners/jobs"
DOCUMENTS = "/api/storage/documents"
SYSADMIN_PASSWORD = "open sesame"


class Api:
    """Requests below one path, with the same headers. Keyword arguments are those of `requests`."""

    def __init__(self, host, prefix="", headers=None):
        self.host = host
        self.prefix = prefix
        self.headers = headers or {}

    def request(self, method, path="", headers=None, **options):
        return self.host.request(method, self.prefix + path, headers=self.headers | (headers or {}), **options)

    def get(self, path="", **options):
        return self.request("GET", path, **options)

    def post(self, path="", **options):
        return self.request("POST", path, **options)

    def patch(self, path="", **options):
        return self.request("PATCH", path, **options)

    def delete(self, path="", **options):
        return self.request("DELETE", path, **options)

    def begin(self, method, path=""):
        """Sends a request on a connection of its own, which is for `getresponse` or `close`."""
        connection = http.client.HTTPConnection("127.0.0.1", self.host.port, timeout=PATIENCE)
        connection.request(method, self.prefix + path, headers=self.headers)
        return connection

    def create_job(self, **body):
        """The scanner may be silent for longer than by default: a slow machine is no fault of the scanner."""
        body = {"scannerFailureTimeout": PATIENCE} | body
        return Job(self, ok(self.post(JOBS, json=body), 201).json())

    def create_document(self, *files, password=None):
        """With the pages of the files."""
        api = Api(self.host, headers=self.headers | ({"KVT-DOC-PASSWORD": password} if password else {}))
        document = Document(api, ok(api.post(DOCUMENTS), 201).json()["uid"])
        for file in files:
            ok(document.post("/pages", data=file))
        return document

    def log_in(self):
        return self.with_token(ok(self.post("/api/server/login", json={"password": SYSADMIN_PASSWORD}), 201))

    def issue_token(self, role="user", **claims):
        """The API as the holder of a new token sees it."""
        claims = {"username": "Ann", "userid": "ann", "role": role, "allowedIPDomains": ["localhost"]} | claims
        return self.with_token(ok(self.post("/api/auth/tokens", json=claims), 201))

    def with_token(self, response):
        api = Api(self.host, headers={"Authorization": "Bearer " + response.json()["accessToken"]})
        api.token = response.json()
        return api


class Job(Api):
    def __init__(self, api, created):
        self.created = created
        self.uid = created["jobuid"]
        super().__init__(api.host, f"{JOBS}/{self.uid}", api.headers)

    def state(self):
        return ok(self.get()).json()

    def start(self):
        assert ok(self.patch(json={"status": "running"})).json() == {"status": "running"}
        return self

    def next_page(self, **query):
        return picture_of(self.get("/next-page", params=query))

    def remaining_pages(self):
        """The numbers of the pages that have not been fetched. When it returns, the scan is over."""
        numbers = []
        while (response := self.get("/next-page")).status_code != 204:
            numbers.append(page_number(picture_of(response)))
        return numbers


class Document(Api):
    def __init__(self, api, uid):
        self.uid = uid
        super().__init__(api.host, f"{DOCUMENTS}/{uid}", api.headers)

    def page_uids(self):
        return [page["uid"] for page in ok(self.get()).json()["pages"]]

    def pictures(self, **query):
        return frames(ok(self.get("/content", params={"type": "image/tiff"} | query)).content)

    def damage(self, page=0):
        """Spoils the file of a page."""
        file, = found_below(self.host.home, self.page_uids()[page] + ".bin")
        file.write_bytes(b"damaged")


def require_tokens(stopped_host, *options):
    wine.run("corvantis-admin.exe", "set-policy", "required", *options, "--home", stopped_host.home,
             input=SYSADMIN_PASSWORD + "\n")
    return stopped_host


def ok(response, status=200):
    assert response.status_code == status, response.text[:500]
    return response


def failure(response):
    """The status and the code of a refusal."""
    assert not response.ok and response.json()["statusCode"] == response.status_code, response.text[:500]
    return response.status_code, response.json()["code"]


def picture_of(response):
    return decoded(ok(response).content)


def page_number(image, dpi=None):
    """The number that the virtual scanner has printed in binary. Without `dpi` the image is a whole A4 page."""
    dpi = dpi or image.width / 8.27
    grey = image.convert("L")
    return sum(1 << bit for bit in range(8) if grey.getpixel(((0.6 + 0.2 * bit) * dpi, 0.3 * dpi)) < 128)
