"""What the figures are measured on: homes, hosts, pages and the reference program, all in one Wine prefix."""
import contextlib
import ctypes
import json
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from harness.host import HOME_MARK, Host
from harness.wine import BIN, ROOT, command, processes_inheriting
from quick_page import QuickPage

LIBRARY = "CorvantisCtrlx64.dll"
REFERENCE = "bench-reference.exe"
NOISE_BITS = 3
MOST_SHEETS = 1000
TWAIN32, TWAIN64 = 16, 64  # device types of sources whose drivers are 32-bit and 64-bit


@contextlib.contextmanager
def pristine_home():
    """In the build folder, for the system's temporary one may be memory and not a disk."""
    with tempfile.TemporaryDirectory(prefix="bench-", dir=BIN.parent) as folder:
        home = Path(folder, "pristine")
        subprocess.run([ROOT / "scripts/lay-home", home], check=True)
        shutil.copy(BIN / REFERENCE, home)
        yield home


class Rig(contextlib.ExitStack):
    """Whatever it starts lasts until it is left."""

    def __init__(self, home):
        super().__init__()
        self._pristine_home = home

    def _stopped_host(self, dpi):
        folder = self.enter_context(tempfile.TemporaryDirectory(dir=self._pristine_home.parent))
        host = Host(shutil.copytree(self._pristine_home, Path(folder, "home"), copy_function=os.link))
        (host.home / "ZTConfiguration.ini").unlink()  # it is written to, so it cannot be shared
        host.configure()
        host.script_scanner(resolution=dpi, sheets=MOST_SHEETS, noiseBits=NOISE_BITS)
        return host

    def _open_page(self, host, kind=QuickPage):
        self.callback(host.start().stop)
        page = self.enter_context(kind(host))
        page.host = host
        return page

    def page(self, dpi, device_type=TWAIN64):
        """The one page of a new host, with the scanner open as a source of the device type."""
        page = self._open_page(self._stopped_host(dpi), ScanningPage).activate()
        (device,) = json.loads(page.ok("GetSources", device_type, False, False))
        page.ok("SelectSourceEx", device)
        page.ok("IfShowUI", False)
        page.ok("IfDisableSourceAfterAcquire", True)
        page.ok("OpenSource")
        return page

    def echo_page(self, dpi):
        """A page of the same host, with a library behind it that only sends messages back."""
        host = self._stopped_host(dpi)
        (host.home / LIBRARY).unlink()
        shutil.copy(BIN / "doubles/echo" / LIBRARY, host.home)
        return self._open_page(host)

    def reference(self, dpi):
        """A function that has the reference program do a job, and gives the seconds and the bytes made."""
        program = self.enter_context(subprocess.Popen(command(self._stopped_host(dpi).home / REFERENCE), text=True,
                                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE))

        def run(job, number=0):
            print(job, number, file=program.stdin, flush=True)
            seconds, size = program.stdout.readline().split()
            return float(seconds), int(size)

        return run


class ScanningPage(QuickPage):
    def scan(self, pages):
        """The seconds that it takes to add so many pages to the list."""
        before = self.ok("HowManyImagesInBuffer")
        self.ok("XferCount", pages)
        seconds = self.time("AcquireImage", {"IfShowUI": False})
        assert self.ok("HowManyImagesInBuffer") == before + pages
        return seconds


def peak_working_set(process_id):
    status = Path(f"/proc/{process_id}/status").read_text()
    return int(status.split("VmHWM:")[1].split()[0]) * 1024


def resident_memory(host):
    """What the host's process holds of its own: its heap, stacks and buffers."""
    status = Path(f"/proc/{host.process.pid}/status").read_text()
    return int(status.split("RssAnon:")[1].split()[0]) * 1024


def processes_of(host):
    """The host, its workers, and the Wine server, which does much of their work."""
    prefix = os.stat(os.environ["WINEPREFIX"])
    server_folder = f"server-{prefix.st_dev:x}-{prefix.st_ino:x}"
    for process in Path("/proc").glob("[0-9]*"):
        with contextlib.suppress(OSError):
            if (process / "cwd").readlink().name == server_folder:
                yield int(process.name)
    yield from processes_inheriting(HOME_MARK, host.home)


def processor_seconds(pid):
    clock = ctypes.c_int()
    assert ctypes.CDLL(None).clock_getcpuclockid(pid, ctypes.byref(clock)) == 0, f"process {pid} has ended"
    return time.clock_gettime(clock.value)
