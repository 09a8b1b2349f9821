"""Crowds of idle sockets, in waves, while pages and HTTP clients go on working. Each wave must leave the host's
threads and handles where they were, whether the crowd hangs up or the host closes it for its silence."""
import crowd
from harness.crowd import host_threads, idle_crowd, is_closed, is_open
from harness.wine import PATIENCE
from sandbox import StrictPage

WAVES, SHORT_WAVES = 3, 1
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
