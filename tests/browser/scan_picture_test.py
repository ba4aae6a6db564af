"""The scan's picture in a real headless Chromium: the README's example as committed, and
one drawn now, parse, fetch nothing and keep every mark inside the picture.

usage: scan_picture_test.py NELVAR_SCAN DOCS_DIR  (exit 77, skipped, without chromium)
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import Browser, find_chromium  # noqa: E402

SCAN, DOCS = sys.argv[1:3] if len(sys.argv) >= 3 else ("", "")

# Every drawn element's box, and the picture's size, in the page's pixels.
MEASURE = """(() => {
  const svg = document.documentElement;
  const out = [];
  const frame = svg.getBoundingClientRect();
  for (const e of svg.querySelectorAll('text, circle, rect, polyline, path, line')) {
    const b = e.getBoundingClientRect();  // after transforms, as drawn
    out.push([e.tagName, e.id || e.textContent.slice(0, 40), b.x - frame.x, b.y - frame.y,
              b.width, b.height]);
  }
  return {tag: svg.tagName, width: svg.width.baseVal.value, height: svg.height.baseVal.value,
          boxes: out, rows: svg.querySelectorAll('g[id^=row-]').length,
          onsets: svg.querySelectorAll('[id^=rho50-]').length,
          free: svg.querySelectorAll('polyline[id^=free-]').length,
          jammed: svg.querySelectorAll('polyline[id^=jammed-]').length,
          survival: svg.querySelectorAll('polyline[id^=survival-]').length,
          onsetTimes: svg.querySelectorAll('polyline[id^=onset-time-]').length,
          rates: svg.querySelectorAll('polyline[id^=rate-]').length,
          titles: Array.from(svg.querySelectorAll('text.title')).map(t => t.textContent),
          ticks: Array.from(svg.querySelectorAll('text.tick')).map(t => t.textContent)};
})()"""


class ScanPicture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)

    def measure(self, path):
        page = self.browser.open("file://" + os.path.abspath(path), width=1500, height=1200)
        found = page.evaluate(MEASURE)
        self.assertEqual(page.console_errors, [])
        self.assertEqual(page.requests, [])
        self.assertEqual(found["tag"], "svg")
        for tag, name, x, y, width, height in found["boxes"]:
            with self.subTest(element=tag, name=name):
                self.assertGreaterEqual(x, -0.5)
                self.assertGreaterEqual(y, -0.5)
                self.assertLessEqual(x + width, found["width"] + 0.5)
                self.assertLessEqual(y + height, found["height"] + 0.5)
        # No text written over another: boxes may touch, not cross.
        texts = [b for b in found["boxes"] if b[0] == "text" and b[4] > 0]
        for k, (_, name, x, y, width, height) in enumerate(texts):
            for _, other, x2, y2, width2, height2 in texts[k + 1:]:
                across = min(x + width, x2 + width2) - max(x, x2)
                down = min(y + height, y2 + height2) - max(y, y2)
                self.assertFalse(across > 1 and down > 1, f"{name!r} over {other!r}")
        return found, page

    def test_the_readme_example(self):
        found, page = self.measure(os.path.join(DOCS, "scan-onset.svg"))
        # Two biases, two sizes each: every curve has its onset, both branches and a survival.
        self.assertEqual(found["rows"], 2)
        self.assertEqual(found["onsets"], 4)
        self.assertEqual(found["free"], 4)
        self.assertEqual(found["jammed"], 4)
        self.assertEqual(found["survival"], 4)
        # The last row: rho50 against time and the rate against density, per size and bias.
        self.assertEqual(found["onsetTimes"], 4)
        self.assertEqual(found["rates"], 4)
        self.assertEqual(found["titles"].count("Free state survives"), 2)
        shot = os.environ.get("NELVAR_SCREENSHOT")
        if shot:
            page.screenshot(shot)

    def test_a_picture_drawn_now(self):
        with tempfile.TemporaryDirectory() as folder:
            svg = os.path.join(folder, "p.svg")
            subprocess.run([SCAN, "--quiet", "--density", "0.15:0.35:0.05", "--bias", "0.9,0.75",
                            "--size", "24,32", "--measure", "1000", "--runs", "10", "-o",
                            os.devnull, "--svg", svg], check=True, capture_output=True)
            found, _ = self.measure(svg)
            self.assertEqual(found["rows"], 2)
            self.assertGreater(found["onsets"], 0)
            # And the default scan, without jammed flags.
            subprocess.run([SCAN, "--quiet", "-o", os.devnull, "--svg", svg], check=True,
                           capture_output=True)
            found, _ = self.measure(svg)
            self.assertEqual(found["rows"], 1)
            self.assertEqual(found["onsets"], 0)
            self.assertEqual(found["onsetTimes"], 0)
            self.assertEqual(found["rates"], 0)

    def test_the_survival_of_each_start_is_labelled(self):
        with tempfile.TemporaryDirectory() as folder:
            svg = os.path.join(folder, "p.svg")
            subprocess.run([SCAN, "--quiet", "--start", "random,jam", "--density", "0.1:0.3:0.1",
                            "--size", "24", "--measure", "600", "--runs", "6", "-o", os.devnull,
                            "--svg", svg], check=True, capture_output=True)
            found, _ = self.measure(svg)
            self.assertIn("Start's state survives", found["titles"])
            legend = [t for t in found["ticks"] if t.startswith("density ")]
            self.assertTrue(any(t.endswith(", the free state") for t in legend), legend)
            self.assertTrue(any(t.endswith(", the jam") for t in legend), legend)


if __name__ == "__main__":
    if not find_chromium():
        print("no chromium: skipped")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
