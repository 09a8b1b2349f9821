"""Running the built Windows programs."""
import os
import subprocess
import tempfile
import time
from contextlib import suppress
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
BIN = Path(os.environ["CORVANTIS_BUILD"]) / "bin"

# Seconds after which something that should have happened counts as hung. No test waits for this when it passes.
PATIENCE = 120


def processes_inheriting(name, value):
    """The ids of the processes whose environment sets `name` to `value`. Under Wine a program's children inherit it,
    where neither the process tree nor the files that a process maps tell whose they are."""
    entry = f"{name}={value}".encode()
    for process in Path("/proc").glob("[0-9]*"):
        with suppress(OSError):  # gone meanwhile, or another user's
            if entry in (process / "environ").read_bytes().split(b"\0"):
                yield int(process.name)


X86, X64 = 0x14C, 0x8664


def machine(program):
    """The processor that a Windows program is built for, as its PE header names it."""
    with open(program, "rb") as file:
        header = file.read(4096)
    signature = int.from_bytes(header[60:64], "little")
    return int.from_bytes(header[signature + 4:signature + 6], "little")


def loader(program):
    """The Wine loader of a program's bitness. With 32-bit Wine installed, `wine` is the 32-bit loader, which hands a
    64-bit program to a process of its own: a signal sent to `wine` would never reach the program."""
    wine64 = Path("/usr/lib/wine/wine64")
    return str(wine64) if machine(program) == X64 and wine64.exists() else "wine"


def command(program, *arguments):
    """The command line that starts a Windows program under Wine."""
    return [loader(program), program, *arguments]


def windows_path(path):
    return "Z:" + str(Path(path).absolute()).replace("/", "\\")


def run(program, *arguments, check=True, **options):
    """Runs a program of bin/ (or one at an absolute path). Path arguments are handed over in their Windows form."""
    words = [windows_path(word) if isinstance(word, Path) else str(word) for word in arguments]
    # Not a pipe: Wine's desktop may inherit it, and would hold it open for as long as any other test runs.
    with tempfile.TemporaryFile("w+", encoding="utf-8") as errors:
        result = subprocess.run(command(BIN / program, *words), stdout=subprocess.PIPE, stderr=errors,
                                encoding="utf-8", timeout=PATIENCE, **options)
        errors.seek(0)
        result.stderr = errors.read()
    assert not check or result.returncode == 0, f"{program} ended with {result.returncode}:\n{result.stdout}{result.stderr}"
    return result


def wait_until(condition):
    """For what happens in another process and announces itself to nobody."""
    deadline = time.monotonic() + PATIENCE
    while not condition():
        assert time.monotonic() < deadline, "it never happened"
        time.sleep(0.02)
