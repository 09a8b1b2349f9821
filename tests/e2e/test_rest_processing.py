"""Barcodes, blank pages, rotation and skew over REST."""
import json
import subprocess

import pytest
from PIL import Image, ImageDraw

from harness.images import decoded, encoded, multi_page_tiff, picture, pixels
from harness.rest import Api, failure, ok, page_number, picture_of
from harness.wine import windows_path

A, B = picture(0), picture(1, size=(90, 50))
BLANK = Image.new("L", (800, 600), "white")


@pytest.fixture
def process(host):
    return Api(host, "/api/process/")


def lines(degrees=0):
    """Like text, turned counter-clockwise."""
    image = BLANK.copy()
    for y in range(100, 500, 50):
        for x in range(100, 700, 30):
            ImageDraw.Draw(image).rectangle((x, y, x + 22, y + 24), "black")
    return image.rotate(degrees, Image.BICUBIC, fillcolor="white")


def result(response):
    return ok(response).json()["result"]


def test_barcodes_are_read_from_a_file_and_from_a_document(api, process):
    code = subprocess.run(["zint", "-b", "QRCODE", "-d", "Invoice 42", "--scale=4", "--direct", "--filetype=png"],
                          capture_output=True, check=True).stdout
    sheet = BLANK.copy()
    sheet.paste(decoded(code).convert("L"), (200, 100))
    for settings in (None, "SPEED", "balance", '{"ImageParameter": {}}'):
        found, = ok(process.post("read-barcode", data=encoded(sheet), params={"settings": settings})).json()
        assert (found["text"], found["formatName"]) == ("Invoice 42", "QR_CODE")

    document = api.create_document(multi_page_tiff(BLANK, sheet))
    for page, texts in enumerate([[], ["Invoice 42"]]):
        source = {"document": {"uid": document.uid, "pages": [page]}}
        assert [found["text"] for found in ok(process.post("read-barcode", json={"source": source})).json()] == texts


def test_blank_pages_and_skew(process):
    file = multi_page_tiff(BLANK, lines(), lines(4))

    def run(name, **settings):
        return result(process.post(name, data={"settings": json.dumps(settings)}, files={"file": ("a.tif", file)}))

    assert result(process.post("check-blank", data=file)) is True
    assert run("check-blank", index=1) is False
    assert run("check-blank", index=1, minBlockHeight=40, maxBlockHeight=60) is True
    assert run("calculate-skew-angle", index=0) == 0
    assert run("calculate-skew-angle", index=1) == pytest.approx(0, abs=0.5)
    assert run("calculate-skew-angle", index=2) == pytest.approx(4, abs=0.5)


def test_rotate_answers_the_image_that_it_turned(api, process):
    document = api.create_document(multi_page_tiff(A, B), password="secret")
    source = {"document": {"uid": document.uid, "password": "secret"}}

    def rotate(**settings):
        answer = picture_of(process.post("Rotate", json={"source": source, "settings": settings}))
        assert answer.format == "PNG"
        return answer

    assert rotate(rotation=30).size == A.size
    assert pixels(rotate(index=1, rotation=180, keepSize=False)) == pixels(B.rotate(180))
    assert rotate(index="1", rotation=90, keepSize=False).size == (50, 90)
    assert pixels(*document.pictures()) == pixels(A, B)


def test_refused_processes(api, process):
    document = api.create_document(multi_page_tiff(A, B))
    document.damage(1)
    file = encoded(A)

    def of_document(**members):
        return {"json": {"source": {"document": {"uid": document.uid} | members}}}

    cases = [
        ("sharpen", {"data": file}, (404, -2118)),
        ("rotate", {}, (400, -2113)),
        ("rotate", {"data": file}, (400, -2202)),
        ("rotate", {"data": file, "params": {"settings": "90"}}, (400, -2202)),
        ("rotate", {"data": file, "params": {"settings": '{"rotation": 90, "index": 1}'}}, (400, -1033)),
        ("rotate", {"data": file, "params": {"settings": '{"rotation": []}'}}, (400, -2201)),
        ("read-barcode", {"data": file, "params": {"settings": "[1]"}}, (400, -2113)),
        ("check-blank", {"data": b"no image at all"}, (400, -1111)),
        ("check-blank", {"data": encoded(A, "PDF")}, (400, -1035)),
        ("read-barcode", {"data": encoded(A, "PDF")}, (400, -1035)),
        ("check-blank", {"json": {"source": {"uid": document.uid}}}, (400, -2113)),
        ("check-blank", of_document(pages=["0-1"]), (400, -2113)),
        ("check-blank", of_document(), (400, -2113)),
        ("check-blank", of_document(password="wrong"), (403, -1043)),
        ("check-blank", of_document(uid="unknown"), (404, -1040)),
    ]
    assert [failure(process.post(name, **request)) for name, request, _ in cases] == [refusal for *_, refusal in cases]


def test_commands_on_the_pages_of_a_job(api, host, process):
    host.script_scanner(resolution=100)
    job = api.create_job()
    infos = [ok(job.get("/next-page-info")).json() for _ in range(3)]
    width, height = job.next_page(page=0).size

    def run(**body):
        return job.post("/process", json=body)

    assert result(run(command="Rotate", page="1", parameters=[90, False])) is True
    assert [result(run(command="GetImageWidth", page=page)) for page in (0, infos[1]["imageuid"])] == [width, height]
    assert result(run(command="GetImageWidth", parameters=[infos[1]["imageId"]])) == height
    assert result(run(command="convertToBW", page=2, parameters={"threshold": 128})) is True
    assert (job.next_page(page=1).size, job.next_page(page=2).mode) == ((height, width), "1")
    turned = process.post("rotate", json={"source": infos[1]["url"], "settings": {"rotation": 90, "keepSize": False}})
    assert picture_of(turned).size == (width, height)

    for body in [{"page": 0}, {"command": "RotateLeft"}, {"command": "RotateLeft", "page": "last"}]:
        assert failure(run(**body)) == (400, -2113), body
    assert failure(run(command="Rotate", page=0)) == (400, -2202)
    assert failure(run(command="RotateLeft", page=999)) == (400, -1033)

    assert result(run(command="RemoveImage", page=1)) is True
    assert page_number(job.next_page()) == 1
    assert failure(job.get("/next-page")) == (400, -1035)
    assert job.remaining_pages() == [3] and job.state()["status"] == "completed"


def test_a_job_s_commands_pass_the_file_gate_and_never_name_a_file_directly(stopped_host, tmp_path):
    (file := tmp_path / "secret.png").write_bytes(encoded(A))
    stopped_host.configure(**{"AllowAccessLocalFileDirectly": "TRUE", "Access-Control-Allow-Origin": "http://localhost"})

    def run(job, command, *parameters):
        return job.post("/process", json={"command": command, "parameters": parameters})

    job = Api(stopped_host.start()).create_job(autoRun=False)
    assert result(run(job, "FileExists", windows_path(file))) is True
    assert failure(run(job, "SaveSelectedImagesToBytes", 0, 0, windows_path(file))) == (400, -2112)

    stopped_host.configure(EnableFileAccess="FALSE")
    api = Api(stopped_host.restart())
    assert failure(run(api.create_job(autoRun=False), "EncodeAsBase64", windows_path(file))) == (400, -2134)
    ok(api.delete(api.create_job(config={"KVTDeleteFile": windows_path(file)}).prefix), 204)
    assert file.exists()
