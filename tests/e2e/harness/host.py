"""A running corvantis-host in a home folder of its own."""
import fnmatch
import json
import os
import select
import shutil
import signal
import subprocess
import time
import uuid
from contextlib import suppress
from pathlib import Path

import requests

from .description import check_answer
from .wine import PATIENCE, ROOT, command, processes_inheriting

MODULE_PREFIX = "/kvtc_19400410"
SCAN_WORKERS = ("ZARUZ2.exe", "ZARUZ2x64.exe")  # for 32-bit drivers and for 64-bit ones
HOME_MARK = "CORVANTIS_TEST_HOME"  # the host's workers inherit it, which tells them from other hosts' workers
HOST_MARK = "CORVANTIS_TEST_HOST"  # which tells the programs of one start of a host from those of others in its home


def found_below(folder, pattern):
    """Like Path.rglob, for a home that a host is changing: a folder that goes meanwhile, as a client's cache folder
    does when the client closes, is passed over."""
    for parent, folders, files in os.walk(folder):
        for name in fnmatch.filter(folders + files, pattern):
            yield Path(parent) / name


def lay_home(folder):
    subprocess.run([ROOT / "scripts/lay-home", folder], check=True)
    return folder


def copy_home(pristine, folder):
    def link_or_copy(source, target):
        """Settings are written to, so each home needs its own."""
        return shutil.copy(source, target) if source.endswith(".ini") else os.link(source, target)

    return shutil.copytree(pristine, folder, copy_function=link_or_copy)


class Host:
    def __init__(self, home):
        self.home = home
        self.process = None
        self.mark = None
        self.url = None
        self.http = requests.Session()
        self.http.trust_env = False  # a proxy must not see loopback traffic

    def start(self, *options, **process_options):
        self.mark = uuid.uuid4().hex
        process_options.setdefault("env", {**os.environ, HOME_MARK: str(self.home), HOST_MARK: self.mark})
        self.process = subprocess.Popen(command(self.home / "corvantis-host.exe", "--port", "0", *options),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True, **process_options)
        assert select.select([self.process.stdout], [], [], PATIENCE)[0], "the host did not start"
        line = self.process.stdout.readline()
        assert line.startswith("listening on "), f"the host said {line!r}"
        self.url = line.split()[-1]
        return self

    def stop(self):
        """Stops the host as Ctrl+C does. It must still be alive, and must end in order."""
        process, self.process = self.process, None
        self.http.close()
        try:
            process.send_signal(signal.SIGINT)
            assert process.wait(PATIENCE) == 0, "the host crashed"
            self.outlived_by_none()
        finally:
            process.kill()
            process.stdout.close()

    def outlived_by_none(self):
        """Every program that the host started ends, if it has not yet: a worker that was told to exit, or a settler of
        what a worker left, may be ending still. One that is left suspended or waiting would run for ever."""
        left = {}
        try:
            for pid, program in self.processes(this_start=True).items():
                with suppress(OSError):  # ended meanwhile
                    words = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
                    left[os.pidfd_open(pid)] = f"{pid} ({program.name}) {words[:200]}"
            deadline = time.monotonic() + PATIENCE
            pending = list(left)
            while pending:  # a process's descriptor becomes readable when it ends
                remaining = deadline - time.monotonic()
                assert remaining > 0, "processes outlived the host: " + "; ".join(left[pidfd] for pidfd in pending)
                select.select(pending, [], [], remaining)
                pending = [pidfd for pidfd in pending if not select.select([pidfd], [], [], 0)[0]]
        finally:
            for pidfd in left:
                os.close(pidfd)

    def restart(self, *options):
        self.stop()
        return self.start(*options)

    @property
    def port(self):
        return int(self.url.rsplit(":", 1)[1])

    def request(self, method, path, **options):
        answer = self.http.request(method, self.url + path, timeout=PATIENCE, **options)
        check_answer(method, path, answer)
        return answer

    def configure(self, **settings):
        """Replaces the settings. Most act on the next command; the rest need a restart."""
        settings = {"OnlyLoadHalvorineSignedModule": "FALSE", **settings}  # as scripts/lay-home has it
        lines = ["[ZT]", *(f"{key}={value}" for key, value in settings.items())]
        (self.home / "ZTConfiguration.ini").write_text("\n".join(lines) + "\n")

    def processes(self, names=None, this_start=False):
        """The programs of this host's home that run for it (or for its latest start), by process id: all of them, or
        those of the names given. A
        worker's command line does not name its program, and homes share their files through hard links, which Wine
        may map under the name of another home: a process is known by the mark that it inherits from its host, and its
        program by its file."""
        programs = {}
        for program in (self.home / name for name in names) if names else self.home.glob("*.exe"):
            with suppress(FileNotFoundError):
                file = os.stat(program)
                device = f"{os.major(file.st_dev):02x}:{os.minor(file.st_dev):02x}"  # as the maps write it
                programs[device, str(file.st_ino)] = program
        found = {}
        mark = (HOST_MARK, self.mark) if this_start else (HOME_MARK, self.home)
        for process in processes_inheriting(*mark):
            with suppress(OSError):  # gone meanwhile
                lines = Path(f"/proc/{process}/maps").read_text().splitlines()
                # A file mapped under another home's name may be gone meanwhile, which adds "(deleted)" to its line.
                mapped = {tuple(fields[3:5]) for fields in (line.split() for line in lines) if len(fields) >= 6}
                if program := next((programs[file] for file in mapped if file in programs), None):
                    found[process] = program
        return found

    def scan_workers(self):
        return self.processes(SCAN_WORKERS)

    def script_scanner(self, **script):
        """What the virtual scanner does when it is next opened."""
        (self.home / "virtual-scanner.json").write_text(json.dumps(script))
