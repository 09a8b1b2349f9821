"""The folder and the processes of one batch.

    FOLDER/in/in/in/home           the host's home
    FOLDER/files/in/in/in          every path that a request names, and the current folder of every process

No generated text climbs more than three folders, so whatever escapes from the home is found in FOLDER afterwards.
"""
import os
import queue
import reprlib
import resource
import signal
import socket
import subprocess
import threading
from collections import Counter, deque
from contextlib import suppress
from pathlib import Path

from harness.host import Host, copy_home
from harness.page import Message, Page
from harness.wine import BIN, PATIENCE, command, processes_inheriting, windows_path

# For each process, so that an input which asks for all of the machine's memory does not get it.
MEMORY_LIMIT = 3 << 30
# The exit code with which the PDF renderer refuses a file.
ORDINARY_FAILURE = 1
# Set for a batch's host, whose workers inherit it, so that the batch knows its own processes.
MARK = "CORVANTIS_SANDBOX"


def files_below(folder):
    return {Path(parent, name).relative_to(folder) for parent, _, names in os.walk(folder) for name in names}


def limit_memory():
    resource.setrlimit(resource.RLIMIT_DATA, (MEMORY_LIMIT, MEMORY_LIMIT))


class Watcher:
    """Cancels the dialogs of a host's processes, and keeps those that end badly in `crashes`."""

    def __init__(self, home):
        self._process = subprocess.Popen(command(BIN / "host-watcher.exe", windows_path(home)), text=True, bufsize=1,
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.crashes = []
        self._answers = queue.Queue()
        self._reader = threading.Thread(target=self._read)
        self._reader.start()
        self._answers.get(timeout=PATIENCE)

    def _read(self):
        for line in self._process.stdout:
            if not line.startswith("ended"):
                self._answers.put(line)
            elif int(line.split()[-1], 16) != ORDINARY_FAILURE:
                self.crashes.append(line.strip())

    def count_handles(self):
        self._process.stdin.write("\n")
        return int(self._answers.get(timeout=PATIENCE).split()[1])

    def close(self):
        self._process.stdin.close()
        self._process.wait(PATIENCE)
        self._reader.join()


class StrictPage(Page):
    """A page that fails on an answer which it has had already, or has not asked for."""

    def __init__(self, host):
        super().__init__(host)
        self._unanswered = {}
        self.answered = 0

    def post(self, method, *parameters, payload=None):
        command_id = super().post(method, *parameters, payload=payload)
        self._unanswered[command_id] = method
        return command_id

    def receive(self):
        try:
            frame = super().receive()
        except TimeoutError:
            raise TimeoutError([name for name in self._unanswered.values() if not name.startswith("On")]) from None
        message = Message.parse(frame)
        if not message.event:
            assert message.json.get("cmdId") in self._unanswered, f"an answer too many: {message.json}"
            del self._unanswered[message.json["cmdId"]]
            self.answered += 1
        return frame

    def hang_up(self):
        """From any thread. What has arrived can still be read."""
        with suppress(OSError):
            self._socket.transport.get_extra_info("socket").shutdown(socket.SHUT_RDWR)


class Sandbox:
    def __init__(self, folder, pristine, random):
        self.folder = folder
        self.random = random
        self.tally = Counter()
        self.files = folder / "files/in/in/in"
        self.files.mkdir(parents=True)
        self.host = Host(copy_home(pristine, folder / "in/in/in/home"))
        self.host.script_scanner(resolution=25, dialog="scan-and-close", barcodes=["4711"], magneticData="card")
        self.watcher = None
        self._latest = deque(maxlen=8)
        self._output = open(folder / "output.txt", "w")
        self.process_options = {"cwd": self.files, "stderr": self._output, "preexec_fn": limit_memory,
                                "env": os.environ | {MARK: str(folder)}}

    def start(self, watched=True):
        self.host.start(**self.process_options)
        if watched:
            self.watcher = Watcher(self.host.home)
        return self.host

    def path(self, name):
        return windows_path(self.files / name)

    def note_input(self, description, data=b""):
        """Counts a hostile input that is about to be sent. The latest ones are kept, for the report of a fault."""
        self.check_processes()
        self.tally["inputs"] += 1
        self._latest.append((description, data))

    def check_processes(self):
        assert not (self.watcher and self.watcher.crashes), self.watcher.crashes

    def processes(self, first_word=b""):
        """The ids of the processes that this sandbox has started, and of their descendants. Wine's own, like the
        desktop, will serve the next batch."""
        found = []
        for process in processes_inheriting(MARK, self.folder):
            with suppress(OSError):
                command = Path(f"/proc/{process}/cmdline").read_bytes()
                if command.startswith(first_word) and not command.startswith(b"C:\\windows"):
                    found.append(process)
        return found

    def workers(self):
        return self.processes(b"-scan")

    @staticmethod
    def kill(process_ids):
        for process_id in process_ids:
            with suppress(ProcessLookupError):
                os.kill(process_id, signal.SIGKILL)

    def last_words(self):
        short = reprlib.Repr()
        short.maxstring = short.maxother = 200
        short.maxlist = short.maxdict = short.maxtuple = 20
        inputs = []
        for number, (description, data) in enumerate(self._latest):
            (self.folder / f"input-{number}.bin").write_bytes(data)
            inputs.append(f"input {number}: {short.repr(description)}")
        crashes = self.watcher.crashes if self.watcher else []
        output = (self.folder / "output.txt").read_text(errors="replace").splitlines()[:3]
        return "\n".join([*inputs, *crashes, *output, f"The rest is in {self.folder}."])

    def __enter__(self):
        return self

    def __exit__(self, failure, *_):
        try:
            if self.host.process and not failure:
                self.host.stop()
        finally:
            if self.watcher:
                self.watcher.close()
            self.kill(self.processes())
            self._output.close()
        if not failure:
            self.check_processes()
            home = self.host.home.relative_to(self.folder)
            strays = [file for file in files_below(self.folder)
                      if not file.is_relative_to(home) and file.parts[0] not in ("files", "output.txt")]
            assert not strays, f"written outside the home: {strays}"
