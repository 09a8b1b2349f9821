"""An FTP server on loopback whose files can misbehave."""
import errno
import io
import re
import socket
import threading
from pathlib import Path

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import ThreadedFTPServer

from .wine import PATIENCE

USER, PASSWORD = "clerk", "s3cret"


class FullDisk(io.FileIO):
    def write(self, data):
        super().write(data[:10])
        raise OSError(errno.ENOSPC, "No space left on device")


class EndsEarly(io.FileIO):
    """Gives all but its last byte, so the server believes that it has sent the file."""

    def read(self, size):
        return super().read(min(size, Path(self.name).stat().st_size - 1 - self.tell()))


class Stall:
    """Falls silent once the first piece of a transfer has passed, neither closing nor answering, until released.

    Everything of the connection waits with it: its data and its commands.
    """

    PIECE = 65536

    def __init__(self):
        self._reached = threading.Event()
        self._released = threading.Event()

    def __call__(self, path, mode):
        stall = self

        class File(io.FileIO):
            moved = 0

            def _before_piece(self):
                if self.moved >= stall.PIECE:
                    stall._reached.set()
                    stall._released.wait(PATIENCE)

            def read(self, size=-1):
                self._before_piece()
                data = super().read(size)
                self.moved += len(data)
                return data

            def write(self, data):
                self._before_piece()
                count = super().write(data)
                self.moved += count
                return count

        return File(path, mode)

    def await_silence(self):
        assert self._reached.wait(PATIENCE)

    def release(self):
        self._released.set()


class Gate:
    """Holds a transfer back once the server has opened its file."""

    def __init__(self):
        self._reached = threading.Event()
        self._opened = threading.Event()

    def __call__(self, path, mode):
        file = io.FileIO(path, mode)
        self._reached.set()
        self._opened.wait(PATIENCE)
        return file

    def await_transfer(self):
        assert self._reached.wait(PATIENCE)

    def open(self):
        self._opened.set()


def final_name(name):
    """The name of the file that an upload stores under a temporary name first."""
    temporary = re.fullmatch(r"\.~[0-9a-f]+\.(.+)", name)
    return temporary[1] if temporary else name


class FtpServer:
    """Serves `root`. `openers` maps a file's name to what opens it, also under an upload's temporary name, and `sizes`
    to the size that is listed for it.

    With `hangs_up`, it drops the connection in place of confirming an upload; without `renames`, it refuses to rename;
    with `demands_tls`, it refuses every login without TLS, as servers that require it do.
    """

    def __init__(self, root):
        self.root = root
        self.openers = {}
        self.sizes = {}
        self.hangs_up = False
        self.renames = True
        self.demands_tls = False
        self.commands = []
        self._done_commands = []
        self._command_done = threading.Condition()
        self._stalls = []
        owner = self

        class Files(AbstractedFS):
            def open(self, path, mode):
                return owner.openers.get(final_name(Path(path).name), io.FileIO)(path, mode)

            def lstat(self, path):
                status = super().lstat(path)
                size = owner.sizes.get(Path(path).name, status.st_size)
                return type(status)((*status[:6], size, *status[7:]))

        class Handler(FTPHandler):
            authorizer = DummyAuthorizer()
            abstracted_fs = Files
            use_sendfile = False
            auth_failed_timeout = 0

            def pre_process_command(self, line, command, argument):
                owner.commands.append(command)
                if command == "USER" and owner.demands_tls:
                    self.respond("550 SSL/TLS required on the control channel.")
                elif command == "RNFR" and not owner.renames:
                    self.respond("550 Not enough privileges.")
                else:
                    super().pre_process_command(line, command, argument)
                with owner._command_done:
                    owner._done_commands.append(command)
                    owner._command_done.notify_all()

            def respond(self, reply, *arguments, **options):
                if owner.hangs_up and reply.startswith("226"):
                    self.socket.shutdown(socket.SHUT_RDWR)
                else:
                    super().respond(reply, *arguments, **options)

        Handler.authorizer.add_user(USER, PASSWORD, str(root), perm="elrdfmw")
        self._server = ThreadedFTPServer(("127.0.0.1", 0), Handler, ioloop=IOLoop())
        self.port = self._server.address[1]
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._serve)

    def _serve(self):
        while not self._stopping.is_set():
            self._server.serve_forever(timeout=0.05, blocking=False, handle_exit=False)
        self._server.close_all()

    def hold(self, name):
        gate = self.openers[name] = Gate()
        return gate

    def stall(self, name):
        stall = self.openers[name] = Stall()
        self._stalls.append(stall)
        return stall

    def await_command(self, name):
        """Until a command of that name has been carried out."""
        with self._command_done:
            assert self._command_done.wait_for(lambda: name in self._done_commands, PATIENCE)

    def files(self):
        return sorted(path.relative_to(self.root).as_posix() for path in self.root.rglob("*") if path.is_file())

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *_):
        for stall in self._stalls:
            stall.release()
        self._stopping.set()
        self._thread.join()
