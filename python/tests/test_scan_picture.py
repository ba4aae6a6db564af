"""A scan's picture from Python: the SVG nelvar-scan --svg writes for the same
scan, inline in a notebook and written whole or not at all, and the jammed
share and onsets drawn on a user's own matplotlib axes in its colours."""

import re
import subprocess
import warnings

import numpy as np
import pytest

import nelvar
from conftest import program

SCAN = dict(density="0.05:0.6:0.05", size=[16, 32], warmup=400, measure=100, runs=12,
            sample_every=10, onset_times=[200, 500])
OPTIONS = ["--density", "0.05:0.6:0.05", "--size", "16,32", "--warmup", "400", "--measure", "100",
           "--runs", "12", "--sample-every", "10", "--onset-times", "200,500"]


@pytest.fixture(scope="module")
def tables():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", nelvar.NelvarWarning)
        return nelvar.scan(**SCAN, summary=True, phase=True)


@pytest.fixture(scope="module")
def programs_picture(tmp_path_factory):
    out = tmp_path_factory.mktemp("svg") / "scan.svg"
    subprocess.run([program("NELVAR_SCAN"), "--quiet", *OPTIONS, "-o", "/dev/null", "--svg",
                    str(out)], check=True, capture_output=True)
    return out.read_text()


def test_the_picture_is_the_programs(tables, programs_picture, tmp_path):
    assert tables._repr_svg_() == programs_picture
    assert tables.svg(tmp_path / "scan.svg") == programs_picture
    assert (tmp_path / "scan.svg").read_text() == programs_picture



def test_a_table_made_by_hand_draws_the_programs_picture_of_its_runs(tables, tmp_path):
    # Its runs alone: the picture of the same scan without onset times, caption and all.
    out = tmp_path / "scan.svg"
    subprocess.run([program("NELVAR_SCAN"), "--quiet", *OPTIONS[:-2], "-o", "/dev/null", "--svg",
                    str(out)], check=True, capture_output=True)
    assert nelvar.ScanTables(tables.runs, None, None, None).svg() == out.read_text()


def test_a_picture_that_cannot_be_written_leaves_nothing(tables, tmp_path):
    (tmp_path / "old.svg").write_text("old")
    with pytest.raises(Exception, match="no-such-folder"):
        tables.svg(tmp_path / "no-such-folder" / "scan.svg")
    # Writing over a file replaces it whole; nothing beside it is left.
    tables.svg(tmp_path / "old.svg")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["old.svg"]


def test_plot_draws_the_share_and_the_onsets_in_the_pictures_colours(tables, programs_picture):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    figure, axes = plt.subplots(1, 2)
    assert tables.plot(axes) is axes
    share, onset = axes
    summary = tables.summary
    lines = [container.lines[0] for container in share.containers]
    assert len(lines) == 2
    for line, (rows, points) in zip(lines, summary.groupby("rows")):
        assert list(line.get_ydata()) == list(points.sort_values("density").p_jam)
    # Each size's colour is that of its jammed-share line in the picture.
    pictured = re.findall(r'<polyline id="pjam-bias-0-0-\d+"[^>]*?stroke="(#[0-9a-f]+)"',
                          programs_picture)
    assert [matplotlib.colors.to_hex(line.get_color()) for line in lines] == pictured
    # Two onset times: rho50 against T for each size bracketed.
    assert onset.get_xscale() == "log"
    bracketed = tables.phase[tables.phase.bracketed == 1]
    assert len(bracketed) > 0
    plotted = np.concatenate([c.lines[0].get_ydata() for c in onset.containers])
    assert sorted(plotted) == sorted(bracketed.rho50)
    plt.close(figure)
