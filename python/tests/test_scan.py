"""scan: the runs table equal to the program's for the same options."""

import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import nelvar
from conftest import program


def program_table(tmp_path, *options):
    out = tmp_path / "runs.csv"
    subprocess.run([program("NELVAR_SCAN"), "--quiet", "-o", str(out), *options], check=True)
    return pd.read_csv(out, float_precision="round_trip")


CASES = [
    # keywords, the same options on the command line
    ({}, []),
    (dict(density=[0.1, 0.45], bias="0.6:0.9:0.15", size=[(17, 23), 8, "5x70"], steps=37,
          runs=3, first_second=-4, threads=3),
     ["--density", "0.1,0.45", "--bias", "0.6:0.9:0.15", "--size", "17x23,8,5x70", "--steps",
      "37", "--runs", "3", "--first-second", "-4", "--threads", "3"]),
    (dict(density=np.array([0.0, 0.3, 1.0])[::2], size=(3, 4), runs=5, shard=(2, 3)),
     ["--density", "0,1", "--size", "3x4", "--runs", "5", "--shard", "2/3"]),
    (dict(density=[0.2, 0.5], warmup=[0, 50], measure="100", sample_every=7, fill="canonical",
          generator="counter", runs=3),
     ["--density", "0.2,0.5", "--warmup", "0,50", "--measure", "100", "--sample-every", "7",
      "--fill", "canonical", "--generator", "counter", "--runs", "3"]),
    (dict(density=[0.1, 0.3, 0.2], size=[(9, 12), 16], steps=15, runs=3, start=["random", "jam"],
          ramp="down", threads=2),
     ["--density", "0.1,0.3,0.2", "--size", "9x12,16", "--steps", "15", "--runs", "3",
      "--start", "random,jam", "--ramp", "down", "--threads", "2"]),
]


@pytest.mark.parametrize("keywords, options", CASES)
@pytest.mark.filterwarnings("ignore:ramp down")
def test_the_programs_table(tmp_path, keywords, options):
    table = nelvar.scan(**keywords)
    expected = program_table(tmp_path, *options)
    assert list(table.columns) == list(expected.columns)
    assert (table.dtypes == expected.dtypes).all()
    pd.testing.assert_frame_equal(table, expected, check_exact=True)


def test_without_pandas_a_dict_of_arrays(tmp_path):
    code = ("import sys; sys.modules['pandas'] = None\n"
            "import nelvar, pickle\n"
            "t = nelvar.scan(density=[0.2, 0.7], runs=4)\n"
            "sys.stdout.buffer.write(pickle.dumps(t))\n")
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True).stdout
    table = pd.read_pickle(__import__("io").BytesIO(out))
    assert isinstance(table, dict)
    expected = program_table(tmp_path, "--density", "0.2,0.7", "--runs", "4")
    assert list(table) == list(expected.columns)
    for name, column in table.items():
        assert isinstance(column, np.ndarray) and column.dtype == expected[name].dtype
        np.testing.assert_array_equal(column, expected[name].to_numpy())


@pytest.mark.parametrize("fill, generator", [("bernoulli", "lcg"), ("canonical", "counter")])
def test_a_run_of_the_scan_is_nelvar_Run(fill, generator):
    table = nelvar.scan(density=0.35, bias=0.8, size=(12, 9), steps=20, runs=2, first_second=77,
                        fill=fill, generator=generator)
    for row in table.itertuples():
        recording = nelvar.Run(row.second, density=0.35, bias=0.8, size=(12, 9), fill=fill,
                               generator=generator).record(20)
        assert row.current_first == recording.current[0]
        assert row.current_late == pytest.approx(recording.current[-2:].mean(), rel=1e-5)
        assert (row.A, row.B) == tuple(np.count_nonzero(recording.states[0] == v) for v in (1, 2))


@pytest.mark.parametrize("generator", ["lcg", "counter"])
@pytest.mark.parametrize("start", ["jam", "nucleus:13"])
def test_a_seeded_start_of_the_scan_is_nelvar_Run(generator, start):
    table = nelvar.scan(density=0.3, size=(10, 14), steps=12, runs=2, first_second=5,
                        start=start, generator=generator)
    assert set(table.start) == {start} and set(table.ramp) == {"none"}
    for row in table.itertuples():
        run = nelvar.Run(row.second, density=0.3, size=(10, 14), start=start, generator=generator)
        assert run.start == start and run.particles == (21, 21) == (row.A, row.B)
        recording = run.record(12)
        assert row.current_first == recording.current[0]
        assert row.current_late == pytest.approx(recording.current[-2:].mean(), rel=1e-5)


def test_bad_start_and_ramp():
    with pytest.raises(ValueError, match="^start: 'band' is not one of random, jam, ring"):
        nelvar.scan(start="band")
    with pytest.raises(ValueError, match="^ramp: 'sideways' is not one of none, up, down"):
        nelvar.scan(ramp="sideways")
    with pytest.raises(TypeError, match="^start"):
        nelvar.scan(start=3)
    with pytest.raises(ValueError, match="^start: 'band' is not one of random, jam, ring"):
        nelvar.Run(1, start="band")
    with pytest.raises(ValueError, match="^start: nucleus:91 does not fit 30x30 at density 0.1: "
                                         "a seed there takes at most 90 particles$"):
        nelvar.scan(start=["random", "nucleus:91"], density=[0.5, 0.1])
