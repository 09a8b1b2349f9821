"""An FTP server on loopback whose files can misbehave."""
import errno
import io
import re
import select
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
DISCONNECTED = "(disconnected)"  # among the commands that have been carried out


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
    """Holds a transfer back once the server has opened its file, or a command before the server carries it out."""

    def __init__(self):
        self._reached = threading.Event()
        self._opened = threading.Event()

    def __call__(self, path, mode):
        file = io.FileIO(path, mode)
        self.pause()
        return file

    def pause(self):
        self._reached.set()
        self._opened.wait(PATIENCE)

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
    with `demands_tls`, it refuses every login without TLS, as servers that require it do. `refuses`, where set, is
    asked of every command with its argument's name and, for RNTO, the name that RNFR gave: a reply refuses it. With
    `rival_makes_folders`, a folder that it is asked to make has just been made by another client.
    """

    def __init__(self, root):
        self.root = root
        self.openers = {}
        self.sizes = {}
        self.hangs_up = False
        self.renames = True
        self.demands_tls = False
        self.refuses = None
        self.rival_makes_folders = False
        self.commands = []
        self._held_commands = {}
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
                if gate := owner._held_commands.get(command):
                    gate.passing -= 1
                    if gate.passing < 0:
                        del owner._held_commands[command]
                        gate.pause()
                source = Path(self._rnfr).name if command == "RNTO" and self._rnfr else None
                refusal = owner.refuses and owner.refuses(command, Path(argument).name, source)
                if command == "MKD" and owner.rival_makes_folders:
                    (owner.root / argument.lstrip("/")).mkdir(parents=True, exist_ok=True)
                if command == "USER" and owner.demands_tls:
                    self.respond("550 SSL/TLS required on the control channel.")
                elif command == "RNFR" and not owner.renames:
                    self.respond("550 Not enough privileges.")
                elif refusal:
                    self._rnfr = None
                    self.respond(refusal)
                else:
                    super().pre_process_command(line, command, argument)
                with owner._command_done:
                    owner._done_commands.append(command)
                    owner._command_done.notify_all()

            def on_disconnect(self):
                with owner._command_done:
                    owner._done_commands.append(DISCONNECTED)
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

    def hold_command(self, command, passing=0):
        """Holds the next command of that name back, after letting `passing` of them through."""
        gate = self._held_commands[command] = Gate()
        gate.passing = passing
        return gate

    def stall(self, name):
        stall = self.openers[name] = Stall()
        self._stalls.append(stall)
        return stall

    def await_command(self, name, count=1):
        """Until that many commands of that name have been carried out in all."""
        with self._command_done:
            assert self._command_done.wait_for(lambda: self._done_commands.count(name) >= count, PATIENCE)

    def await_disconnections(self, count):
        """Until that many connections have ended in all."""
        self.await_command(DISCONNECTED, count)

    def await_files(self, expected):
        """Until the server's files are those, as some command has made them."""
        with self._command_done:
            assert self._command_done.wait_for(lambda: self.files() == expected, PATIENCE), (self.files(), self.commands)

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


def _received(connection):
    try:
        return connection.recv(4096)
    except ConnectionResetError:
        return b""


class SilentServer:
    """Accepts connections and never answers on them, until it is closed. It notes which of them the client closes."""

    def __init__(self):
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        self._accepted = []
        self._closed = 0
        self._changed = threading.Condition()
        self._stop_reading, self._stopping = socket.socketpair()
        self._threads = [threading.Thread(target=self._accept), threading.Thread(target=self._read)]

    def _accept(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            with self._changed:
                self._accepted.append(connection)
                self._changed.notify_all()
            self._stopping.send(b"+")  # so that the reader polls this one too

    def _read(self):
        open_connections, seen = set(), 0
        while True:
            with self._changed:
                open_connections |= set(self._accepted[seen:])
                seen = len(self._accepted)
            ready, _, _ = select.select([self._stop_reading, *open_connections], [], [])
            for connection in ready:
                if connection is self._stop_reading:
                    if self._stop_reading.recv(4096).endswith(b"."):
                        return
                elif not _received(connection):
                    open_connections.discard(connection)
                    with self._changed:
                        self._closed += 1
                        self._changed.notify_all()

    def await_connections(self, count):
        """Until it has accepted that many connections in all."""
        with self._changed:
            assert self._changed.wait_for(lambda: len(self._accepted) >= count, PATIENCE)

    def await_closed(self, count):
        """Until the client has closed that many of them in all."""
        with self._changed:
            assert self._changed.wait_for(lambda: self._closed >= count, PATIENCE), (self._closed, len(self._accepted))

    def __enter__(self):
        for thread in self._threads:
            thread.start()
        return self

    def __exit__(self, *_):
        self._listener.shutdown(socket.SHUT_RDWR)
        self._listener.close()
        self._stopping.send(b".")
        for thread in self._threads:
            thread.join()
        for connection in self._accepted:
            connection.close()
        self._stop_reading.close()
        self._stopping.close()
