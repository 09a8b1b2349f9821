"""PDF merge jobs over REST."""
from concurrent.futures import ThreadPoolExecutor

import pytest
import requests

from harness.host import found_below
from harness.images import NO_EVENTS, encoded, multi_page_tiff, picture, pixels
from harness.pdf import (check_pdf, clashing_form, difference, encrypted, form_likeness, form_pdf, image_list, odd_pdfs,
                         page_texts, pdf_info, rendered, stored_images, text_pdf, tool)
from harness.rest import Api, failure, ok, page_number
from harness.wine import PATIENCE, windows_path

MERGE_JOBS = "/api/storage/pdf/merge-jobs"
A, B, C = [picture(seed) for seed in range(3)]
LOSSLESS, JPEG = 3, 5


class MergeJob(Api):
    def __init__(self, api, **settings):
        created = ok(api.post(MERGE_JOBS, json=settings), 201)
        assert created.headers["Content-Type"] == "text/plain"
        self.uid = created.text
        self.password = settings.get("password", "")
        super().__init__(api.host, f"{MERGE_JOBS}/{self.uid}")

    def add(self, **options):
        return self.post("/sources", **options)

    def pdf(self):
        content = ok(self.get("/content"))
        assert content.headers["Content-Type"] == "application/pdf"
        (file := self.host.home.parent / "merged.pdf").write_bytes(content.content)
        check_pdf(file, self.password)
        return file


@pytest.fixture
def pdf(tmp_path):
    return lambda *texts: text_pdf(tmp_path / "source.pdf", *texts).read_bytes()


@pytest.mark.parametrize("kinds", [("drawn", "drawn"), ("drawn", "kept"), ("kept", "drawn"), ("clashing", "clashing")])
def test_each_merged_form_page_renders_as_its_source_did(api, tmp_path, kinds):
    """Clashing forms name two fonts alike in their default resources and in their appearances' own."""
    if kinds[0] == "clashing":
        sources = [clashing_form(tmp_path / "first.pdf", "Other", ("Courier-Bold", "Times-Roman")),
                   clashing_form(tmp_path / "second.pdf", "Clear", ("Helvetica", "Courier"))]
    else:
        sources = [form_pdf(tmp_path / f"{number}.pdf", kind, number) for number, kind in enumerate(kinds)]
    by_file, by_document = MergeJob(api), MergeJob(api)
    for source in sources:
        ok(by_file.add(data=source.read_bytes()))
        ok(by_document.add(json={"source": {"uid": api.create_document(source.read_bytes()).uid}}))
    for job in (by_file, by_document):
        merged = job.pdf()
        for page, source in enumerate(sources, 1):
            assert difference(rendered(merged, page), rendered(source)) <= form_likeness(kinds), (job.uid, page)


def test_sources_of_every_kind_are_merged_in_order_across_a_restart(api, host, pdf):
    job = MergeJob(api, title="Merged")
    assert failure(job.get("/content")) == (400, -1033)
    ok(job.add(data=multi_page_tiff(A, B), params={"compression": LOSSLESS}))
    assert pdf_info(job.pdf())["Title"] == "Merged"
    host.restart()

    host.script_scanner(resolution=50)
    ok(job.add(files={"file": ("two.pdf", pdf("one", "two"))}))
    ok(job.add(json={"source": ok(api.create_job().get("/next-page-info")).json()["url"]}))
    document = api.create_document(pdf("three", "four"), encoded(C), password="secret")
    named = {"uid": document.uid, "password": "secret"}
    ok(job.add(json={"source": named, "compression": LOSSLESS}))
    size = ok(job.add(json={"source": named | {"pages": [1, "0-1"]}})).json()
    assert ok(job.add(json={"source": {"uid": api.create_document().uid}})).json() == size

    merged = job.pdf()
    assert size == {"size": merged.stat().st_size} and pdf_info(merged)["Title"] == "Merged"
    assert page_texts(merged) == ["", "", "one", "two", "", "three", "four", "", "four", "three", "four"]
    first, second, scanned, last = stored_images(merged)
    assert pixels(first, second, last) == pixels(A, B, C) and page_number(scanned) == 1

    assert failure(api.get(f"/api/storage/documents/{job.uid}")) == (403, -1043)
    ok(job.delete(), 204)
    attempts = [job.get("/content"), job.add(data=pdf("late")), job.delete()]
    assert {failure(attempt) for attempt in attempts} == {(404, -1040)}


def test_images_are_converted_as_their_request_says(api):
    job = MergeJob(api)
    ok(job.add(data={"compression": JPEG, "scaleFactor": 0.5}, files={"file": ("a.png", encoded(A))}))
    ok(job.add(data=encoded(A), params={"compression": LOSSLESS}))
    assert [image.size for image in stored_images(job.pdf())] == [(60, 40), (120, 80)]
    assert [coding for _, _, coding, _ in image_list(job.pdf())] == ["jpeg", "image"]


def test_passwords_of_the_job_and_of_a_source(api, pdf, tmp_path):
    assert failure(api.post(MERGE_JOBS, json={"password": "s" * 33})) == (400, -2113)
    job = MergeJob(api, password="result")
    ok(job.add(data=pdf("one")))
    locked = encrypted(text_pdf(tmp_path / "locked.pdf", "two"), "source").read_bytes()
    assert failure(job.add(data=locked, headers={"KVT-SOURCE-PASSWORD": "wrong"})) == (400, -1200)
    ok(job.add(data=locked, headers={"KVT-SOURCE-PASSWORD": "source"}))
    assert page_texts(job.pdf(), "result") == ["one", "two"]
    assert pdf_info(job.pdf(), "-upw", "result")["Encrypted"].startswith("yes")


def test_a_source_that_fails_merges_nothing(api, pdf):
    job = MergeJob(api)
    ok(job.add(data=pdf("one")))
    before = job.pdf().read_bytes()
    document = api.create_document(multi_page_tiff(A, B, C))
    document.damage(2)
    cases = [
        ({}, (400, -2113)),
        ({"data": b"no image at all"}, (400, -1111)),
        ({"data": b"%PDF-1.4 and nothing more"}, (400, -1200)),
        ({"data": encoded(A), "params": {"scaleFactor": 0}}, (400, -2113)),
        ({"data": encoded(A), "params": {"scaleFactor": "inf"}}, (400, -2113)),
        ({"data": encoded(A), "params": {"scaleFactor": 1e30}}, (400, -1034)),
        ({"json": {"source": 1}}, (400, -2113)),
        ({"json": {"source": {"document": {"uid": document.uid}}}}, (400, -2113)),
        ({"json": {"source": {"uid": "unknown"}}}, (404, -1040)),
        ({"json": {"source": {"uid": document.uid, "password": "wrong"}}}, (403, -1043)),
        ({"json": {"source": {"uid": document.uid, "pages": [0, 9]}}}, (400, -1033)),
        ({"json": {"source": {"uid": document.uid}}}, (400, -1001)),
    ]
    assert [failure(job.add(**request)) for request, _ in cases] == [refusal for _, refusal in cases]
    assert job.pdf().read_bytes() == before


def test_a_pdf_that_loads_also_merges(api, page, tmp_path):
    job = MergeJob(api)
    names = iter(range(99))
    counts = []
    for pdf, count, _ in odd_pdfs(lambda suffix: tmp_path / f"{next(names)}{suffix}"):
        ok(job.add(data=pdf.read_bytes()))
        page.ok("LoadImage", windows_path(pdf), NO_EVENTS)
        counts.append(count)
    (merged := tmp_path / "merged.pdf").write_bytes(ok(job.get("/content")).content)  # with the damage as it came
    assert page.ok("HowManyImagesInBuffer") == int(tool("qpdf", "--show-npages", merged).stdout) == sum(counts)


def test_a_merged_pdf_that_cannot_be_read_is_not_overwritten(api, host, pdf):
    job = MergeJob(api)
    ok(job.add(data=pdf("one")))
    stored, = (file for file in found_below(host.home, "*.bin")
               if file.parent.name == job.uid and file.stem != "storage")
    away = stored.rename(host.home / "away")
    assert failure(job.add(data=pdf("two"))) == (400, -1001)
    away.rename(stored)
    assert page_texts(job.pdf()) == ["one"]


def test_sources_sent_at_once_are_all_merged(api, host, pdf):
    job = MergeJob(api)
    texts = [f"page{number}" for number in range(8)]

    def send(file):
        with requests.Session() as session:
            session.trust_env = False
            ok(session.post(f"{host.url}{job.prefix}/sources", data=file, timeout=PATIENCE))

    with ThreadPoolExecutor(len(texts)) as pool:
        list(pool.map(send, [pdf(text) for text in texts]))
    assert sorted(page_texts(job.pdf())) == texts
