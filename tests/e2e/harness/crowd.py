"""Idle connections, as many as a page can open: WebSockets that never send a message, and keep-alive HTTP connections
that have had one answer. A host that kept a thread for each, or waited for them, would lock out every other client."""
import os
import select
import socket
from contextlib import contextmanager

from .wine import PATIENCE

UPGRADING = b"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
UPGRADE = b"GET / HTTP/1.1\r\nHost: localhost\r\n" + UPGRADING
KEY = b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
PAGE = b"GET / HTTP/1.1\r\nHost: localhost\r\n"


def host_threads(host):
    """Wine gives each Windows thread a task of the host's process."""
    return len(os.listdir(f"/proc/{host.process.pid}/task"))


def pool_threads(host):
    """The threads of the system's thread pool, which Wine names so."""
    named = 0
    for task in os.listdir(f"/proc/{host.process.pid}/task"):
        try:
            named += open(f"/proc/{host.process.pid}/task/{task}/comm").read().strip() == "wine_threadpool"
        except OSError:
            pass  # it has ended
    return named


def read_head(connection):
    head = b""
    while not head.endswith(b"\r\n\r\n"):
        byte = connection.recv(1)
        assert byte, "the host closed the connection"
        head += byte
    return head


def content_length(head):
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.lower() == b"content-length":
            return int(value)
    return 0


def is_closed(connection):
    """Waits until the host has closed it or sends something."""
    try:
        return connection.recv(4096) == b""
    except ConnectionResetError:
        return True


def is_open(crowd):
    """None has been closed or sent anything. Polled, as select takes no descriptor beyond 1023."""
    poller = select.poll()
    for connection in crowd:
        poller.register(connection, select.POLLIN)
    return not poller.poll(0)


@contextmanager
def idle_crowd(host, count, origin=None, name="localhost"):
    """Every other one a WebSocket, all of one page's origin: by default one of the host's own pages, under the name
    by which they reach it. They are all answered before this gives them."""
    crowd = [socket.create_connection(("127.0.0.1", host.port), PATIENCE) for _ in range(count)]
    opening = f"GET / HTTP/1.1\r\nHost: {name}\r\nOrigin: {origin or 'http://' + name}\r\n".encode()
    try:
        for number, connection in enumerate(crowd):
            connection.sendall(opening + (UPGRADING + KEY if number % 2 else b"") + b"\r\n")
        for number, connection in enumerate(crowd):
            head = read_head(connection)
            assert head.split()[1] == (b"101" if number % 2 else b"200"), head
            body = b""
            while len(body) < content_length(head):
                body += connection.recv(content_length(head) - len(body))
        yield crowd
    finally:
        for connection in crowd:
            connection.close()


def masked_text_frame(text):
    """A client's WebSocket text frame, short enough for a one-byte length."""
    payload = text.encode()
    mask = os.urandom(4)
    return bytes([0x81, 0x80 | len(payload)]) + mask + bytes(byte ^ mask[i % 4] for i, byte in enumerate(payload))


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        assert chunk, "the host closed the connection"
        data += chunk
    return data


@contextmanager
def talking_crowd(host, count, origin=None):
    """WebSockets of one origin (none by default) that have each sent one message and had its echo, and then stay
    silent: they hold their slots for as long as they are open. Those that the host refuses with 503 are closed, and
    only the admitted ones are given."""
    crowd = [socket.create_connection(("127.0.0.1", host.port), PATIENCE) for _ in range(count)]
    admitted = []
    opening = b"GET / HTTP/1.1\r\nHost: localhost\r\n" + UPGRADING + KEY
    opening += f"Origin: {origin}\r\n".encode() if origin else b""
    try:
        for connection in crowd:
            connection.sendall(opening + b"\r\n")
        for number, connection in enumerate(crowd):
            status = read_head(connection).split()[1]
            assert status in (b"101", b"503"), status
            if status == b"101":
                connection.sendall(masked_text_frame(f"crowd {number}"))
                admitted.append(connection)
        for number, connection in enumerate(admitted):
            header = read_exactly(connection, 2)
            assert read_exactly(connection, header[1] & 0x7F).startswith(b"crowd ")
        yield admitted
    finally:
        for connection in crowd:
            connection.close()
