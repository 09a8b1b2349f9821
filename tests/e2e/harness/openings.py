"""Holds a program in the opening or the reading of a file, which exists by then, until the test lets it go: a window
that would otherwise last for some milliseconds stays open for as long as the test looks. The kernel asks this process
whether each opening or reading below the folder may go on (fanotify's permission events), so it needs CAP_SYS_ADMIN.
Under Wine the process that opens is the Wine server, which then serves no other program of the prefix until the
opening goes on: hold it only for as long as it takes to look. A program reads a file itself."""
import ctypes
import os
import select
import struct
import threading
from contextlib import contextmanager
from pathlib import Path

from .wine import PATIENCE

FAN_CLOEXEC, FAN_NONBLOCK, FAN_CLASS_CONTENT = 0x1, 0x2, 0x4
FAN_MARK_ADD = 0x1
FAN_OPEN_PERM, FAN_ACCESS_PERM, FAN_EVENT_ON_CHILD, FAN_ONDIR = 0x10000, 0x20000, 0x08000000, 0x40000000
FAN_ALLOW = 0x1
AT_FDCWD = -100
EVENT = struct.Struct("IBBHQii")  # struct fanotify_event_metadata
RESPONSE = struct.Struct("iI")  # struct fanotify_response

_libc = ctypes.CDLL(None, use_errno=True)
_libc.fanotify_init.argtypes = [ctypes.c_uint, ctypes.c_uint]
_libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]


class OpeningHold:
    """With it: `wait()` gives the path of the first file (or, with `folders`, folder) opened in `folder` whose path
    `chosen` takes, and holds that
    opening until the end of the block. Every other opening goes on at once. With `reading`, the same for the reads of
    files in `folder`: `chosen` is asked at each read, while the reader waits."""

    def __init__(self, folder, chosen, reading=False, folders=False):
        self.folder, self.chosen = Path(folder), chosen
        self._events = (FAN_ACCESS_PERM if reading else FAN_OPEN_PERM) | (FAN_ONDIR if folders else 0)
        self._held = None
        self._others = None

    def __enter__(self):
        self._fanotify = _libc.fanotify_init(FAN_CLOEXEC | FAN_CLASS_CONTENT, os.O_RDONLY | os.O_LARGEFILE)
        assert self._fanotify >= 0, f"fanotify: {os.strerror(ctypes.get_errno())}; the test needs CAP_SYS_ADMIN"
        marked = _libc.fanotify_mark(self._fanotify, FAN_MARK_ADD, self._events | FAN_EVENT_ON_CHILD, AT_FDCWD,
                                     os.fsencode(self.folder))
        assert marked == 0, f"fanotify_mark: {os.strerror(ctypes.get_errno())}"
        return self

    def wait(self):
        poller = select.poll()
        poller.register(self._fanotify, select.POLLIN)
        while self._held is None:
            assert poller.poll(PATIENCE * 1000), "nothing of that name was opened or read"
            data, offset = os.read(self._fanotify, 4096), 0
            while offset < len(data):
                length, *_, opened, _ = EVENT.unpack_from(data, offset)
                offset += length
                path = Path(os.readlink(f"/proc/self/fd/{opened}"))
                if self._held is None and self.chosen(path):
                    self._held = (opened, path)
                else:
                    self._let_go(opened)
        # The test's own look at the folder is among the openings that go on.
        self._stop = os.pipe()
        self._others = threading.Thread(target=self._let_others_go, daemon=True)
        self._others.start()
        return self._held[1]

    def _let_others_go(self):
        while self._stop[0] not in select.select([self._fanotify, self._stop[0]], [], [])[0]:
            data, offset = os.read(self._fanotify, 4096), 0
            while offset < len(data):
                length, *_, opened, _ = EVENT.unpack_from(data, offset)
                offset += length
                self._let_go(opened)

    def __exit__(self, *failure):
        if self._others:
            os.write(self._stop[1], b"x")
            self._others.join()
            for end in self._stop:
                os.close(end)
        # Closing lets every opening that is still asked about go on.
        if self._held:
            self._let_go(self._held[0])
        os.close(self._fanotify)

    def _let_go(self, opened):
        os.write(self._fanotify, RESPONSE.pack(opened, FAN_ALLOW))
        os.close(opened)


class Readers:
    """With it: `seen` lists the path and the command line of each program that reads a file below `folder`. Each read
    waits until it has been noted, so that a program that ends at once is still known by its command line; one that is
    being killed meanwhile has none."""

    def __init__(self, folder):
        self.folder, self.seen = Path(folder), []

    def __enter__(self):
        self._fanotify = _libc.fanotify_init(FAN_CLOEXEC | FAN_CLASS_CONTENT, os.O_RDONLY | os.O_LARGEFILE)
        assert self._fanotify >= 0, f"fanotify: {os.strerror(ctypes.get_errno())}; the test needs CAP_SYS_ADMIN"
        marked = _libc.fanotify_mark(self._fanotify, FAN_MARK_ADD, FAN_ACCESS_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                                     os.fsencode(self.folder))
        assert marked == 0, f"fanotify_mark: {os.strerror(ctypes.get_errno())}"
        self._stop, self._stopping = os.pipe()
        self._thread = threading.Thread(target=self._note)
        self._thread.start()
        return self

    def __exit__(self, *failure):
        os.write(self._stopping, b"x")
        self._thread.join()
        for descriptor in (self._stop, self._stopping, self._fanotify):
            os.close(descriptor)

    def _note(self):
        poller = select.poll()
        poller.register(self._fanotify, select.POLLIN)
        poller.register(self._stop, select.POLLIN)
        while all(descriptor != self._stop for descriptor, _ in poller.poll()):
            data, offset = os.read(self._fanotify, 4096), 0
            while offset < len(data):
                length, *_, opened, process = EVENT.unpack_from(data, offset)
                offset += length
                try:
                    command_line = Path(f"/proc/{process}/cmdline").read_bytes()
                except OSError:
                    command_line = b""
                self.seen.append((Path(os.readlink(f"/proc/self/fd/{opened}")), command_line))
                os.write(self._fanotify, RESPONSE.pack(opened, FAN_ALLOW))
                os.close(opened)


# A race played step by step: a name that the host looks up is changed at one step, as a hostile local user racing the
# host could, with no clock. Under Wine a name whose case differs from the entry's is found by reading its folder, which
# the host (or Wine's server for it) opens at every look-up of the name: each opening of a marked folder, or of a marked
# file, is a step, held until the change has been made.

class Gate:
    """Counts the openings of the marked files and folders by anyone; before the opening numbered `at` (from 1) is let
    through, `act` runs once. The act must open nothing that is marked."""

    def __init__(self, *paths):
        self.group = _libc.fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, os.O_RDONLY)
        if self.group < 0:
            raise OSError(ctypes.get_errno(), "fanotify_init")
        for path in paths:
            self.mark(path)
        self.openings, self.at, self.act = 0, None, None
        self.stop_read, self.stop_write = os.pipe()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def mark(self, path):
        if _libc.fanotify_mark(self.group, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, os.fsencode(path)) < 0:
            raise OSError(ctypes.get_errno(), f"fanotify_mark {path}")

    @contextmanager
    def acting(self, at, act):
        """Within the block, `act` runs before the opening numbered `at`; the block's openings are counted afresh."""
        self.openings, self.at, self.act = 0, at, act
        try:
            yield self
        finally:
            self.at = self.act = None

    def serve(self):
        while True:
            ready = select.select([self.group, self.stop_read], [], [])[0]
            if self.stop_read in ready:
                return
            try:
                data = os.read(self.group, 64 * EVENT.size)
            except BlockingIOError:
                continue
            for offset in range(0, len(data), EVENT.size):
                _, _, _, _, _, fd, _ = EVENT.unpack_from(data, offset)
                if fd < 0:
                    continue
                self.openings += 1
                try:
                    if self.act and self.openings == self.at:
                        self.act()
                finally:
                    os.write(self.group, RESPONSE.pack(fd, FAN_ALLOW))
                    os.close(fd)

    def close(self):
        os.write(self.stop_write, b"x")
        self.thread.join()
        for fd in (self.group, self.stop_read, self.stop_write):
            os.close(fd)
