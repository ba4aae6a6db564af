"""Shared helpers of the module's tests: the golden data and the programs."""

import os
import pathlib
import re

import numpy as np
import pytest

DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
GLYPHS = {" ": 0, "A": 1, "B": 2}
STEP_LINE = re.compile(r"(\d+)  A_N (\d+) A_E (\d+) A_S (\d+) A_O (\d+) "
                       r"B_N (\d+) B_E (\d+) B_S (\d+) B_O (\d+) TOT (-?\d+)$")


def program(name):
    """A built program, named by CTest's environment."""
    path = os.environ.get(name)
    if not path:
        pytest.skip(f"{name} is not set (run through ctest)")
    return path


def step_lines(lines):
    """(departures (T, 2, 4), current (T,)) of a report's step lines."""
    rows = [[int(v) for v in STEP_LINE.match(line).groups()] for line in lines]
    counts = np.array(rows, dtype=np.int64)
    assert (counts[:, 0] == np.arange(len(rows))).all()
    return counts[:, 1:9].reshape(-1, 2, 4), counts[:, 9]


def lattice_of(lines):
    return np.array([[GLYPHS[c] for c in line] for line in lines], dtype=np.uint8)


def read_report(path):
    """The report's initial and final lattices and its step counts."""
    lines = path.read_text().split("\n")
    assert lines[0] == "Stato Iniziale " and lines[133] == "Stato Finale "
    departures, current = step_lines(lines[33:133])
    return lattice_of(lines[1:31]), lattice_of(lines[134:164]), departures, current
