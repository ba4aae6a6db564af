"""summary, phase and survival: the program's --summary, --phase and
--survival files, byte for byte, from the runs table in any of its forms."""

import os
import resource
import socket
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import nelvar
from conftest import program

TABLES = ("summary", "phase", "survival")
# nelvar.scan returns TABLES; the rates table is asked of a runs table alone.
FILES = (*TABLES, "rates")
RATE_NOTE = "--fill canonical removes the scatter"
# Jammed flags on every run, a bracketed onset, a second branch, onsets at two times.
OPTIONS = dict(density="0.2:0.5:0.05", size=[16, (12, 20)], warmup=200, measure=200, runs=8,
               sample_every=10, start=["random", "jam"])
COMMAND = ["--density", "0.2:0.5:0.05", "--size", "16,12x20", "--warmup", "200", "--measure",
           "200", "--runs", "8", "--sample-every", "10", "--start", "random,jam",
           "--onset-times", "100,300"]
ONSETS = dict(onset_times=[100, 300])


@pytest.fixture(scope="module")
def program_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("scan")
    outputs = ["-o", str(folder / "runs.csv")]
    for name in FILES:
        outputs += [f"--{name}", str(folder / f"{name}.csv")]
    done = subprocess.run([program("NELVAR_SCAN"), "--quiet", *COMMAND, *outputs], check=True,
                          capture_output=True, text=True)
    (folder / "advice.txt").write_text(done.stderr)
    return folder


def read(path):
    return pd.read_csv(path, float_precision="round_trip", keep_default_na=False,
                       na_values=[""])


@pytest.mark.parametrize("form", ["DataFrame", "nullable dtypes", "dict of arrays",
                                  "dict of lists"])
def test_the_programs_files_from_a_saved_runs_table(program_files, tmp_path, form):
    runs = pd.read_csv(program_files / "runs.csv", float_precision="round_trip")
    if form == "nullable dtypes":
        runs = runs.convert_dtypes()
    elif form != "DataFrame":
        runs = {name: (column.to_numpy() if form == "dict of arrays" else column.tolist())
                for name, column in runs.items()}
    advice = (program_files / "advice.txt").read_text().splitlines()
    # The program says the rate note once, for the summary and the rates table.
    note = [line.removeprefix("nelvar-scan: ") for line in advice if RATE_NOTE in line]
    assert len(note) == 1
    for name in FILES:
        out = tmp_path / f"{name}.csv"
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            table = getattr(nelvar, name)(runs, path=out, **(ONSETS if name == "phase" else {}))
        assert out.read_bytes() == (program_files / f"{name}.csv").read_bytes(), name
        pd.testing.assert_frame_equal(table, read(out), check_exact=True)
        # The phase table's advice is the program's, line for line.
        expected = [line.removeprefix("nelvar-scan: ") for line in advice if "--phase" in line]
        assert expected
        said = {"phase": expected, "summary": note, "rates": note}.get(name, [])
        assert [str(w.message) for w in caught] == said


@pytest.mark.filterwarnings("ignore:--phase")
def test_scan_returns_the_tables_together(program_files):
    tables = nelvar.scan(**OPTIONS, **ONSETS, summary=True, phase=True, survival=True)
    assert tables._fields == ("runs", "summary", "phase", "survival")
    pd.testing.assert_frame_equal(tables.runs, read(program_files / "runs.csv"), check_exact=True)
    for name in TABLES:
        pd.testing.assert_frame_equal(getattr(tables, name), read(program_files / f"{name}.csv"),
                                      check_exact=True)
    only = nelvar.scan(**OPTIONS, **ONSETS, phase=True)
    assert only.summary is None and only.survival is None
    pd.testing.assert_frame_equal(only.phase, tables.phase, check_exact=True)


def test_an_unbracketed_curve_warns_with_the_programs_advice():
    runs = nelvar.scan(density=[0.1, 0.15], size=16, warmup=100, measure=100, runs=4,
                       sample_every=10)
    with pytest.warns(UserWarning, match="--phase: bias 0.9 on 16x16") as caught:
        table = nelvar.phase(runs)
    assert caught[0].filename == __file__
    assert list(table.bracketed) == [0]


BAD = [
    (lambda runs: runs.drop(columns="density"), ValueError, "runs: the header has no column"),
    (lambda runs: runs.assign(A=99999), ValueError, "runs: row 0: A: '99999' is not"),
    (lambda runs: runs.assign(start="a,b"), ValueError, "runs: column start has the value 'a,b'"),
    (lambda runs: {"second": [1, 2], "density": [0.5]}, ValueError,
     "runs: column density has 1 values where second has 2"),
    (lambda runs: [1, 2], TypeError, "runs: expected the runs table"),
    (lambda runs: pd.concat([runs, runs]), ValueError,
     "runs: row 2 is the run of row 0 again ('1700000000,0.3,0.9,8,8,20"),
    (lambda runs: runs.assign(current_late=1e308), ValueError,
     "runs: row 0: current_late: '1e+308' is not a net current within the particles"),
    (lambda runs: runs.assign(current_first=runs.A + runs.B + 1), ValueError,
     "current_first: '"),
    (lambda runs: runs.assign(velocity=-1.5), ValueError, "velocity: '-1.5' is not a velocity"),
]


def test_a_table_of_fewer_columns_in_another_order_is_the_same_runs():
    runs = nelvar.scan(density=[0.3, 0.4], size=8, runs=2, steps=20)
    kept = runs[["velocity", "blocked", "steps", "current_late", "B", "A", "cols", "rows", "bias",
                 "density", "second"]]
    pd.testing.assert_frame_equal(nelvar.summary(kept)[["density", "runs", "velocity_median"]],
                                  nelvar.summary(runs)[["density", "runs", "velocity_median"]],
                                  check_exact=True)
    with pytest.raises(ValueError, match="is the run of row 0 again"):
        nelvar.summary(pd.concat([kept, kept]))


@pytest.mark.parametrize("change, error, words", BAD)
def test_a_table_no_scan_wrote_is_refused(change, error, words):
    runs = nelvar.scan(density=0.3, size=8, runs=2, steps=20)
    with pytest.raises(error) as raised:
        nelvar.summary(change(runs))
    assert words in str(raised.value)


ONSET_ERRORS = [
    (dict(onset_times=500), ValueError, "onset_times: 500 is past the end of the runs, at step 20"),
    (dict(onset_times=[0]), ValueError, "onset_times: '0' is not a whole number from 1"),
    (dict(onset_times=2.5), TypeError, "onset_times:"),
]


@pytest.mark.parametrize("keywords, error, words", ONSET_ERRORS)
def test_bad_onset_times(keywords, error, words):
    runs = nelvar.scan(density=0.3, size=8, runs=2, steps=20)
    for call in (lambda: nelvar.phase(runs, **keywords),
                 lambda: nelvar.scan(density=0.3, size=8, runs=2, steps=20, phase=True,
                                     **keywords)):
        with pytest.raises(error) as raised:
            call()
        assert words in str(raised.value)
    with pytest.raises(ValueError, match="^onset_times: the phase table's times, for phase=True"):
        nelvar.scan(onset_times=10)


def test_an_empty_runs_table_has_empty_tables():
    runs = nelvar.scan(density=0.3, size=8, runs=2, steps=20).iloc[:0]
    for name in FILES:
        assert len(getattr(nelvar, name)(runs)) == 0


def test_path_is_written_whole_or_not_at_all(tmp_path):
    """A table that does not fit (a file-size limit, as a full disk) leaves the old file as
    it was and no temporary beside it; once it fits it is the returned table."""
    runs = nelvar.scan(density=0.3, size=8, runs=2, steps=20)
    out = tmp_path / "summary.csv"
    out.write_text("old\n")
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (64, hard))
    try:
        with pytest.raises(OSError, match=f"^cannot write {out}: File too large$"):
            nelvar.summary(runs, path=out)
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
    assert out.read_text() == "old\n"
    assert [path.name for path in tmp_path.iterdir()] == ["summary.csv"]
    table = nelvar.summary(runs, path=out)
    pd.testing.assert_frame_equal(table, read(out), check_exact=True)


def test_path_first_mends_what_a_killed_commit_left(tmp_path):
    """A commit that a process killed mid-way left in the folder is undone before the table
    goes in, and said in a warning, the tools' line."""
    folder = os.path.realpath(tmp_path)
    old, new = tmp_path / "old.csv", tmp_path / ".nelvar-tmp-1-0"
    old.write_text("old\n")
    new.write_text("new\n")
    gone = subprocess.Popen(["true"])
    gone.wait()

    def identity(path):
        status = os.stat(path)
        return f"{status.st_dev} {status.st_ino}"

    journal = tmp_path / ".nelvar-commit-1-0"
    journal.write_text(f"nelvar commit journal 1\nprocess {socket.gethostname()} {gone.pid} 0\n"
                       f"output {identity(new)} {identity(old)} {folder}/old.csv "
                       f"{folder}/.nelvar-tmp-1-0 -\nend\n")
    runs = nelvar.scan(density=0.3, size=8, runs=2, steps=20)
    with pytest.warns(UserWarning) as caught:
        nelvar.summary(runs, path=tmp_path / "summary.csv")
    assert [str(w.message) for w in caught] == [
        f"recovered {folder}: the commit of 1 output that process {gone.pid} left unfinished, "
        "undone (the old files back)"]
    assert old.read_text() == "old\n"
    assert sorted(path.name for path in tmp_path.iterdir()) == ["old.csv", "summary.csv"]
