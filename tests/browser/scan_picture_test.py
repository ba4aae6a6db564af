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


# Of one chart (a g.chart, by its id or the title of its frame): its y-axis
# labels, its texts, its coloured circles and the right ends of its lines.
CHART = """((key) => {
  const charts = Array.from(document.querySelectorAll('g.chart'));
  const chart = charts.find(g => g.id === key) ||
      charts.find(g => g.querySelector('text.title') && g.querySelector('text.title').textContent === key);
  if (!chart) return null;
  const right = e => e.getBoundingClientRect().right;
  return {
    yLabels: Array.from(chart.querySelectorAll('text[text-anchor=end]')).map(t => t.textContent),
    texts: Array.from(chart.querySelectorAll('text')).map(t => t.textContent),
    circles: chart.querySelectorAll('circle').length,
    frame: Math.max(...Array.from(chart.querySelectorAll('line.grid')).map(right)),
    lines: Array.from(chart.querySelectorAll('polyline')).map(l => ({
      id: l.id, faint: l.getAttribute('opacity') !== null, right: right(l),
      points: l.getAttribute('points').trim().split(/\\s+/).length})),
  };
})"""

# Every colour a mark is drawn in, but the ink, white, none and the prediction's grey.
COLOURS = """(() => {
  const found = new Set();
  for (const e of document.querySelectorAll('circle, rect, polyline, path, line')) {
    for (const a of ['fill', 'stroke']) {
      const v = (e.getAttribute(a) || '').toLowerCase();
      // Ink, paper and the prediction's grey mean no size.
      if (v && !['none', 'white', '#fff', '#ffffff', '#111', '#111111', '#888'].includes(v)) found.add(v);
    }
  }
  return Array.from(found);
})()"""


def scan_svg(folder, *options):
    svg = os.path.join(folder, "p.svg")
    subprocess.run([SCAN, "--quiet", *options, "-o", os.devnull, "--svg", svg], check=True,
                   capture_output=True)
    return svg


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

    def chart(self, page, key):
        found = page.evaluate(CHART + "(" + repr(key) + ")")
        self.assertIsNotNone(found, key)
        return found

    def test_the_first_scan_of_the_readme_shows_what_it_measured(self):
        # 100 steps take no sample of the order parameter, so no run has a flag.
        with tempfile.TemporaryDirectory() as folder:
            found, page = self.measure(scan_svg(folder, "--density", "0.05:0.95:0.05",
                                                "--runs", "200"))
            for title in ("Current per length, all runs", "Velocity", "Blocked share"):
                chart = self.chart(page, title)
                self.assertEqual([line["points"] for line in chart["lines"]], [19], title)
            self.assertEqual(page.evaluate("document.querySelectorAll('g.chart').length"), 3)
            self.assertFalse([t for t in found["ticks"] if t.startswith("no ")], found["ticks"])
            self.assertTrue(any("No run took a sample" in t for t in found["ticks"]))

    def test_a_colour_is_one_size_in_every_chart(self):
        with tempfile.TemporaryDirectory() as folder:
            _, page = self.measure(scan_svg(
                folder, "--density", "0.1:0.4:0.02", "--bias", "0.9,0.75", "--size", "24,32",
                "--measure", "1000", "--runs", "20", "--onset-times", "300,1000"))
            sizes = page.evaluate("Array.from(new Set(Array.from(document.querySelectorAll("
                                  "'polyline[id^=pjam-]')).map(l => l.getAttribute('stroke'))))")
            self.assertEqual(len(sizes), 2)
            self.assertEqual(sorted(page.evaluate(COLOURS)), sorted(sizes))
            # The onsets move by hundredths: the axis spans them, not 0 to the largest.
            for key in ("onset", "onset-time"):
                labels = [float(v) for v in self.chart(page, key)["yLabels"]]
                self.assertGreater(min(labels), 0.05, (key, labels))

    def test_a_survival_band_ends_with_its_curve(self):
        # Every run jams by step 170 of 1000: the curve ends at 0 there, and its band too,
        # rather than hang on to the chart's end.
        with tempfile.TemporaryDirectory() as folder:
            _, page = self.measure(scan_svg(folder, "--density", "0.3", "--size", "24",
                                            "--measure", "1000", "--runs", "6",
                                            "--sample-every", "10"))
            lines = self.chart(page, "Free state survives")["lines"]
            curve = [line["right"] for line in lines if line["id"].startswith("survival-")]
            band = [line["right"] for line in lines if line["faint"]]
            self.assertEqual(len(curve), 1)
            self.assertEqual(len(band), 2)
            for right in band:
                self.assertAlmostEqual(right, curve[0], delta=0.5)
            chart = self.chart(page, "Free state survives")
            self.assertLess(curve[0], chart["frame"] - 100)

    def test_one_size_or_one_time_is_said_in_a_line(self):
        with tempfile.TemporaryDirectory() as folder:
            _, page = self.measure(scan_svg(folder, "--density", "0.15:0.35:0.05", "--size", "24",
                                            "--measure", "1000", "--runs", "10"))
            self.assertGreater(page.evaluate("document.querySelectorAll('[id^=rho50-]').length"), 0)
            for key, words in (("onset", "one size alone"), ("onset-time", "one time alone")):
                chart = self.chart(page, key)
                self.assertEqual(chart["circles"], 0, key)
                self.assertTrue(any(t.startswith(words) for t in chart["texts"]), chart["texts"])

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
