"""progress=True: a tqdm bar, or lines of text without tqdm."""

import sys

import pytest

import nelvar


def test_a_tqdm_bar_to_the_end(capsys):
    pytest.importorskip("tqdm")
    nelvar.scan(density=[0.2, 0.4, 0.6], runs=4, size=8, steps=5, progress=True)
    bar = capsys.readouterr().err
    assert "nelvar.scan: 100%" in bar and "12/12" in bar


def test_without_tqdm_lines_of_text(capsys, monkeypatch):
    monkeypatch.setitem(sys.modules, "tqdm", None)
    monkeypatch.setattr(nelvar._Progress, "every", 0.0)
    nelvar.scan(density=[0.2, 0.4], runs=3, size=8, steps=5, progress=True)
    lines = capsys.readouterr().err.splitlines()
    assert lines and lines[-1].startswith("nelvar.scan: 6 of 6 runs (100%), ")


def test_an_error_in_the_bar_stops_the_scan(monkeypatch):
    def broken(self, done, total):
        raise RuntimeError("the bar broke")
    monkeypatch.setattr(nelvar._Progress, "__call__", broken)
    with pytest.raises(RuntimeError, match="the bar broke"):
        nelvar.scan(density=[0.2, 0.4], runs=3, size=8, steps=5, progress=True)
