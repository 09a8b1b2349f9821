"""The WebSocket protocol, spoken as a web page speaks it."""
import asyncio
import json
import struct
import uuid
from contextlib import suppress
from dataclasses import dataclass

import websockets
from websockets.exceptions import ConnectionClosed

from .wine import PATIENCE, run

SCRIPT_VERSION = "18.5.0"
WAITING_EVENTS = {"OnPreAllTransfers", "OnPreTransfer", "OnPostTransfer", "OnPostLoad", "OnGetFilePath"}


class Socket:
    """A blocking WebSocket."""

    def __init__(self, host, origin=None):
        async def connect():
            return await websockets.connect(host.url.replace("http", "ws", 1), origin=origin,
                                            subprotocols=["kvt_command"], max_size=None, ping_interval=None)

        self._loop = asyncio.new_event_loop()
        self._socket = self._run(connect())
        self.subprotocol = self._socket.subprotocol

    def _run(self, awaitable):
        return self._loop.run_until_complete(asyncio.wait_for(awaitable, PATIENCE))

    @property
    def local_port(self):
        return self._socket.transport.get_extra_info("sockname")[1]

    def send(self, frame):
        self._run(self._socket.send(frame))

    def receive(self):
        return self._run(self._socket.recv())

    def close(self):
        if not self._loop.is_closed():
            # One that the host has ended, with what the page sent still unread, is closed already.
            with suppress(ConnectionClosed):
                self._run(self._socket.close())
            self._loop.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def binary_frame(text, payload):
    return struct.pack("<I", len(text.encode())) + text.encode() + payload


@dataclass
class Message:
    """An answer or an event."""
    json: dict
    payload: bytes = b""

    @classmethod
    def parse(cls, frame):
        if isinstance(frame, str):
            return cls(json.loads(frame))
        end = 4 + struct.unpack_from("<I", frame)[0]
        return cls(json.loads(frame[4:end]), frame[end:])

    @property
    def event(self):
        return self.json.get("event")

    @property
    def result(self):
        return self.json.get("result", [])

    @property
    def error(self):
        return self.json.get("exception", 0)


class Page(Socket):
    """One web client. It keeps the events that it has seen, and echoes those that wait unless they are in `hold`."""

    def __init__(self, host, origin=None, client_id=None):
        super().__init__(host, origin or host.url)
        self.host = host
        self.id = client_id or str(uuid.uuid4())
        self.events = []
        self.hold = set()
        self._awaited_events = set()
        self._answers = {}
        self._commands = 0

    def activate(self, *options):
        self.ok("ActiveUI", SCRIPT_VERSION, *options)
        return self

    def post(self, method, *parameters, payload=None):
        """Sends a command without waiting, and gives its cmdId for `answer`."""
        self._commands += 1
        text = json.dumps({"id": self.id, "cmdId": str(self._commands), "method": method, "parameter": parameters})
        self.send(text if payload is None else binary_frame(text, payload))
        return str(self._commands)

    def answer(self, command_id):
        while command_id not in self._answers:
            self._take_message()
        return self._answers.pop(command_id)

    def answered_unless(self, command_id, condition):
        """Takes messages until the command's answer has come (True) or `condition()` holds (False)."""
        while command_id not in self._answers:
            if condition():
                return False
            self._take_message()
        return True

    def call(self, method, *parameters, payload=None):
        return self.answer(self.post(method, *parameters, payload=payload))

    def ok(self, method, *parameters, payload=None):
        """The first result value, if any, of a command that must succeed."""
        answer = self.call(method, *parameters, payload=payload)
        assert not answer.error, f"{method}{parameters}: {answer.json}"
        return answer.result[0] if answer.result else None

    def await_event(self, name):
        """The first event of that name that has not been awaited before, whether it has come already or not."""
        index = 0
        while True:
            while index == len(self.events):
                self._take_message()
            if self.events[index].event == name and index not in self._awaited_events:
                self._awaited_events.add(index)
                return self.events[index]
            index += 1

    def _take_message(self):
        message = Message.parse(self.receive())
        if not message.event:
            self._answers[message.json.get("cmdId")] = message
            return
        self.events.append(message)
        if message.event in WAITING_EVENTS - self.hold and message.result[0] != "0":
            self.post(message.event, message.result[0])


def with_user(page, host, typed, method, *parameters, payload=None):
    """A command whose dialog the user answers: by typing, by accepting (""), or by cancelling (None)."""
    command = page.post(method, *parameters, payload=payload)
    run("dialog-user.exe", host.home, *([] if typed is None else [typed]))
    return page.answer(command)
