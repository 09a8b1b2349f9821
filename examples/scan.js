// Scans pages, lets the user tidy them up, and downloads them as one PDF. The images stay in the service: the page
// knows only their ids.

import { Connection } from "./corvantis.js";

const ALL_DEVICE_TYPES = 0;
const PDF = 4;
const USER_CANCELLED = -1032;
const THUMBNAIL_PIXELS = 480;
// A sheet takes a few seconds at most. After this long without a word from the scanner, the page says so.
const QUIET_SECONDS = 10;
const SILENT_STOP = "Stopping the scan: the scanner has stopped answering…";

const $ = (id) => document.getElementById(id);
const plural = (count) => (count === 1 ? "1 page" : `${count} pages`);

let service; // null once it is gone
let scan = null; // while one runs: { pages, stopping, heard, silent, watch }
let unsaved = false; // pages have come since the last download

// ---- What the user sees ----

function imageIds() {
  return [...$("pages").children].map((page) => page.dataset.imageId);
}

function render() {
  const count = imageIds().length;
  // The service holds the images: when it stops they are gone, and only their thumbnails are left here.
  $("pages").classList.toggle("gone", !service);
  for (const button of $("pages").querySelectorAll("button")) button.disabled = !service;
  $("settings").disabled = !service || scan !== null;
  $("scan").disabled = !service || scan !== null || !$("scanner").value;
  $("stop").hidden = $("progress").hidden = scan === null;
  $("download").disabled = !service || scan !== null || count === 0;
  $("count").textContent = count ? plural(count) : "";
  $("empty").hidden = count > 0;
}

function showStatus(text) {
  $("status").textContent = text;
}

function showError(text) {
  $("error").textContent = text;
}

// For whatever the user or the service sets off: a failure is shown in words. Once the service has gone, that it has
// gone is all there is to say.
function reporting(action) {
  return async (...values) => {
    try {
      await action(...values);
    } catch (error) {
      if (service) showError(error.message);
    }
    render();
  };
}

function onClick(button, action) {
  button.onclick = reporting(() => {
    showError("");
    return action();
  });
}

// ---- Scanners ----

function decodeName(base64) {
  return new TextDecoder().decode(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
}

// A scanner with TWAIN drivers of both bitnesses is listed once for each, and each entry scans through its own driver,
// so the label says which.
const DRIVER_KINDS = {
  16: "32-bit",
  32: "WIA",
  64: "64-bit",
  128: "ICA",
  256: "SANE",
  512: "eSCL",
  1024: "Wi-Fi Direct",
  2048: "WIA through TWAIN",
};

function label(device) {
  return `${decodeName(device.name)} (${DRIVER_KINDS[device.deviceType] ?? `type ${device.deviceType}`})`;
}

async function listScanners() {
  const { value } = await service.call("GetSources", ALL_DEVICE_TYPES, false, false);
  const devices = JSON.parse(value);
  $("scanner").replaceChildren(...devices.map((device) => new Option(label(device), JSON.stringify(device))));
  showStatus(devices.length ? "Ready." : "No scanner was found.");
}

// A scanner that stops in the middle of a sheet may say nothing for ever: the page tells how long it has been silent,
// until the user stops the scan, whose words then stand. A stop waits a while for the sheet under way, so the scanner
// may fall silent after it: the words of the stop then say so.
function heardFromScanner() {
  scan.heard = performance.now();
  scan.silent = false;
}

function watchScanner() {
  const quiet = Math.floor((performance.now() - scan.heard) / 1000);
  if (quiet < QUIET_SECONDS) return;
  const falls = !scan.silent;
  scan.silent = true;
  if (!scan.stopping) showStatus(`The scanner has not answered for ${quiet} s.`);
  else if (falls) showStatus(SILENT_STOP);
}

function scanOutcome() {
  if (!service) return "The scan ended with the service.";
  if (!scan.stopping) return `Scanned ${plural(scan.pages)}.`;
  const stopped = `Scan stopped after ${plural(scan.pages)}`;
  return scan.silent ? `${stopped}: the scanner had stopped answering.` : `${stopped}.`;
}

// The pages come as events, and the answer when the scan is over. Those that came before a failure are kept.
async function runScan() {
  scan = { pages: 0, stopping: false, heard: 0, silent: false, watch: setInterval(watchScanner, 1000) };
  heardFromScanner();
  showStatus("Opening the scanner…");
  render();
  try {
    await service.call("AcquireImage", {
      Device: JSON.parse($("scanner").value),
      PixelType: Number($("color").value),
      Resolution: Number($("resolution").value),
      IfDuplexEnabled: $("duplex").checked,
      IfShowUI: false,
      IfDisableSourceAfterAcquire: true,
    });
  } catch (error) {
    if (error.code !== USER_CANCELLED) throw error;
  } finally {
    clearInterval(scan.watch);
    showStatus(scanOutcome());
    scan = null;
  }
}

// The sheet that is under way still arrives, unless the scanner has stopped answering. A scan that is only being
// prepared is cancelled before its first sheet.
async function stopScan() {
  scan.stopping = true;
  showStatus(scan.silent ? SILENT_STOP : "Stopping after this page…");
  await service.call("CancelAllPendingTransfers");
}

function listenToScans() {
  service.on("OnPreTransfer", reporting(async () => {
    heardFromScanner();
    if (scan.stopping) await service.call("CancelAllPendingTransfers");
    else showStatus(`Scanning page ${scan.pages + 1}…`);
  }));
  service.on("OnPostTransferAsync", reporting((info) => {
    heardFromScanner();
    scan.pages++;
    unsaved = true;
    return addPage(JSON.parse(info).imageId);
  }));
}

// ---- Pages ----

async function showThumbnail(page) {
  const { payload } = await service.call("GetImageByIndex", page.dataset.imageId, THUMBNAIL_PIXELS, THUMBNAIL_PIXELS);
  const image = page.querySelector("img");
  URL.revokeObjectURL(image.src);
  image.src = URL.createObjectURL(new Blob([payload]));
}

function addPage(imageId) {
  const page = $("page").content.firstElementChild.cloneNode(true);
  page.dataset.imageId = imageId;
  for (const button of page.querySelectorAll("[data-turn]")) {
    onClick(button, async () => {
      await service.call(button.dataset.turn, imageId);
      await showThumbnail(page);
    });
  }
  onClick(page.querySelector(".remove"), async () => {
    await service.call("RemoveImage", imageId);
    URL.revokeObjectURL(page.querySelector("img").src);
    page.remove();
  });
  $("pages").append(page);
  return showThumbnail(page);
}

async function download() {
  const ids = imageIds();
  const { payload } = await service.call("ConvertToBlob", PDF, ids.join());
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([payload], { type: "application/pdf" }));
  link.download = "scan.pdf";
  link.click();
  URL.revokeObjectURL(link.href);
  unsaved = false;
  showStatus(`Downloaded ${plural(ids.length)}.`);
}

// ---- Start ----

async function start() {
  service = await Connection.open(`ws://${location.host}/`, "Corvantis example");
  service.on("close", reporting(() => {
    service = null;
    showStatus("Not connected.");
    showError(imageIds().length
      ? "The scanning service has stopped, and the pages that it held are gone."
      : "The scanning service has stopped.");
  }));
  listenToScans();
  await listScanners();
}

onClick($("scan"), runScan);
onClick($("stop"), stopScan);
onClick($("download"), download);
// The service forgets a page's images soon after the page has gone.
addEventListener("beforeunload", (event) => {
  if (unsaved && imageIds().length) event.preventDefault();
});
reporting(start)();
