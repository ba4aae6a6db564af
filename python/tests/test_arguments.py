"""Every bad argument raises ValueError or TypeError, and none crashes."""

import math
import random

import numpy as np
import pytest

import nelvar

BAD_RUNS = [
    # keywords, exception, words of the message
    (dict(second=1.5), TypeError, "second: expected a whole number of seconds, not float"),
    (dict(second="1700000000"), TypeError, "second:"),
    (dict(second=None), TypeError, "second:"),
    (dict(second=1, density=1.5), ValueError, "density: 1.5 is outside [0, 1]"),
    (dict(second=1, density=-0.0001), ValueError, "density: -0.0001 is outside [0, 1]"),
    (dict(second=1, density=math.nan), ValueError, "density: 'nan' is not a number"),
    (dict(second=1, density=math.inf), ValueError, "density: 'inf' is not a number"),
    (dict(second=1, density=10**400), ValueError, "density: 1" + "0" * 400 + " is outside [0, 1]"),
    (dict(second=1, density=1e-320), ValueError,
     "density: 1e-320 is too close to 0 to be read exactly: give 0, or at least 2.2250738585072014e-308"),
    (dict(second=1, density=[0.1, 0.2]), ValueError,
     "density: a run takes one value, not the list '0.1,0.2'"),
    (dict(second=1, density="0,3"), ValueError, "density: a run takes one value, not the list '0,3'"),
    (dict(second=1, bias="0.5:1:1e405"), ValueError, "bias: range '0.5:1:1e405' has a step past"),
    (dict(second=1, density=True), TypeError, "density:"),
    (dict(second=1, density=1j), TypeError, "density:"),
    (dict(second=1, bias="x"), ValueError, "bias: 'x' is not a number"),
    (dict(second=1, bias="0.5\0"), ValueError, "bias: a text with a NUL character"),
    (dict(second=1, size=0), ValueError, "size: '0' is not a size N or RxC"),
    (dict(second=1, size=(-3, 4)), ValueError, "size: '-3x4' is not a size"),
    (dict(second=1, size=(3, 4, 5)), ValueError, "size: (3, 4, 5) is not a size: give N, (rows, cols)"),
    (dict(second=1, size=(3.0, 4)), ValueError, "size: (3.0, 4) is not a size"),
    (dict(second=1, size=[(3, 4), 5]), ValueError, "size: [(3, 4), 5] is not a size"),
    (dict(second=1, size=(2**30 + 1, 1)), ValueError,
     "size: '1073741825x1' is not a size N or RxC of whole numbers from 1 to 1073741824"),
    (dict(second=1, size=(2**30, 2**30)), ValueError, "more than 2147483647 sites"),
    (dict(second=1, size=None), ValueError, "size: None is not a size"),
    (dict(second=1, fill="exact"), ValueError, "fill: 'exact' is not one of bernoulli, canonical"),
    (dict(second=1, start="random,jam"), ValueError,
     "start: a run takes one value, not the list 'random,jam'"),
    (dict(second=1, start="nucleus:451"), ValueError,
     "start: nucleus:451 does not fit 30x30 at density 0.5: a seed there takes at most 450 "
     "particles"),
    (dict(second=1, generator=1), TypeError, "generator: expected a name (str), not int"),
]


@pytest.mark.parametrize("keywords, error, words", BAD_RUNS)
def test_bad_runs(keywords, error, words):
    with pytest.raises(error, match=None) as raised:
        nelvar.Run(**keywords)
    assert words in str(raised.value)


BAD_STEPS = [
    ("advance", (-1,), ValueError, "steps: -1 is not a whole number from 0"),
    ("advance", (2**63,), ValueError, "steps: 9223372036854775808 is not"),
    ("advance", (1.0,), TypeError, "steps: expected a whole number from 0, not float"),
    ("advance", (np.array([1, 2]),), TypeError, "steps:"),
    ("record", (-5,), ValueError, "steps: -5 is not"),
    ("record", (5, 0), ValueError, "every: 0 is not a whole number from 1"),
    ("record", (5, "2"), TypeError, "every:"),
    # The step counts (40 bytes a step) or the states, whichever is the larger part.
    ("record", (2**62,), ValueError,
     "steps: a recording of 4611686018427387905 states of 900 sites takes about 3865470566400 GB"),
    ("record", (2**40, 2**40), ValueError,
     "steps: the counts of 1099511627776 steps (40 bytes a step) take about 40960 GB, more than "
     "half of this machine's"),
    ("record", (10**6, 1), ValueError,
     "steps: a recording of 1000001 states of 1048576 sites takes about 977 GB, more than half"),
]


@pytest.mark.parametrize("method, arguments, error, words", BAD_STEPS)
def test_bad_steps(method, arguments, error, words):
    big = isinstance(arguments[0], int) and arguments[0] == 10**6
    run = nelvar.Run(1, size=(1024, 1024) if big else 30)
    with pytest.raises(error) as raised:
        getattr(run, method)(*arguments)
    assert words in str(raised.value)
    assert run.step == 0


BAD_SCANS = [
    (dict(density="0.5:0.1:0.1"), ValueError, "density: range '0.5:0.1:0.1' starts above its end"),
    (dict(density="0:1:1e405"), ValueError,
     "density: range '0:1:1e405' has a step past the largest number"),
    (dict(density=[]), ValueError, "density needs a list"),
    (dict(density=[0.1, math.nan]), ValueError, "density: 'nan' is not a number"),
    (dict(density=[0.1, None]), TypeError, "density:"),
    (dict(bias=2), ValueError, "bias: 2 is outside [0, 1]"),
    (dict(size=[30, (0, 5)]), ValueError, "size: '0x5' is not a size"),
    (dict(size={}), ValueError, "size: {} is not a size: give N, (rows, cols), 'N', 'RxC' or a list"),
    (dict(size=[]), ValueError, "size needs a list"),
    (dict(steps=0), ValueError, "steps: '0' is not a whole number from 1 to 2147483647"),
    (dict(runs=2**40), ValueError, "runs: '1099511627776' is not a whole number from 1 to 2147483647"),
    (dict(first_second=2**61 + 1), ValueError,
     "first_second: '2305843009213693953' is not a whole number of seconds from "
     "-2305843009213693952 to 2305843009213693952"),
    (dict(steps=2.5), TypeError, "steps:"),
    (dict(runs=-1), ValueError, "runs: '-1' is not a whole number from 1 to 2147483647"),
    (dict(first_second=2**70), ValueError, "first_second:"),
    (dict(threads=0), ValueError, "threads: '0' is not a whole number from 1 to 1024"),
    (dict(shard=(3, 2)), ValueError, "shard: '3/2' is not K/N with K from 1 to N"),
    (dict(shard=3), TypeError, "shard:"),
    (dict(steps=100, warmup=10, measure=100), ValueError, "steps: give either --steps or"),
    (dict(warmup=[1, 2.5], measure=10), TypeError, "warmup:"),
    (dict(generator="xorshift"), ValueError, "generator: 'xorshift' is not one of lcg, counter"),
    (dict(density="0:1:0.001", bias="0.001:1:0.001"), ValueError, "points, more than 1000000"),
    (dict(size=(2**15, 2**15), threads=1024), ValueError, "(threads="),
]


@pytest.mark.parametrize("keywords, error, words", BAD_SCANS)
def test_bad_scans(keywords, error, words):
    with pytest.raises(error) as raised:
        nelvar.scan(**keywords)
    assert words in str(raised.value)


def test_numbers_up_to_the_bounds_are_read():
    last = 2**61
    table = nelvar.scan(density=0.5, runs=1, steps=1, first_second=last)
    assert list(table["second"]) == [last]
    assert nelvar.Run(last).second == last


def test_a_value_given_twice_is_a_warning():
    with pytest.warns(UserWarning, match="density: 0.5 appears more than once; it runs once"):
        table = nelvar.scan(density=[0.5, 0.5], runs=2)
    assert len(table) == 2


@pytest.mark.parametrize("report, error", [(None, TypeError), (b"\xff" * 40000, ValueError),
                                           ("", ValueError), ("Stato Iniziale \n" * 3, ValueError)])
def test_bad_reports(report, error):
    with pytest.raises(error):
        nelvar.check(report)


JUNK = [None, True, -1, 0, 2**64, -2**64, 0.5, -0.5, math.nan, math.inf, 1e300, "", "x", "0.5",
        "30x", "\0", b"30", 1j, [], [None], [[1, 2]], (1,), (2**40, 2), {}, object(),
        np.float32(0.5), np.int64(3), np.arange(6).reshape(2, 3)[:, ::2], np.array(0.25),
        np.array([[0.1, 0.2]]).T]


def test_fuzzed_arguments_raise_and_never_crash():
    chooser = random.Random(20)
    calls = 0
    for _ in range(1500):
        values = [chooser.choice(JUNK) for _ in range(4)]
        for make in (lambda v: nelvar.Run(v[0], density=v[1], bias=v[2], size=v[3]),
                     lambda v: nelvar.Run(3, size=(3, 5)).record(v[0], v[1]),
                     lambda v: nelvar.Run(3, size=(2, 2)).advance(v[0]),
                     lambda v: nelvar.scan(density=v[0], bias=v[1], size=v[2], steps=v[3],
                                           runs=1, threads=1),
                     lambda v: nelvar.check(v[0])):
            try:
                make(values)
                calls += 1
            except (ValueError, TypeError):
                pass
    assert calls > 0
