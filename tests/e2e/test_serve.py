"""scripts/serve, as a script starts and stops it."""
import select
import signal
import socket
import subprocess

import pytest
import requests

from harness.wine import PATIENCE, ROOT, processes_inheriting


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
        assert list(processes_inheriting("WINEPREFIX", home / ".wine/prefix")) == []
    finally:
        if serve.poll() is None:
            serve.terminate()
            serve.wait(PATIENCE)
        serve.stdout.close()


def test_a_port_in_use_is_told_in_one_line_before_anything_is_laid_out_or_started(tmp_path):
    home = tmp_path / "home"
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        port = holder.getsockname()[1]
        serve = subprocess.run([ROOT / "scripts/serve", "--port", str(port), "--home", home], stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=PATIENCE)
    assert (serve.returncode, serve.stdout) == (1, "")
    assert serve.stderr == f"error: port {port} is in use; choose another with --port N\n"
    # Wine's prefix would lie in the home.
    assert not home.exists()


USAGE = "usage: scripts/serve [--port N] [--home FOLDER] [--allow-origin ORIGIN]...\n"


@pytest.mark.parametrize("options, error", [
    (["--port", "abc"], "--port takes a number from 0 to 65535, not 'abc'"),
    (["--port", "65536"], "--port takes a number from 0 to 65535, not '65536'"),
    (["--port"], "--port needs a value"),
    (["--home", ""], "--home takes a folder, not ''"),
    (["--home", "--port", "0"], "--home takes a folder, not '--port'"),
    (["--allow-origin", "example.com"], "--allow-origin takes an origin such as https://example.com, not 'example.com'"),
    (["--allow-origin", "https://example.com/app"],
     "--allow-origin takes an origin such as https://example.com, not 'https://example.com/app'"),
    *[(["--allow-origin", origin], f"--allow-origin takes an origin such as https://example.com, not '{origin}'")
      for origin in ["http://a.test:99999", "http://a.test:0", "http://a.test:abc", "http://user:pw@a.test",
                     "ftp://a.test"]],
    (["--allow-origin"], "--allow-origin needs a value"),
    (["--verbose", "1"], "unknown option '--verbose'"),
])
def test_a_wrong_option_is_told_with_the_usage_before_anything_is_laid_out_or_started(tmp_path, options, error):
    home = tmp_path / "home"
    serve = subprocess.run([ROOT / "scripts/serve", "--home", home, "--port", "0", *options], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=PATIENCE)
    assert (serve.returncode, serve.stdout, serve.stderr) == (2, "", f"error: {error}\n{USAGE}")
    assert not home.exists()


@pytest.mark.parametrize("command, error", [
    (["scripts/bench", "--bogus"], "unrecognized arguments: --bogus"),
    (["scripts/bench", "no-such-figure"], "no figure is named like 'no-such-figure'"),
    (["scripts/stress", "--short", "--seed", "abc"], "argument --seed: invalid int value: 'abc'"),
    (["scripts/stress", "--short", "no-such-round"], "there is no round no-such-round"),
])
def test_the_benchmark_and_the_stress_rounds_tell_a_wrong_option_before_they_build_or_start_anything(command, error):
    """As scripts/serve does: their own steps would print their titles first."""
    run = subprocess.run([ROOT / command[0], *command[1:]], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                         timeout=PATIENCE)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.startswith("usage: scripts/") and run.stderr.endswith(f": error: {error}\n"), run.stderr
