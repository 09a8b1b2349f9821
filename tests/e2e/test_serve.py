"""scripts/serve, as a script starts and stops it."""
import select
import signal
import subprocess
from pathlib import Path

import requests

from harness.wine import PATIENCE, ROOT


def processes_of_prefix(prefix):
    """The processes that run with this Wine prefix: the programs, their Wine server and its display."""
    wanted = f"WINEPREFIX={prefix}".encode()
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and wanted in (entry / "environ").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:
            continue  # gone meanwhile, or another user's
    return found


def test_an_interrupt_stops_it_and_all_of_its_processes_when_it_runs_in_the_background(tmp_path):
    home = tmp_path / "home"
    # As a shell without job control starts a command in the background: with SIGINT ignored.
    with (tmp_path / "output.txt").open("w") as output:
        serve = subprocess.Popen([ROOT / "scripts/serve", "--port", "0", "--home", home], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=output, text=True, start_new_session=True,
                                 preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
    try:
        assert select.select([serve.stdout], [], [], PATIENCE)[0], "it did not start"
        line = serve.stdout.readline()
        assert line.startswith("listening on "), (tmp_path / "output.txt").read_text()
        url = line.split()[-1]
        with requests.Session() as http:
            http.trust_env = False
            assert http.get(f"{url}/api/server/version", timeout=PATIENCE).status_code == 200

        serve.send_signal(signal.SIGINT)
        assert serve.wait(PATIENCE) == 0
        assert processes_of_prefix(home / ".wine/prefix") == []
    finally:
        if serve.poll() is None:
            serve.terminate()
            serve.wait(PATIENCE)
        serve.stdout.close()
