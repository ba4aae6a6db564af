"""examples/jamming.ipynb runs from top to bottom as CI runs it, and the
shell commands it prints give its numbers and pictures."""

import base64
import os
import pathlib
import re
import shlex
import subprocess
import sys

import pytest

from conftest import program

NOTEBOOK = pathlib.Path(__file__).resolve().parents[2] / "examples" / "jamming.ipynb"


@pytest.fixture(scope="module")
def executed(tmp_path_factory):
    for module in ("nbconvert", "ipykernel", "matplotlib", "pandas"):
        pytest.importorskip(module)
    folder = tmp_path_factory.mktemp("notebook")
    environment = dict(os.environ, PYDEVD_DISABLE_FILE_VALIDATION="1")
    subprocess.run([sys.executable, "-m", "nbconvert", "--to", "notebook", "--execute",
                    "--output-dir", str(folder), str(NOTEBOOK)], check=True, env=environment,
                   capture_output=True)
    nbformat = pytest.importorskip("nbformat")
    return nbformat.read(folder / NOTEBOOK.name, as_version=4), folder


def outputs(notebook, kind):
    return [out for cell in notebook.cells for out in cell.get("outputs", [])
            if out.output_type == kind or kind in out.get("data", {})]


def test_every_cell_runs_and_draws(executed):
    notebook, _ = executed
    assert outputs(notebook, "error") == []
    # The figure and the two lattices; the progress bar went to standard error.
    assert len(outputs(notebook, "image/png")) == 3
    assert any("nelvar.scan: 100%" in out.text for out in outputs(notebook, "stream"))


def test_the_shell_commands_give_the_same(executed):
    notebook, folder = executed
    text = "".join(out.text for out in outputs(notebook, "stream") if out.name == "stdout")
    commands = [shlex.split(line) for line in re.findall(r"^shell: (.*)$", text, re.M)]
    assert [c[0] for c in commands] == ["nelvar-scan", "nelvar-view", "nelvar-view"]
    tools = {"nelvar-scan": program("NELVAR_SCAN"), "nelvar-view": program("NELVAR_VIEW")}
    for command in commands:
        subprocess.run([tools[command[0]], "--quiet", *command[1:]] if command[0] == "nelvar-scan"
                       else [tools[command[0]], *command[1:]], check=True, cwd=folder,
                       capture_output=True)
    # The onsets of the phase table shown are the program's.
    shown = "".join(out.data["text/html"] for out in outputs(notebook, "text/html")
                    if "rho50" in out.data["text/html"])
    rho50 = (folder / "phase.csv").read_text().splitlines()
    for line in rho50[1:]:
        # pandas shows 6 decimals, the table 6 digits: 0.201520 is its 0.20152.
        value = line.split(',')[5]
        assert (f"<td>{float(value):.6f}</td>" if value else "<td>NaN</td>") in shown
    # The lattices shown are nelvar-view's pictures of those runs.
    pictures = [base64.b64decode(re.search(r'base64,([^"]+)"', out.data["text/html"])[1])
                for out in outputs(notebook, "text/html") if "<figure" in out.data["text/html"]]
    assert pictures == [(folder / "jammed.png").read_bytes(), (folder / "free.png").read_bytes()]
