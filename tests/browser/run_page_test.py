"""The page of a run from its parameters in a real headless Chromium: its
canvas shows the engine's states, and it plays, steps and links as the
report's page does.

usage: run_page_test.py NELVAR_VIEW ENGINE_STATES  (exit 77, skipped, without chromium)
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import Browser, find_chromium, lattice_shown  # noqa: E402

VIEW, ENGINE = sys.argv[1:3] if len(sys.argv) >= 3 else ("", "")
RUN = ["--density", "0.2", "--bias", "0.9"]
SECOND, ROWS, COLS, STEPS, EVERY = 1700000000, 64, 64, 3000, 100

# The order parameter chart: its value ticks [value, y], the y of its two
# dashed thresholds (null where not drawn), and the caption that names them.
PHI_CHART = """(() => {
 const chart=document.getElementById('phi-chart');
 const ticks=[...chart.querySelectorAll('line.grid')].map(l=>Number(l.getAttribute('y1')));
 const labels=[...chart.querySelectorAll('text.tick[text-anchor=end]')];
 const level=id=>{const l=document.getElementById(id);return l?Number(l.getAttribute('y1')):null;};
 return [labels.map((t,k)=>[Number(t.textContent),ticks[k]]),
  [level('phi-jammed'),level('phi-free')],
  [...document.querySelectorAll('p')].map(p=>p.textContent).find(t=>t.includes('three samples'))];
})()"""


# The trace of the order parameter chart as the values its axis gives its
# points, [step, value] (the steps from the state markers' scale), the value
# of its dashed jammed line, its title, the step the jam marker names, and
# the numbers line.
PHI_TRACE = """(() => {
 const chart=document.getElementById('phi-chart');
 const ticks=[...chart.querySelectorAll('line.grid')].map(l=>Number(l.getAttribute('y1')));
 const labels=[...chart.querySelectorAll('text.tick[text-anchor=end]')].map(t=>Number(t.textContent));
 const k0=labels.indexOf(0), k1=labels.length-1;
 const value=y=>labels[k0]+(y-ticks[k0])/(ticks[k1]-ticks[k0])*(labels[k1]-labels[k0]);
 const t=document.getElementById('phi-trace').points, data=pageData();
 const trace=[];
 for(let k=0;k<t.numberOfItems;++k) trace.push([data.stateSteps[k], value(t.getItem(k).y)]);
 const jammed=document.getElementById('phi-jammed');
 const jam=document.getElementById('phi-jam');
 return [trace, jammed?value(Number(jammed.getAttribute('y1'))):null,
  chart.getAttribute('aria-label'),
  jam?Number(chart.textContent.match(/\u03c4_jam = (\d+)/)[1]):null,
  document.getElementById('numbers').textContent];
})()"""

# The page of the golden dense second, 30 x 30: a torus of one block keeps
# every byte of the page from before the chart read the jam rule's blocks,
# but for its tau_jam = 49, its marks and the caption's words for it, where
# the jam rule's hop rate finds it jammed (85 % of the particles in one
# cluster, 89 % of them not hopping) though no mode stands out.
ONE_BLOCK_PAGE_SHA256 = "6a200eefba0c90da4379d66c3f9e8b27a9cabd40ed307329ada59c1f076ef652"


class RunPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="nelvar-run-page-")
        cls.page = os.path.join(cls.folder.name, "run.html")
        subprocess.run([VIEW, "--second", str(SECOND), *RUN, "--size", f"{ROWS}x{COLS}",
                        "--steps", str(STEPS), "--every", str(EVERY), "-o", cls.page], check=True)
        cls.browser = Browser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.folder.cleanup()

    def open(self, address="", width=1200, height=900):
        page = self.browser.open("file://" + self.page + address, width=width, height=height)
        page.wait_for("document.getElementById('lattice').dataset.state!==undefined")
        self.addCleanup(self.assert_quiet, page)
        return page

    def assert_quiet(self, page):
        self.assertEqual(page.console_errors, [])
        self.assertEqual(page.requests, [])

    def state(self, page):
        return int(page.evaluate("document.getElementById('lattice').dataset.state"))

    def test_the_canvas_shows_the_engines_states(self):
        # Forward one by one, a jump ahead, and back past the saved states.
        steps = [0, 100, 200, 1700, 3000, 900, 0]
        engine = subprocess.run([ENGINE, str(ROWS), str(COLS), "0.2", "0.9", str(SECOND),
                                 *map(str, sorted(set(steps)))],
                                check=True, capture_output=True, text=True).stdout.split()
        expected = dict(zip(sorted(set(steps)), engine))
        for width, height in ((1200, 900), (390, 800)):
            page = self.open(width=width, height=height)
            for step in steps:
                page.evaluate(f"location.hash='#step={step}'")
                page.wait_for(f"location.hash==='#step={step}'&&"
                              f"document.getElementById('lattice').dataset.state==='{step // EVERY}'")
                self.assertEqual(lattice_shown(page, ROWS, COLS), expected[step], (width, step))

    def test_sites_are_whole_device_pixels_and_fit_the_window(self):
        for width, height in ((1200, 900), (390, 800), (320, 560)):
            page = self.open(width=width, height=height)
            size = page.evaluate("(()=>{const v=document.getElementById('lattice');"
                                 "return [v.width,v.height,v.getBoundingClientRect().width,"
                                 "document.documentElement.scrollWidth];})()")
            self.assertEqual(size[0] % COLS, 0)
            self.assertEqual(size[1] % ROWS, 0)
            self.assertLessEqual(size[2], width)
            self.assertLessEqual(size[3], width, "the page scrolls sideways")

    def test_keys_slider_and_link(self):
        page = self.open("#step=250")
        self.assertEqual(self.state(page), 2, "#step=250 shows the state kept at 200")
        self.assertEqual(page.evaluate("location.hash"), "#step=200")
        page.key("ArrowRight", key_code=39)
        self.assertEqual(self.state(page), 3)
        page.key("ArrowLeft", key_code=37)
        page.key("ArrowLeft", key_code=37)
        self.assertEqual(self.state(page), 1)
        page.evaluate("(()=>{const s=document.getElementById('slider');s.value='30';"
                      "s.dispatchEvent(new Event('input'));})()")
        self.assertEqual(page.evaluate("location.hash"), "#step=3000")
        # The markers sit on their traces' points of the state shown.
        marks = page.evaluate("['current','phi'].map(n=>{const t=document.getElementById(n+'-trace')"
                              ".points,m=document.getElementById(n+'-marker');"
                              "return [Number(m.getAttribute('x1')),t.getItem(t.numberOfItems-1).x];})")
        for marker, point in marks:
            self.assertAlmostEqual(marker, point, places=3)
        page.evaluate("document.getElementById('speed').value='15'")
        page.evaluate("document.getElementById('play').click()")
        page.wait_for("Number(document.getElementById('lattice').dataset.state)>=5")
        self.assertEqual(page.evaluate("document.getElementById('play').textContent"), "Pause")

    def test_the_jam_is_marked(self):
        page = self.open()
        self.assertTrue(page.evaluate("document.getElementById('phi-jam')!==null"))

    def test_the_order_parameter_reads_from_0_to_1_with_the_thresholds_dashed(self):
        # This run's page (804 particles); 10 particles, whose jammed
        # threshold is out of reach; none at all. Exact counts: a canonical fill.
        cases = ((None, [True, True]), (["--size", "10", "--density", "0.1"], [False, True]),
                 (["--size", "8", "--density", "0"], [False, False]))
        for run, drawn in cases:
            with self.subTest(run=run):
                path = self.page
                if run:
                    path = os.path.join(self.folder.name, f"phi-{'-'.join(run)}.html")
                    subprocess.run([VIEW, "--second", str(SECOND), *run, "--fill", "canonical",
                                    "--steps", "20", "-o", path], check=True)
                with open(path, encoding="utf-8") as file:
                    self.assertNotRegex(file.read(), "@[A-Z_]+@", "a placeholder left unfilled")
                page = self.browser.open("file://" + path)
                self.addCleanup(self.assert_quiet, page)
                ticks, levels, caption = page.evaluate(PHI_CHART)
                (low, low_y), (high, high_y) = min(ticks), max(ticks)
                self.assertEqual(low, 0)
                self.assertGreaterEqual(high, 1)
                self.assertEqual([y is not None for y in levels], drawn, caption)
                # Each dashed line sits where the axis puts a value the caption names.
                stated = [float(v) for v in re.findall(r"\d+\.\d+", caption)]
                for y in filter(None, levels):
                    value = low + (y - low_y) / (high_y - low_y) * (high - low)
                    self.assertTrue(any(abs(value - v) < 0.01 for v in stated), (value, caption))

    def test_the_chart_crosses_the_jammed_line_where_the_rule_finds_the_jam(self):
        # This page's 64 x 64 torus is one block; a 512 x 512 one, whose jams
        # cancel over the whole torus (its Phi_max stays under 0.15), is 64.
        big = os.path.join(self.folder.name, "big.html")
        subprocess.run([VIEW, "--second", "1700000001", "--density", "0.3", "--size", "512",
                        "--steps", "1000", "--every", "100", "-o", big], check=True)
        cases = ((self.page, "Order parameter \u03a6_max", "\u03a6_max: "),
                 (big, "\u03a6_max of the most ordered block, 64 \u00d7 64 sites",
                  "\u03a6_max of the most ordered block: "))
        for path, title, numbers in cases:
            with self.subTest(path=os.path.basename(path)):
                page = self.browser.open("file://" + path)
                self.addCleanup(self.assert_quiet, page)
                page.wait_for("document.getElementById('numbers').textContent!==''")
                trace, jammed, label, jam, shown = page.evaluate(PHI_TRACE)
                self.assertEqual(label, title)
                self.assertTrue(shown.startswith(numbers), shown)
                # The rule's verdict read off the chart: the first sample where
                # the mean of the last three (the first state is none) reaches
                # the dashed line; the axis gives values to a pixel's worth.
                sampled = trace[1:]
                means = [sum(v for _, v in sampled[max(0, k - 2):k + 1]) / min(3, k + 1)
                         for k in range(len(sampled))]
                crossing = next(step for (step, _), mean in zip(sampled, means) if mean >= jammed)
                self.assertEqual(crossing, jam)
                self.assertLess(trace[0][1], jammed / 2, "a random state reads free")

    def test_a_torus_of_one_block_keeps_its_page(self):
        page = os.path.join(self.folder.name, "dense.html")
        subprocess.run([VIEW, "--second", "1700000000", "--density", "0.5", "--size", "30",
                        "--steps", "100", "-o", page], check=True)
        with open(page, "rb") as file:
            self.assertEqual(hashlib.sha256(file.read()).hexdigest(), ONE_BLOCK_PAGE_SHA256)


if __name__ == "__main__":
    if not find_chromium():
        print("skipped: no chromium")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
