"""Crowds of idle sockets, in waves, while pages and HTTP clients go on working. Each wave must leave the host's
threads and handles where they were, whether the crowd hangs up or the host closes it for its silence. And a crowd of
silent pages of one origin, larger than its share of the host's connections, which must leave the others served."""
import asyncio
import json
import threading
import time

import requests
import websockets

import crowd
from harness.crowd import host_threads, idle_crowd, is_closed, is_open
from harness.wine import PATIENCE
from sandbox import StrictPage

WAVES, SHORT_WAVES = 3, 1
ORIGIN_SHARE = 512  # a quarter of the host's connections
SERVICE_UNAVAILABLE = 503
COMMAND_PARSE_FAILED = -2206
# What the pool of calls and the Wine server may keep for a while.
SLACK = {"threads": 8, "handles": 24}


def measure(sandbox):
    return {"threads": host_threads(sandbox.host), "handles": sandbox.watcher.count_handles()}


def work(sandbox):
    """What a page and a REST client do while the crowd is there. Each answer must come before the crowd is gone."""
    with StrictPage(sandbox.host) as page:
        page.activate()
        assert page.ok("HowManyImagesInBuffer") == 0
        page.ok("dispose")
        sandbox.tally["commands answered"] += page.answered
    assert sandbox.host.request("GET", "/api/server/version").status_code == 200
    sandbox.tally["requests answered"] += 1


def await_level(sandbox, level):
    return crowd.await_level(sandbox, level, measure, SLACK)


def run(sandbox, count):
    sandbox.start()
    work(sandbox)
    level = measure(sandbox)
    waves = WAVES if count > 100 else SHORT_WAVES
    for wave in range(waves):
        # Each wave is of an origin of its own, for the slots of the last may not all be free yet.
        with idle_crowd(sandbox.host, count, name=f"localhost:{wave + 1}") as sockets:
            work(sandbox)
            assert is_open(sockets), "the crowd was closed before the clients were answered"
            await_level(sandbox, level)
            if wave == WAVES - 1:  # the others hang up by themselves
                for connection in sockets:
                    connection.settimeout(PATIENCE)
                    assert is_closed(connection)
        sandbox.tally["idle sockets"] += count
        now = await_level(sandbox, level)
    sandbox.tally.update({f"{what} (from {level[what]})": now[what] for what in level})


class RestClient(threading.Thread):
    """Asks again and again, each time on a new connection, which has to get past any crowd in the listen queue."""

    def __init__(self, host):
        super().__init__()
        self.host, self.answers, self.longest = host, 0, 0.0
        self.fault = None
        self._done = threading.Event()

    def run(self):
        try:
            while not self._done.is_set():
                self.ask()
        except Exception as fault:  # the round reports it
            self.fault = fault

    def ask(self):
        """From any thread."""
        started = time.monotonic()
        with requests.Session() as http:
            http.trust_env = False  # a proxy must not see loopback traffic
            response = http.get(self.host.url + "/api/server/version", timeout=PATIENCE)
        assert response.status_code == 200, response.status_code
        self.answers += 1
        self.longest = max(self.longest, time.monotonic() - started)

    def finish(self):
        self._done.set()
        self.join()


async def open_page(host, number):
    """A page that sends one message and then says nothing; or the status of its refusal. It is one of the host's own
    pages, by the name localhost, which no other client of the round uses. The library answers its message without
    making a client, which would start workers of its own: this round is about the host's connections."""
    try:
        page = await websockets.connect(f"ws://localhost:{host.port}", host="127.0.0.1",
                                        origin=f"http://localhost:{host.port}", subprotocols=["kvt_command"],
                                        open_timeout=PATIENCE, ping_interval=None)
    except websockets.InvalidStatusCode as refusal:
        return refusal.status_code
    await page.send(json.dumps({"id": f"silent-{number}"}))
    answer = json.loads(await asyncio.wait_for(page.recv(), PATIENCE))
    assert (answer["id"], answer["exception"]) == (f"silent-{number}", COMMAND_PARSE_FAILED), answer
    return page


async def crowd_one_origin(sandbox, count, client):
    outcomes = await asyncio.gather(*(open_page(sandbox.host, number) for number in range(count)))
    pages = [page for page in outcomes if not isinstance(page, int)]
    try:
        refused = [status for status in outcomes if isinstance(status, int)]
        assert len(pages) == min(count, ORIGIN_SHARE), f"{len(pages)} of {count} pages were let in"
        assert set(refused) <= {SERVICE_UNAVAILABLE}, set(refused)
        await asyncio.to_thread(client.ask)
        assert all(page.open for page in pages), "a silent page was closed"
        sandbox.tally["pages"] += count
        sandbox.tally["pages refused"] += len(refused)
    finally:
        await asyncio.gather(*(page.close() for page in pages))

    # Once the host has seen them go, the slots that they held are free again.
    deadline = time.monotonic() + PATIENCE
    while isinstance(page := await open_page(sandbox.host, count), int):
        assert page == SERVICE_UNAVAILABLE and time.monotonic() < deadline, page
    await page.close()


def one_origin(sandbox, count):
    """Silent pages of one origin, more than its share, while a REST client works. The client is answered throughout,
    the pages beyond the share are refused at once, and the host's threads and handles come back to their level."""
    sandbox.start()
    work(sandbox)
    level = measure(sandbox)
    client = RestClient(sandbox.host)
    client.start()
    try:
        asyncio.run(crowd_one_origin(sandbox, count, client))
    finally:
        client.finish()
    if client.fault:
        raise client.fault
    sandbox.tally["requests answered"] += client.answers
    sandbox.tally["longest answer (ms)"] = round(client.longest * 1000)
    now = await_level(sandbox, level)
    sandbox.tally.update({f"{what} (from {level[what]})": now[what] for what in level})
