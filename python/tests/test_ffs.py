"""ffs: forward flux sampling's tables equal to the program's, the states
kept as lattices, and bad values refused with the program's message."""

import subprocess

import numpy as np
import pandas as pd
import pytest

import nelvar
from conftest import program

POINT = dict(interfaces=[12, 16, 20, 25, 30], density=0.2, size=16, warmup=200, measure=4000,
             basin=8, every=2, trials=40)
OPTIONS = ["--ffs", "12,16,20,25,30", "--density", "0.2", "--size", "16", "--warmup", "200",
           "--measure", "4000", "--ffs-basin", "8", "--ffs-every", "2", "--ffs-trials", "40"]


def test_the_tables_are_the_programs_on_any_thread_count(tmp_path):
    out = tmp_path / "ffs.csv"
    subprocess.run([program("NELVAR_SCAN"), "--quiet", "--runs", "1", "-o", "/dev/null",
                    "--ffs-table", str(out), *OPTIONS], check=True)
    expected = pd.read_csv(out, float_precision="round_trip")
    # So few trials leave few ancestors, and the program's note is a warning.
    with pytest.warns(UserWarning, match="stage-0 ancestors behind the rate"):
        one = nelvar.ffs(**POINT, threads=1)
        three = nelvar.ffs(**POINT, threads=3)
    pd.testing.assert_frame_equal(one.interfaces, expected)
    pd.testing.assert_frame_equal(three.interfaces, expected)
    pd.testing.assert_frame_equal(three.rate, one.rate)
    rate = one.rate.iloc[0]
    assert rate.ffs_rate_low < rate.ffs_rate < rate.ffs_rate_high
    assert rate.ffs_ancestors == expected.ancestors.iloc[-1]
    # The states at the last interface: Runs with the canonical 52 particles,
    # at the last interface's largest cluster, that go on from there.
    [states] = one.states
    assert len(states) == expected.successes.iloc[-1]
    assert all(isinstance(s, nelvar.Run) and s.shape == (16, 16) for s in states)
    assert {int((s.lattice > 0).sum()) for s in states} == {52}
    before = states[0].lattice
    states[0].advance(5)
    assert states[0].step == 5 and not np.array_equal(states[0].lattice, before)


def test_progress_is_named_and_counts_the_trials_to_the_end(capsys):
    pytest.importorskip("tqdm")
    with pytest.warns(UserWarning):
        nelvar.ffs(**POINT, progress=True)
    bar = capsys.readouterr().err
    assert "nelvar.ffs: 100%" in bar and "200/200" in bar and "nelvar.scan" not in bar


@pytest.mark.parametrize("keywords, message", [
    (dict(interfaces=[12, 10]), "interfaces: the interfaces must increase, 10 comes after 12"),
    (dict(interfaces=[12, 20], trials=0), "trials: '0' is not a whole number from 1"),
    (dict(interfaces=[12, 60]), "interfaces: the interface 60 is above the 52 particles"),
])
def test_bad_values_are_refused(keywords, message):
    with pytest.raises(ValueError, match=message):
        nelvar.ffs(**{**dict(density=0.2, size=16), **keywords})
