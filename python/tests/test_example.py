"""The README's example runs and draws its figure (skipped without matplotlib)."""

import os
import pathlib
import subprocess
import sys

import pytest

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "density_profile.py"


def test_the_readme_example_draws_its_figure(tmp_path):
    pytest.importorskip("matplotlib")
    figure = tmp_path / "profile.svg"
    environment = dict(os.environ, MPLBACKEND="Agg")
    subprocess.run([sys.executable, str(EXAMPLE), str(figure)], check=True, env=environment,
                   cwd=tmp_path)
    assert figure.read_text().lstrip().startswith("<?xml")
    assert "along the drive" in figure.read_text()
