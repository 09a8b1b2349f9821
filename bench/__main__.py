"""Prints the figures as a Markdown table. scripts/bench runs it, first with CORVANTIS_ONLY_CHECK_OPTIONS set, so that
a wrong option is told before anything is built or started."""
import argparse
import os
from concurrent.futures import ThreadPoolExecutor

from figures import FIGURES, MIB, SMALL, Size
from rig import Rig, pristine_home

UNITS = {"ms": 1000, "MiB": 1 / MIB, "%": 100, "threads": 1}


def amount(value, unit):
    value *= UNITS[unit]
    return f"{value:,.0f} {unit}" if value >= 100 else f"{value:.3g} {unit}"


def print_row(row):
    ratio = row.ours / row.reference
    cells = (row.work, amount(row.ours, row.unit), row.reference_name, amount(row.reference, row.unit),
             f"{ratio:.2f}" if row.limit >= 1 else f"{ratio:.4f}", f"{row.limit:g}",
             "yes" if ratio <= row.limit else "**no**")
    print("|", " | ".join(cells), "|", flush=True)


def parse_options():
    parser = argparse.ArgumentParser(prog="scripts/bench")
    parser.add_argument("--small", action="store_true", help="only try that it works; the figures mean nothing")
    parser.add_argument("filters", nargs="*", help="parts of: " + ", ".join(f.__name__ for f in FIGURES))
    options = parser.parse_args()
    figures = [figure for figure in FIGURES if any(part in figure.__name__ for part in options.filters or [""])]
    if not figures:
        parser.error(f"no figure is named like {' or '.join(options.filters)!r}")
    return figures, options.small


def main():
    figures, small = parse_options()
    if os.environ.get("CORVANTIS_ONLY_CHECK_OPTIONS"):
        return

    def measure(figure):
        with Rig(home) as rig:
            return list(figure(rig, SMALL if small else Size()))

    print("| work | ours | reference | its figure | ratio | limit | holds |")
    print("|---|--:|---|--:|--:|--:|---|")
    with pristine_home() as home, ThreadPoolExecutor() as pool:
        for rows in (pool.map if small else map)(measure, figures):
            for row in rows:
                print_row(row)


main()
