"""progress=True: a tqdm bar, or lines of text without tqdm."""

import subprocess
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


@pytest.mark.parametrize("tqdm", ["installed", "missing"])
def test_with_standard_error_closed_no_progress_and_no_error(tqdm):
    if tqdm == "installed":
        pytest.importorskip("tqdm")
    code = ("import sys\n"
            + ("sys.modules['tqdm'] = None\n" if tqdm == "missing" else "")
            + "import nelvar\nnelvar._Progress.every = 0.0\n"
            "runs = nelvar.scan(density=[0.2, 0.4], runs=3, size=8, steps=5, progress=True)\n"
            "sys.stdout.write(runs.to_csv(index=False))\n")
    done = subprocess.run(["bash", "-c", f'"{sys.executable}" -c "$0" 2>&-', code],
                          capture_output=True, text=True)
    assert done.returncode == 0
    assert done.stdout.startswith("second,density,")
    assert "nelvar.scan" not in done.stdout
