"""Runs the rounds in batches, side by side. A batch depends only on the seed, its round's name and its number.
scripts/stress runs it first with CORVANTIS_ONLY_CHECK_OPTIONS set, so that a wrong option is told before anything is
built or started."""
import argparse
import multiprocessing
import os
import random
import shutil
import sys
import time
import traceback
from collections import Counter
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import commands
import crowd
import files
import idle
import kills
import limits
import records
import routes
from harness.host import lay_home
from harness.wine import BIN
from sandbox import Sandbox, files_below

FOLDER = BIN.parent / "stress"
PRISTINE = FOLDER / "pristine"
SHORT_SEED = 1
TIME_LIMIT = 2 * 60 * 60
# Where a file transfer goes when the page names no file; and where Wine keeps every FTP download, though told not to.
EXPECTED = {"Corvantis.bmp", "INetCache"}


@dataclass
class Round:
    run: Callable  # takes a Sandbox and a count
    unit: str
    batches: int
    count: int  # in each batch
    short_count: int  # in the only batch of a short run


ROUNDS = {
    "crowd": Round(crowd.run, "clients", 1, 32, 3),
    "idle-crowd": Round(idle.run, "idle sockets", 1, 512, 64),
    "one-origin": Round(idle.one_origin, "pages", 1, 2100, 600),
    "host-kills": Round(kills.kill_hosts, "kills", 8, 25, 2),
    "worker-kills": Round(kills.kill_workers, "kills", 4, 25, 3),
    "after-kills": Round(limits.after_kills, "kills", 2, 20, 4),
    "oversized": Round(limits.oversized, "inputs", 1, 60, 6),
    "renderings": Round(limits.renderings, "renderings", 1, 8, 4),
    "slow-readers": Round(limits.slow_readers, "slow readers", 1, 6, 3),
    "commands": Round(commands.run, "inputs", 35, 1000, 150),
    "routes": Round(routes.run, "inputs", 15, 1000, 100),
    "images": Round(files.images, "inputs", 12, 1000, 100),
    "pdfs": Round(files.pdfs, "inputs", 10, 200, 10),
    "packets": Round(records.round_of("packets"), "inputs", 8, 1000, 100),
    "states": Round(records.round_of("states"), "inputs", 10, 1000, 100),
    "tokens": Round(records.round_of("tokens"), "inputs", 10, 1000, 100),
    "indexes": Round(records.round_of("indexes"), "inputs", 8, 1000, 50),
}


def enter_prefix(wine_folders):
    folder = wine_folders.get()
    os.environ.update(WINEPREFIX=str(folder / "prefix"), DISPLAY=(folder / "display").read_text().strip())


def describe(fault):
    here = str(Path(__file__).parent)
    frames = [frame for frame in traceback.extract_tb(fault.__traceback__) if frame.filename.startswith(here)]
    return "".join(traceback.format_list(frames[-4:])) + repr(fault)[:1000]


def run_batch(name, number, options, deadline):
    """Gives what it has counted. A batch that fails says so at once, and keeps its folder."""
    if time.time() > deadline:
        return Counter(faults=1, late=1)
    batch = f"{name}-{number}"
    sandbox = Sandbox(FOLDER / "batches" / batch, PRISTINE, random.Random(f"{options.seed} {batch}"))
    try:
        with sandbox:
            count = ROUNDS[name].short_count if options.short else ROUNDS[name].count
            ROUNDS[name].run(sandbox, count, **({"waves": options.waves} if options.waves and name == "crowd" else {}))
    except Exception as fault:
        print(f"FAULT; to repeat it: scripts/stress {'--short ' * options.short}--seed {options.seed} {name}:{number}",
              describe(fault), sandbox.last_words(), "", sep="\n", flush=True)
        return sandbox.tally + Counter(faults=1)
    shutil.rmtree(sandbox.folder)
    return sandbox.tally


def parse_arguments():
    parser = argparse.ArgumentParser(prog="scripts/stress")
    parser.add_argument("--short", action="store_true", help="a little of each round, with a fixed seed")
    parser.add_argument("--seed", type=int)
    parser.add_argument("--waves", type=int, help="of the crowd round, each followed by its levels")
    parser.add_argument("--wine", type=Path, action="append", help=argparse.SUPPRESS)
    parser.add_argument("rounds", nargs="*", metavar="ROUND[:BATCH]", default=list(ROUNDS), help=", ".join(ROUNDS))
    options = parser.parse_args()
    if options.seed is None:
        options.seed = SHORT_SEED if options.short else random.randrange(10**6)

    options.batches = {}
    for name, _, number in (word.partition(":") for word in options.rounds):
        if name not in ROUNDS:
            parser.error(f"there is no round {name}")
        every = range(1 if options.short else ROUNDS[name].batches)
        options.batches.setdefault(name, []).extend([int(number)] if number else every)
    return options


def report(name, batches):
    """Waits for the batches of a round, and gives their tally."""
    total = Counter({ROUNDS[name].unit: 0})
    for batch in batches:
        total.update(batch.result())
    print(f"{name:13}", ", ".join(f"{count} {what}" for what, count in total.items()), flush=True)
    return total


def files_of_windows(wine_folders):
    drives = [folder / "prefix/drive_c" for folder in wine_folders]
    return {drive / file for drive in drives for file in files_below(drive) if not EXPECTED & set(file.parts)}


def main():
    options = parse_arguments()
    if os.environ.get("CORVANTIS_ONLY_CHECK_OPTIONS"):
        return
    print(f"seed {options.seed}", flush=True)
    for folder in FOLDER / "batches", PRISTINE:
        shutil.rmtree(folder, ignore_errors=True)
    lay_home(PRISTINE)
    before = files_of_windows(options.wine)

    wine_folders = multiprocessing.SimpleQueue()
    for folder in options.wine:
        wine_folders.put(folder)
    started = time.time()
    with ProcessPoolExecutor(len(options.wine), initializer=enter_prefix, initargs=[wine_folders]) as pool:
        running = {name: [pool.submit(run_batch, name, number, options, started + TIME_LIMIT) for number in numbers]
                   for name, numbers in options.batches.items()}
        total = sum((report(name, batches) for name, batches in running.items()), Counter())

    for stray in sorted(files_of_windows(options.wine) - before):
        total["faults"] += 1
        print(f"FAULT: {stray} was left behind")
    print(f"{total['inputs']} hostile inputs, {total['faults']} faults, {time.time() - started:.0f} s")
    return 1 if total["faults"] else 0


if __name__ == "__main__":
    sys.exit(main())
