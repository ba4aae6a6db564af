"""The scan's notes reach Python as warnings in the program's words, one
category per kind, so that a user can filter one kind or all of them."""

import subprocess
import warnings

import pytest

import nelvar
from conftest import program

# (what, scan's keywords, the program's options for the same scan, category)
CASES = [
    ("a value given twice", dict(density=[0.3, 0.3], size=6, runs=1, steps=2),
     ["--density", "0.3,0.3", "--size", "6", "--runs", "1", "--steps", "2"],
     nelvar.RepeatedValueWarning),
    ("a ramp's densities put in order", dict(density=[0.4, 0.3], size=6, runs=1, steps=2, ramp="up"),
     ["--density", "0.4,0.3", "--size", "6", "--runs", "1", "--steps", "2", "--ramp", "up"],
     nelvar.RampOrderWarning),
    ("runs that drift", dict(density=[0.3, 0.4], size=12, runs=10, steps=300),
     ["--density", "0.3,0.4", "--size", "12", "--runs", "10", "--steps", "300"],
     nelvar.NotStationaryWarning),
    ("runs that jam in their window", dict(density=0.25, warmup=50, measure=500, runs=20),
     ["--density", "0.25", "--warmup", "50", "--measure", "500", "--runs", "20"],
     nelvar.JamInWindowWarning),
    ("jam starts that drift as their jam moves",
     dict(start="jam", density=0.15, size=32, warmup=0, measure=500, runs=10),
     ["--start", "jam", "--density", "0.15", "--size", "32", "--warmup", "0", "--measure", "500",
      "--runs", "10"],
     nelvar.BeganJammedWarning),
]


def caught_warnings(**keywords):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        nelvar.scan(**keywords)
    return caught


@pytest.mark.parametrize("what, keywords, options, category", CASES, ids=[c[0] for c in CASES])
def test_each_note_is_a_warning_of_its_kind_in_the_programs_words(what, keywords, options,
                                                                   category):
    done = subprocess.run([program("NELVAR_SCAN"), "--quiet", *options, "-o", "/dev/null"],
                          capture_output=True, text=True, check=True)
    notes = [line.removeprefix("nelvar-scan: ").removeprefix("note: ")
             for line in done.stderr.splitlines()]
    caught = caught_warnings(**keywords)
    assert [w.category for w in caught] == [category]
    # The program's line, its options named as the keywords where it names them.
    said = str(caught[0].message)
    assert said in notes or "--" + said in notes, (said, notes)
    assert issubclass(category, nelvar.NelvarWarning) and issubclass(category, UserWarning)


def test_a_kind_is_filtered_alone_or_with_all_the_others():
    drifting = dict(density=[0.3, 0.3, 0.4], size=12, runs=10, steps=300)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.filterwarnings("ignore", category=nelvar.NotStationaryWarning)
        nelvar.scan(**drifting)
    assert [w.category for w in caught] == [nelvar.RepeatedValueWarning]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.filterwarnings("ignore", category=nelvar.NelvarWarning)
        nelvar.scan(**drifting)
    assert caught == []


def test_an_unbracketed_onset_is_its_own_kind():
    runs = nelvar.scan(density=[0.05, 0.1], size=16, runs=4, steps=20)
    with pytest.warns(nelvar.UnbracketedOnsetWarning, match="bias 0.9 on 16x16"):
        nelvar.phase(runs)


def test_every_kind_is_in_the_api_and_the_stub():
    kinds = {name for name in nelvar.__all__
             if isinstance(getattr(nelvar, name), type)
             and issubclass(getattr(nelvar, name), nelvar.NelvarWarning)}
    assert {"DrawsWrappedWarning", "NotStationaryWarning", "JamInWindowWarning"} <= kinds
    stub = (nelvar.__file__[:-3] + ".pyi")
    text = open(stub).read()
    for kind in kinds:
        assert f"class {kind}(" in text, kind


def test_a_run_past_the_generators_period_warns_of_its_kind():
    # Past 2^31 draws in under a second: 1100 steps of 2048 x 2048 at density 0.5, on every core.
    caught = caught_warnings(density=0.5, size=2048, steps=1100, runs=1, sample_every=0)
    wrapped = [w for w in caught if w.category is nelvar.DrawsWrappedWarning]
    assert [str(w.message) for w in wrapped] == [
        "1 run past the generator's 2^31 draws (draws_wrapped): --generator counter has no period"]
