"""summary, phase and survival: the program's --summary, --phase and
--survival files, byte for byte, from the runs table in any of its forms."""

import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import nelvar
from conftest import program

TABLES = ("summary", "phase", "survival")
# Jammed flags on every run, a bracketed onset, and a second branch.
OPTIONS = dict(density="0.2:0.5:0.05", size=[16, (12, 20)], warmup=200, measure=200, runs=8,
               sample_every=10, start=["random", "jam"])
COMMAND = ["--density", "0.2:0.5:0.05", "--size", "16,12x20", "--warmup", "200", "--measure",
           "200", "--runs", "8", "--sample-every", "10", "--start", "random,jam"]


@pytest.fixture(scope="module")
def program_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("scan")
    outputs = ["-o", str(folder / "runs.csv")]
    for name in TABLES:
        outputs += [f"--{name}", str(folder / f"{name}.csv")]
    subprocess.run([program("NELVAR_SCAN"), "--quiet", *COMMAND, *outputs], check=True,
                   capture_output=True)
    return folder


def read(path):
    return pd.read_csv(path, float_precision="round_trip", keep_default_na=False,
                       na_values=[""])


@pytest.mark.parametrize("form", ["DataFrame", "dict of arrays", "dict of lists"])
def test_the_programs_files_from_a_saved_runs_table(program_files, tmp_path, form):
    runs = pd.read_csv(program_files / "runs.csv", float_precision="round_trip")
    if form != "DataFrame":
        runs = {name: (column.to_numpy() if form == "dict of arrays" else column.tolist())
                for name, column in runs.items()}
    for name in TABLES:
        out = tmp_path / f"{name}.csv"
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            table = getattr(nelvar, name)(runs, path=out)
        assert out.read_bytes() == (program_files / f"{name}.csv").read_bytes(), name
        pd.testing.assert_frame_equal(table, read(out), check_exact=True)


def test_scan_returns_the_tables_together(program_files):
    tables = nelvar.scan(**OPTIONS, summary=True, phase=True, survival=True)
    assert tables._fields == ("runs", "summary", "phase", "survival")
    pd.testing.assert_frame_equal(tables.runs, read(program_files / "runs.csv"), check_exact=True)
    for name in TABLES:
        pd.testing.assert_frame_equal(getattr(tables, name), read(program_files / f"{name}.csv"),
                                      check_exact=True)
    only = nelvar.scan(**OPTIONS, phase=True)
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
]


@pytest.mark.parametrize("change, error, words", BAD)
def test_a_table_no_scan_wrote_is_refused(change, error, words):
    runs = nelvar.scan(density=0.3, size=8, runs=2, steps=20)
    with pytest.raises(error) as raised:
        nelvar.summary(change(runs))
    assert words in str(raised.value)


def test_an_empty_runs_table_has_empty_tables():
    runs = nelvar.scan(density=0.3, size=8, runs=2, steps=20).iloc[:0]
    for name in TABLES:
        assert len(getattr(nelvar, name)(runs)) == 0
