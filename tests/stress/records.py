"""Damaged pipe packets, state records, token files and document indexes, read by tests/drivers/record_reader."""
import json
import struct
import subprocess
import threading

from harness.wine import BIN, PATIENCE, command, windows_path
from mutation import mutate_bytes, mutate_value, repeatedly

JSON_FORM = b"J"


class Reader:
    def __init__(self, sandbox, kind):
        self._process = subprocess.Popen(command(BIN / "record-reader.exe", kind, windows_path(sandbox.host.home)),
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, **sandbox.process_options)
        self.samples = []
        for _ in range(self._receive_number()):
            size = self._receive_number()
            self.samples.append((self._receive(1), self._receive(size)))

    def _receive(self, size):
        watchdog = threading.Timer(PATIENCE, self._process.kill)
        watchdog.start()
        data = self._process.stdout.read(size)
        watchdog.cancel()
        assert len(data) == size, "the reader has crashed or hung"
        return data

    def _receive_number(self):
        return struct.unpack("<I", self._receive(4))[0]

    def takes(self, form, data):
        self._process.stdin.write(struct.pack("<I", len(data)) + form + data)
        self._process.stdin.flush()
        return self._receive(1) == b"\1"

    def close(self):
        self._process.stdin.close()
        assert self._process.wait(PATIENCE) == 0


def damage(random, form, data):
    if form == JSON_FORM and random.random() < 0.9:
        return json.dumps(repeatedly(mutate_value, random, json.loads(data))).encode()
    return repeatedly(mutate_bytes, random, data)


def round_of(kind):
    def run(sandbox, count):
        reader = Reader(sandbox, kind)
        for _ in range(count):
            form, sample = sandbox.random.choice(reader.samples)
            data = damage(sandbox.random, form, sample)
            sandbox.note_input((form, len(data)), data)
            sandbox.tally["accepted"] += reader.takes(form, data)
        assert all(reader.takes(*sample) for sample in reader.samples), "a sound record is refused"
        reader.close()

    return run
