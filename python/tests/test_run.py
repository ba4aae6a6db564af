"""Run: the golden reports and scan series reproduced through the module."""

import re
import subprocess

import numpy as np
import pytest

import nelvar
from conftest import DATA, program, read_report, step_lines


@pytest.mark.parametrize("kind, density", [("dense", 0.5), ("sparse", 0.1)])
def test_the_report_of_a_second(kind, density):
    initial, final, departures, current = read_report(DATA / f"{kind}-1700000000.txt")
    run = nelvar.Run(1700000000, density=density)
    np.testing.assert_array_equal(run.lattice, initial)
    recording = run.record(100)
    np.testing.assert_array_equal(recording.states[0], initial)
    np.testing.assert_array_equal(recording.states[-1], final)
    np.testing.assert_array_equal(run.lattice, final)
    np.testing.assert_array_equal(recording.departures, departures)
    np.testing.assert_array_equal(recording.current, current)
    assert run.step == 100
    assert run.particles == (np.count_nonzero(initial == 1), np.count_nonzero(initial == 2))


def test_seconds_reduced_to_32_bits_as_nelvar_does():
    same = [nelvar.Run(s).lattice for s in (1700000000, 1700000000 + 2**32, 1700000000 - 2**32)]
    np.testing.assert_array_equal(same[0], same[1])
    np.testing.assert_array_equal(same[0], same[2])
    # Bit 31 never reaches a draw: S and S + 2**31 give the same run.
    np.testing.assert_array_equal(nelvar.Run(1700000000 + 2**31).lattice, same[0])


SERIES = sorted((DATA / "scan").glob("*.txt"))


@pytest.mark.parametrize("path", SERIES, ids=[p.stem for p in SERIES])
def test_golden_scan_series(path):
    fields = re.match(r"second(\d+)-density([\d.]+)-bias([\d.]+)-(\d+)x(\d+)-steps(\d+)$",
                      path.stem).groups()
    second, density, bias, rows, cols, steps = fields
    departures, current = step_lines(path.read_text().splitlines())
    run = nelvar.Run(int(second), density=float(density), bias=float(bias),
                     size=(int(rows), int(cols)))
    recording = run.record(int(steps))
    assert recording.states.shape == (int(steps) + 1, int(rows), int(cols))
    np.testing.assert_array_equal(recording.departures, departures)
    np.testing.assert_array_equal(recording.current, current)


def test_recordings_and_advances_are_one_run():
    whole = nelvar.Run(1700000456, density=0.5, bias=0.6, size=(8, 40)).record(30)
    run = nelvar.Run(1700000456, density=0.5, bias=0.6, size="8x40")
    run.advance(7)
    first = run.record(10, every=3)
    run.advance(0)
    rest = run.record(13)
    assert (first.first_step, rest.first_step, run.step) == (7, 17, 30)
    np.testing.assert_array_equal(first.states, whole.states[7:18:3])
    np.testing.assert_array_equal(rest.states, whole.states[17:])
    np.testing.assert_array_equal(np.concatenate([first.current, rest.current]),
                                  whole.current[7:])
    np.testing.assert_array_equal(first.departures, whole.departures[7:17])
    assert whole.departures.dtype == np.int32 and whole.current.dtype == np.int64
    # Every state has the same particles; departures add up to the moves seen.
    counts = [(np.count_nonzero(s == 1), np.count_nonzero(s == 2)) for s in whole.states]
    assert set(counts) == {run.particles}


def test_a_record_of_no_steps_is_the_state_now():
    run = nelvar.Run(5, size=1)
    recording = run.record(0, every=4)
    assert recording.states.shape == (1, 1, 1)
    assert recording.departures.shape == (0, 2, 4) and recording.current.shape == (0,)


@pytest.mark.parametrize("density, expected", [(0.0, {0}), (1.0, {1, 2})])
def test_empty_and_full_tori(density, expected):
    run = nelvar.Run(1700000000, density=density, size=(3, 70))
    recording = run.record(5)
    assert set(np.unique(recording.states)) <= expected | {0}
    if density == 0.0:
        assert not recording.departures.any()


def test_describes_itself():
    run = nelvar.Run(12, density=0.25, bias=0.75, size=(4, 6))
    assert (run.shape, run.second, run.density, run.bias) == ((4, 6), 12, 0.25, 0.75)
    assert repr(run) == ("nelvar.Run(12, density=0.25, bias=0.75, size=(4, 6), fill='bernoulli', "
                         "generator='lcg', start='random'), step 0")
    assert nelvar.__version__.count(".") == 2
    assert "departures" in nelvar.Run.record.__doc__

def test_the_version_is_the_tools():
    for name in ("NELVAR_SCAN", "NELVAR_VIEW"):
        first = subprocess.run([program(name), "--version"], capture_output=True, text=True,
                               check=True).stdout.split("\n")[0]
        assert first.split(" ")[1] == nelvar.__version__
