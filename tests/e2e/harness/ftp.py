"""An FTP server on loopback whose files can misbehave."""
import errno
import io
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


class FtpServer:
    """Serves `root`. `openers` maps a file's name to what opens it, `sizes` to the size that is listed for it.

    With `hangs_up`, it drops the connection in place of confirming an upload.
    """

    def __init__(self, root):
        self.root = root
        self.openers = {}
        self.sizes = {}
        self.hangs_up = False
        self.commands = []
        owner = self

        class Files(AbstractedFS):
            def open(self, path, mode):
                return owner.openers.get(Path(path).name, io.FileIO)(path, mode)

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
                super().pre_process_command(line, command, argument)

            def respond(self, reply, *arguments, **options):
                if owner.hangs_up and reply.startswith("226"):
                    self.socket.shutdown(socket.SHUT_RDWR)
                else:
                    super().respond(reply, *arguments, **options)

        Handler.authorizer.add_user(USER, PASSWORD, str(root), perm="elrdmw")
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

    def files(self):
        return sorted(path.relative_to(self.root).as_posix() for path in self.root.rglob("*") if path.is_file())

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *_):
        self._stopping.set()
        self._thread.join()
