"""Frames and steps per second of the playground page playing a torus, in headless Chromium.

usage: playground_fps.py PAGE [SIZE ...]   (default sizes 256x256 and 512x512)

Each size plays for five seconds at one step a frame and at 16 steps a frame;
the figures are the page's own count over its last full second. Then an
address far ahead (step=2000000000) catches up for five seconds: the steps it
reached, per second.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from browser import Browser  # noqa: E402


def measure(browser, url, size, steps_per_frame):
    page = browser.open(f"{url}#second=1700000000&density=0.3&bias=0.9&size={size}&step=0",
                        width=1280, height=900)
    page.wait_for("document.body.dataset.ready==='1'")
    page.evaluate(f"document.getElementById('speed').value='{steps_per_frame}'")
    page.evaluate("document.getElementById('play').click()")
    time.sleep(5)
    rate = page.evaluate("window.nelvarRate")
    page.evaluate("document.getElementById('play').click()")
    return rate


def catch_up(browser, url, size):
    page = browser.open(f"{url}#second=1700000000&density=0.3&bias=0.9&size={size}"
                        "&step=2000000000", width=1280, height=900)
    began = time.monotonic()
    time.sleep(5)
    page.evaluate("document.getElementById('play').click()")
    seconds = time.monotonic() - began
    return int(page.evaluate("document.body.dataset.step")) / seconds


def main():
    url = "file://" + os.path.abspath(sys.argv[1])
    sizes = sys.argv[2:] or ["256x256", "512x512"]
    with Browser() as browser:
        for size in sizes:
            for steps_per_frame in ("1", "16"):
                rate = measure(browser, url, size, steps_per_frame)
                print(f"{size}, {steps_per_frame} steps a frame: {rate['frames']:.0f} frames/s, "
                      f"{rate['steps']:.0f} steps/s")
            print(f"{size}, catching up: {catch_up(browser, url, size):.0f} steps/s")


if __name__ == "__main__":
    main()
