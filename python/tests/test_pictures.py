"""The pictures of a run and a recording: nelvar-view's PNG, GIF and page,
byte for byte, and the short reprs a notebook shows."""

import base64
import io
import re
import subprocess

import numpy as np
import pytest

import nelvar
from conftest import program

RUN = dict(second=1700000123, density=0.35, bias=0.8, size=(12, 20), generator="counter")
OPTIONS = ["--second", "1700000123", "--density", "0.35", "--bias", "0.8", "--size", "12x20",
           "--generator", "counter"]


def view(tmp_path, ending, *options):
    out = tmp_path / f"view.{ending}"
    subprocess.run([program("NELVAR_VIEW"), *OPTIONS, *options, "-o", str(out)], check=True,
                   capture_output=True)
    return out.read_bytes()


def decoded(png):
    image = pytest.importorskip("PIL.Image").open(io.BytesIO(png))
    return image, np.array(image)


@pytest.mark.parametrize("steps, site", [(0, 4), (37, 2)])
def test_a_runs_png_is_nelvar_views(tmp_path, steps, site):
    run = nelvar.Run(**RUN)
    run.advance(steps)
    png = run.png(site=site)
    assert png == view(tmp_path, "png", "--steps", "40", "--at", str(steps), "--site-pixels",
                       str(site))
    image, pixels = decoded(png)
    assert image.size == (20 * site, 12 * site)
    # The palette's order is the lattice's codes: 0 empty, 1 A, 2 B.
    np.testing.assert_array_equal(pixels[::site, ::site], run.lattice)
    assert (pixels == np.kron(run.lattice, np.ones((site, site), np.uint8))).all()


def test_sites_of_at_least_two_pixels():
    for size, site in [((12, 20), 8), ((100, 30), 4), ((1000, 1000), 2)]:
        run = nelvar.Run(5, size=size)
        image, pixels = decoded(run._repr_png_())
        assert image.size == (size[1] * site, size[0] * site)
        np.testing.assert_array_equal(pixels[::site, ::site], run.lattice)


@pytest.mark.parametrize("steps, every", [(60, 3), (25, 1)])
def test_a_recordings_gif_and_page_are_nelvar_views(tmp_path, steps, every):
    recording = nelvar.Run(**RUN).record(steps, every=every)
    recording.to_gif(tmp_path / "run.gif")
    recording.to_html(str(tmp_path / "run.html"))
    options = ("--steps", str(steps), "--every", str(every))
    assert (tmp_path / "run.gif").read_bytes() == view(tmp_path, "gif", *options)
    assert (tmp_path / "run.html").read_bytes() == view(tmp_path, "html", *options)


def test_a_later_recording_shows_its_own_steps(tmp_path):
    run = nelvar.Run(**RUN)
    run.advance(10)
    recording = run.record(6, every=2)
    recording.to_html(tmp_path / "run.html")
    page = (tmp_path / "run.html").read_text()
    assert '"stateSteps":[10,12,14,16]' in page
    image, pixels = decoded(recording.png(0))
    np.testing.assert_array_equal(pixels[::8, ::8], recording.states[0])
    with pytest.raises(ValueError, match="^index: 4 is not"):
        recording.png(4)


def test_an_unwritable_path_says_why(tmp_path):
    with pytest.raises(RuntimeError, match="nowhere"):
        nelvar.Run(1).record(2).to_gif(tmp_path / "nowhere" / "run.gif")


def test_reprs_say_the_parameters_and_step():
    run = nelvar.Run(12, density=0.25, bias=0.75, size=(4, 6))
    run.advance(3)
    text = ("nelvar.Run(12, density=0.25, bias=0.75, size=(4, 6), fill='bernoulli', "
            "generator='lcg', start='random')")
    assert repr(run) == text + ", step 3"
    recording = run.record(5, every=2)
    assert repr(recording) == f"nelvar.Recording(5 steps from step 3, every 2) of {text}"
    for shown, last in ((run, run.lattice), (recording, recording.states[-1])):
        page = shown._repr_html_()
        assert len(page) < 2000 and repr(shown).replace("'", "&#x27;") in page
        png = base64.b64decode(re.search(r'src="data:image/png;base64,([^"]+)"', page)[1])
        np.testing.assert_array_equal(decoded(png)[1][::8, ::8], last)
