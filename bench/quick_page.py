"""Clients whose own cost is too small to matter: a native process, a blocking socket and no work for each byte."""
import socket
import struct
import time

from harness.page import Page, Socket
from harness.wine import PATIENCE

FINAL, TEXT, BINARY, MASKED = 0x80, 1, 2, 0x80
LENGTH_OF_16_BITS, LENGTH_OF_64_BITS = 126, 127
MASK_THAT_CHANGES_NOTHING = bytes(4)


class QuickSocket(Socket):
    """As much of WebSocket as the host uses: whole messages, which it sends in frames of up to 64 KiB."""

    def __init__(self, host, origin):
        self._socket = socket.create_connection(("127.0.0.1", host.port), PATIENCE)
        self._socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, True)
        self._incoming = self._socket.makefile("rb")
        self._socket.sendall(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{host.port}\r\nOrigin: {origin}\r\n"
                             "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                             f"Sec-WebSocket-Key: {'A' * 22}==\r\n\r\n".encode())
        status, *_ = iter(lambda: self._incoming.readline().strip(), b"")
        assert b" 101 " in status, status

    def send(self, frame):
        kind, content = (TEXT, frame.encode()) if isinstance(frame, str) else (BINARY, frame)
        if len(content) < LENGTH_OF_16_BITS:
            header = struct.pack("!BB", FINAL | kind, MASKED | len(content))
        elif len(content) < 1 << 16:
            header = struct.pack("!BBH", FINAL | kind, MASKED | LENGTH_OF_16_BITS, len(content))
        else:
            header = struct.pack("!BBQ", FINAL | kind, MASKED | LENGTH_OF_64_BITS, len(content))
        self._socket.sendall(header + MASK_THAT_CHANGES_NOTHING + content)

    def receive(self):
        pieces = []
        while not pieces or not head & FINAL:
            head, length = self._incoming.read(2)
            kind = kind if pieces else head & ~FINAL
            if length >= LENGTH_OF_16_BITS:
                length = int.from_bytes(self._incoming.read(2 if length == LENGTH_OF_16_BITS else 8), "big")
            pieces.append(self._incoming.read(length))
        content = b"".join(pieces)
        return content.decode() if kind == TEXT else content

    def round_trip(self, text):
        """The seconds until the next message has come, and that message."""
        start = time.perf_counter()
        self.send(text)
        answer = self.receive()
        return time.perf_counter() - start, answer

    def close(self):
        self._incoming.close()
        self._socket.close()


class QuickPage(Page, QuickSocket):
    def time(self, method, *parameters):
        """The seconds that a command takes, which must succeed."""
        start = time.perf_counter()
        self.ok(method, *parameters)
        return time.perf_counter() - start


def timed_post(connection, path, body):
    """The seconds from the request to the end of its answer, and that answer."""
    start = time.perf_counter()
    connection.request("POST", path, body)
    answer = connection.getresponse().read()
    return time.perf_counter() - start, answer
