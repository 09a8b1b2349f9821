"""The example page, in a real browser."""
import os
import re
import shutil

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from harness.pdf import check_pdf, image_list, rendered
from harness.wine import PATIENCE, wait_until

BROWSER_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-proxy-server", "--disable-dev-shm-usage"]


class ExamplePage:
    def __init__(self, browser):
        self.browser = browser

    def __getitem__(self, selector):
        return self.browser.find_element(By.CSS_SELECTOR, selector)

    def until(self, condition):
        return WebDriverWait(self.browser, PATIENCE, poll_frequency=0.02).until(lambda _: condition())

    def thumbnails(self):
        """The shape of each that has been loaded."""
        sizes = self.browser.execute_script(
            "return [...document.images].map((image) => [image.naturalWidth, image.naturalHeight])")
        return ["upright" if height > width else "turned" for width, height in sizes if width]

    def scan(self):
        self.until(self["#scan"].is_enabled)
        Select(self["#resolution"]).select_by_value("100")
        self["#scan"].click()
        self.until(self["#scan"].is_enabled)


@pytest.fixture
def example(host, tmp_path, monkeypatch):
    monkeypatch.setenv("no_proxy", "localhost,127.0.0.1")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in [*BROWSER_FLAGS, f"--user-data-dir={tmp_path / 'browser'}", "--window-size=1180,720"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium does not start as root without it
    options.add_experimental_option("prefs", {"download.default_directory": str(tmp_path)})

    with webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options) as browser:
        browser.get(host.url)
        yield ExamplePage(browser)
        assert [entry for entry in browser.get_log("browser") if entry["source"] == "javascript"] == []


def test_scan_rotate_remove_and_download(example, tmp_path):
    example.scan()
    assert example["#status"].text == "Scanned 3 pages."

    example["li:nth-child(1) .remove"].click()
    example.until(lambda: example["#count"].text == "2 pages")
    example["li:nth-child(2) [data-turn=RotateRight]"].click()
    example.until(lambda: example.thumbnails() == ["upright", "turned"])

    example["#download"].click()
    document = tmp_path / "scan.pdf"
    example.until(document.exists)
    check_pdf(document)
    assert len(image_list(document)) == 2
    second_sheet, third_sheet = (rendered(document, page, dpi=100).convert("L") for page in (1, 2))
    assert second_sheet.getpixel((60, 30)) > 128 > second_sheet.getpixel((80, 30))  # its number, in binary
    assert third_sheet.width > third_sheet.height
    assert example["#error"].text == ""


def test_a_scanner_with_drivers_of_both_bitnesses_is_listed_for_each_and_scans_through_the_one_chosen(host, example):
    example.until(example["#scan"].is_enabled)
    scanners = Select(example["#scanner"])
    assert [option.text for option in scanners.options] == [
        "Virtual Scanner (32-bit)", "Virtual Scanner (64-bit)"]

    # A scan leaves only the worker of its own driver running.
    for label, worker in [("64-bit", "ZARUZ2x64.exe"), ("32-bit", "ZARUZ2.exe")]:
        scanners.select_by_visible_text(f"Virtual Scanner ({label})")
        example.scan()
        assert example["#status"].text == "Scanned 3 pages."
        wait_until(lambda: [program.name for program in host.scan_workers().values()] == [worker])
    assert (example["#count"].text, example["#error"].text) == ("6 pages", "")


def test_progress_is_shown_and_stopping_keeps_the_sheet_under_way(host, example):
    host.script_scanner(fault={"page": 2, "kind": "hold"})
    example.until(example["#scan"].is_enabled)
    example["#scan"].click()
    example.until(lambda: example["#status"].text == "Scanning page 2…" and example.thumbnails() == ["upright"])

    example["#stop"].click()
    (host.home / "virtual-scanner.release").touch()
    example.until(example["#scan"].is_enabled)
    assert (example["#count"].text, example["#error"].text) == ("2 pages", "")


SILENT_STOP = "Stopping the scan: the scanner has stopped answering…"


@pytest.mark.parametrize("silent_before_the_stop", [True, False])
def test_a_scanner_that_hangs_is_told_and_stopping_it_says_how_many_pages_came_and_that_it_had_stopped(
        host, example, silent_before_the_stop):
    """The words of the stop stand until the scan is over: no count of the silence overwrites them, and a silence that
    begins after the stop is told in them. The stop waits for the sheet under way for longer than the page waits to
    call the scanner silent."""
    host.script_scanner(fault={"page": 2, "kind": "hang"})
    example.until(example["#scan"].is_enabled)
    example["#scan"].click()
    example.until(lambda: example.thumbnails() == ["upright"])
    if silent_before_the_stop:
        example.until(lambda: re.fullmatch(r"The scanner has not answered for (1\d|[2-9]\d|\d{3,}) s\.",
                                           example["#status"].text))
    else:
        example.until(lambda: example["#status"].text == "Scanning page 2…")

    example.browser.execute_script("""
        const status = document.getElementById("status");
        window.statuses = [];
        new MutationObserver(() => statuses.push(status.textContent)).observe(status, {childList: true, subtree: true});
        document.getElementById("stop").click();""")
    example.until(example["#scan"].is_enabled)
    outcome = "Scan stopped after 1 page: the scanner had stopped answering."
    assert (example["#status"].text, example["#count"].text, example["#error"].text) == (outcome, "1 page", "")
    statuses = example.browser.execute_script("return statuses")
    # Had the scanner been silent for long by the time of the click, its words come at once.
    assert statuses[-2:] == [SILENT_STOP, outcome] and statuses[:-2] in ([], ["Stopping after this page…"]), statuses
    if silent_before_the_stop:
        assert statuses == [SILENT_STOP, outcome]


def test_failures_are_shown_in_words(host, example):
    host.script_scanner(fault={"page": 2, "kind": "jam"})
    example.scan()
    example.until(lambda: example.thumbnails() == ["upright"])
    assert "jam" in example["#error"].text
    assert example["#status"].text == "Scanned 1 page."

    host.script_scanner(sheets=0)
    example.scan()
    assert example["#error"].text == "Source has nothing to capture."

    host.stop()
    example.until(lambda: example["#error"].text ==
                  "The scanning service has stopped, and the pages that it held are gone.")
    assert example["#status"].text == "Not connected."
    assert example["#pages"].get_attribute("class") == "gone"
    assert [button.text for button in example.browser.find_elements(By.CSS_SELECTOR, "button")
            if button.is_displayed() and button.is_enabled()] == []
