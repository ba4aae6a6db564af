"""committor: the committor by seeding's table equal to the program's, its
undecided runs as a warning, and bad values refused with the keywords' names."""

import subprocess

import pandas as pd
import pytest

import nelvar
from conftest import program

# On 64 x 64 at 0.12 after 400 steps some runs from 40 have reached 120,
# most fell and a few are undecided: every column has something to show.
POINT = dict(sizes=[30, 40], basin=15, target=120, every=5, density=0.12, size=64, steps=400,
             runs=12, fill="canonical", generator="counter")
OPTIONS = ["--committor-sizes", "30,40", "--committor-basin", "15", "--committor-target", "120",
           "--committor-every", "5", "--density", "0.12", "--size", "64", "--steps", "400",
           "--runs", "12", "--fill", "canonical", "--generator", "counter"]
UNDECIDED = ("3 of the committor's 24 runs neither reached 120 nor fell below 15 within their "
             "steps")


def test_the_table_is_the_programs_on_any_thread_count(tmp_path):
    out = tmp_path / "committor.csv"
    subprocess.run([program("NELVAR_SCAN"), "--quiet", "--committor", str(out), *OPTIONS],
                   check=True)
    expected = pd.read_csv(out, float_precision="round_trip")
    for threads in (1, 3):
        with pytest.warns(nelvar.CommittorUndecidedWarning, match=UNDECIDED):
            table = nelvar.committor(**POINT, threads=threads)
        pd.testing.assert_frame_equal(table, expected)


@pytest.mark.parametrize("keywords, message", [
    (dict(sizes=[10, 30], basin=10), r"^sizes: 10 is not above the basin 10 \(basin\)$"),
    (dict(sizes=[30], target=600), r"^target: 600 is more than the 492 particles of 64x64"),
    (dict(sizes=[30], every=0), r"^every: '0' is not a whole number from 1"),
    (dict(sizes=[30, 0]), r"^sizes: '0' is not a whole number from 1"),
])
def test_bad_values_are_refused_in_the_keywords_words(keywords, message):
    with pytest.raises(ValueError, match=message):
        nelvar.committor(**{**dict(density=0.12, size=64, steps=10, runs=1), **keywords})


def test_what_a_committor_scan_refuses_is_no_keyword_of_it():
    for keyword in ("start", "ramp", "shard", "sample_every", "onset_times"):
        with pytest.raises(TypeError, match=f"unexpected keyword '{keyword}'"):
            nelvar.committor([30], density=0.12, size=64, **{keyword: None})


def test_progress_counts_the_runs_to_the_end(capsys):
    pytest.importorskip("tqdm")
    nelvar.committor([12], basin=10, target=40, density=[0.5, 0.04], size=40, steps=300, runs=4,
                     fill="canonical", progress=True)
    bar = capsys.readouterr().err
    assert "nelvar.committor: 100%" in bar and "8/8" in bar
