"""The playground page in a real headless Chromium: the runs it shows are nelvar's.

usage: playground_test.py PAGE NELVAR_SCAN NELVAR_VIEW DATA_DIR  (exit 77, skipped, without chromium)
"""

import csv
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import Browser, find_chromium  # noqa: E402

PAGE, SCAN, VIEW, DATA = sys.argv[1:5] if len(sys.argv) >= 5 else ("", "", "", "")


def report_lines(name):
    with open(os.path.join(DATA, f"{name}-1700000000.txt"), encoding="utf-8") as file:
        return file.read().split("\n")


def final_lattice(lines):
    first = lines.index("Stato Finale ") + 1
    return lines[first:first + 30]


def run_page_thresholds(second, density, size):
    """What nelvar-view's page of the same run says of the jam thresholds: the
    lines it dashes, and the values its caption names."""
    with tempfile.TemporaryDirectory(prefix="nelvar-playground-") as folder:
        path = os.path.join(folder, "run.html")
        subprocess.run([VIEW, "--second", str(second), "--density", density, "--size", size,
                        "--steps", "1", "-o", path], check=True)
        with open(path, encoding="utf-8") as file:
            html = file.read()
    caption = re.search(r"<p>[^<]*three samples", html).group(0)
    return (len(re.findall(r'id="phi-(?:jammed|free)"', html)),
            [float(v) for v in re.findall(r"\d+\.\d+", caption)])


def run_page_order(second, density, size, steps):
    """The order parameter nelvar-view's page of the same run charts, by step
    (a state kept every 100 steps), and the step of its first jam."""
    with tempfile.TemporaryDirectory(prefix="nelvar-playground-") as folder:
        path = os.path.join(folder, "run.html")
        subprocess.run([VIEW, "--second", str(second), "--density", density, "--size", size,
                        "--steps", str(steps), "--every", "100", "-o", path], check=True)
        with open(path, encoding="utf-8") as file:
            html = file.read()
    data = json.loads(re.search(r'<script id="data" type="application/json">(.*?)</script>',
                                html, re.S).group(1))
    jam = re.search(r"\u03c4_jam = (\d+)", html)
    return dict(zip(data["stateSteps"], data["phi"])), int(jam.group(1)) if jam else None


# Addresses the tools would refuse, each with the option and value that they
# refuse: the page says what nelvar-view says (nelvar-scan for more sites
# than the scan takes, nelvar-view taking fewer), in the address's field names.
REFUSED_AS_THE_TOOLS_DO = (
    ("#density=&second=&bias=", ["--density", ""]),
    ("#second=", ["--second", ""]),
    ("#second=0x10", ["--second", "0x10"]),
    ("#second=2305843009213693953", ["--second", "2305843009213693953"]),
    ("#second=1.0", ["--second", "1.0"]),
    ("#density=0x0.1", ["--density", "0x0.1"]),
    ("#density=1e-320", ["--density", "1e-320"]),
    ("#density=%20.5", ["--density", " .5"]),
    ("#bias=1.5", ["--bias", "1.5"]),
    ("#bias=nan", ["--bias", "nan"]),
    ("#density=0.2,0.3", ["--density", "0.2,0.3"]),
    ("#density=0,3", ["--density", "0,3"]),
    ("#density=0:1:1e405", ["--density", "0:1:1e405"]),
    ("#bias=+1.5", ["--bias", "+1.5"]),
    ("#size=0", ["--size", "0"]),
    ("#size=8:16:x2", ["--size", "8:16:x2"]),
    ("#size=65536x65536", ["--size", "65536x65536", "--quiet", "--runs", "1"]),
    ("#density=0.1&density=0.2", ["--density", "0.1", "--density", "0.2"]),
    ("#fill=exact", ["--fill", "exact"]),
    ("#generator=mt", ["--generator", "mt"]),
    ("#start=band", ["--start", "band"]),
    ("#start=nucleus:x", ["--start", "nucleus:x"]),
)
# Refused by the page alone, or with the page's own bound: its step starts
# at 0 (the first state), its sides stop at what it draws.
REFUSED_BY_THE_PAGE = (
    ("#step=-1", "step: '-1' is not a whole number from 0 to 2147483647"),
    ("#step=0x10", "step: '0x10' is not a whole number from 0 to 2147483647"),
    ("#step=2147483648", "step: '2147483648' is not a whole number from 0 to 2147483647"),
    ("#size=600x3", "size: 600x3 has a side above 512, the most the playground draws"),
    ("#densty=0.3", "'densty' is not one of second, density, bias, size, fill, generator, "
     "start, step (did you mean density?)"),
    ("#sizes=30&generator=counter", "'sizes' is not one of second, density, bias, size, fill, "
     "generator, start, step (did you mean size?)"),
    ("#colour=red", "'colour' is not one of second, density, bias, size, fill, generator, start, "
     "step"),
    # The seed is checked against the torus whichever field comes first.
    ("#start=nucleus:451&size=30", "start: nucleus:451 does not fit 30x30 at density 0.5: a seed "
     "there takes at most 450 particles"),
)


def refusal(tool, arguments):
    """The one line a tool refuses its arguments with, without its name."""
    with tempfile.TemporaryDirectory(prefix="nelvar-playground-") as folder:
        done = subprocess.run([tool, *arguments, "--steps", "1", "-o",
                               os.path.join(folder, "run.png" if tool == VIEW else "run.csv")],
                              capture_output=True, text=True)
    lines = done.stderr.splitlines()
    assert done.returncode == 2 and len(lines) == 1, (arguments, done.stderr)
    return lines[0].split(": ", 1)[1]


def series_lines(arguments):
    """The report's step lines of one run, from nelvar-scan --series."""
    out = subprocess.run([SCAN, "--quiet", "--runs", "1", "-o", os.devnull, "--series", "-",
                          *arguments], check=True, capture_output=True, text=True).stdout
    lines = []
    for row in csv.DictReader(io.StringIO(out)):
        counts = "".join(f" {label} {row[label]}" for label in
                         ("A_N", "A_E", "A_S", "A_O", "B_N", "B_E", "B_S", "B_O"))
        lines.append(f"{row['step']} {counts} TOT {row['TOT']}")
    return lines


class Playground(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser().__enter__()
        cls.url = "file://" + os.path.abspath(PAGE)

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)

    def open(self, address, width=1200, height=900, ready=True, timeout=10.0):
        page = self.browser.open(self.url + address, width=width, height=height)
        page.wait_for("document.body.dataset.ready===" + ("'1'" if ready else "'0'"), timeout)
        self.addCleanup(self.assert_quiet, page)
        return page

    def assert_quiet(self, page):
        self.assertEqual(page.console_errors, [])
        self.assertEqual(page.requests, [])

    def text(self, page, element):
        return page.evaluate(f"document.getElementById('{element}').textContent")

    def test_the_golden_reports_final_states(self):
        # "+0.5": a plus is the number's sign, as the tools read --density +0.5.
        for name, density in (("dense", "0.5"), ("sparse", "0.1"), ("dense", "+0.5")):
            with self.subTest(name, density=density):
                lines = report_lines(name)
                page = self.open(f"#second=1700000000&density={density}&bias=0.9&size=30x30"
                                 "&step=100")
                self.assertEqual(self.text(page, "lattice").split("\n"), final_lattice(lines))
                last_step = lines[lines.index("Stato Finale ") - 1]
                self.assertEqual(self.text(page, "departures"), last_step)

    def test_runs_are_the_scans(self):
        # The second's whole range: the seed is the second reduced to 32 bits.
        for second, size in (("1700000042", "64x64"), ("-2305843009213693952", "17x23")):
            parameters = ["--density", "0.3", "--bias", "0.75", "--size", size,
                          "--first-second", second, "--steps", "150"]
            expected = series_lines(parameters)
            for step in (1, 77, 150):
                with self.subTest(second=second, step=step):
                    page = self.open(f"#second={second}&density=0.3&bias=0.75&size={size}"
                                     f"&step={step}")
                    self.assertEqual(self.text(page, "departures"), expected[step - 1])

    def test_controls_and_keys(self):
        lines = report_lines("dense")
        first_step = lines.index("Stato Iniziale ") + 33
        page = self.open("#second=1700000000&density=0.5&bias=0.9&size=30x30&step=0")
        self.assertEqual(self.text(page, "departures"), "")
        for _ in range(3):
            page.key("ArrowRight", key_code=39)
        page.wait_for("document.body.dataset.step==='3'")
        self.assertEqual(self.text(page, "departures"), lines[first_step + 2])
        page.key("ArrowLeft", key_code=37)
        page.wait_for("document.body.dataset.step==='2' && document.body.dataset.ready==='1'")
        self.assertEqual(self.text(page, "departures"), lines[first_step + 1])
        self.assertTrue(page.evaluate("location.hash").endswith("&step=2"))

        page.key(" ", code="Space", key_code=32)
        page.wait_for("Number(document.body.dataset.step) > 10")
        page.key(" ", code="Space", key_code=32)
        step = int(page.evaluate("document.body.dataset.step"))
        self.assertTrue(page.evaluate("location.hash").endswith(f"&step={step}"))
        self.assertEqual(self.text(page, "departures"), lines[first_step + step - 1])

        # A changed control restarts the run it names, and the address follows.
        page.evaluate("(e => { e.value = '0.1'; e.dispatchEvent(new Event('change')); })"
                      "(document.getElementById('density'))")
        page.wait_for("document.body.dataset.step==='0'")
        self.assertIn("density=0.1", page.evaluate("location.hash"))
        self.assertIn("--density 0.1", self.text(page, "command"))
        page.key("r")
        self.assertEqual(page.evaluate("document.body.dataset.step"), "0")

        # A field the tools refuse runs nothing new: the run shown stays.
        page.key("ArrowRight", key_code=39)
        page.evaluate("(e => { e.value = '0x1'; e.dispatchEvent(new Event('change')); })"
                      "(document.getElementById('bias'))")
        self.assertEqual(self.text(page, "message"), "bias: '0x1' is not a number")
        self.assertEqual(page.evaluate("document.body.dataset.step"), "1")
        self.assertIn("--density 0.1", self.text(page, "command"))

    def change(self, page, element, value):
        page.evaluate(f"(e => {{ e.value = '{value}'; e.dispatchEvent(new Event('change')); }})"
                      f"(document.getElementById('{element}'))")

    def fields(self, page):
        return page.evaluate("['second', 'density', 'bias', 'size', 'fill', 'generator', 'start', "
                             "'nucleus'].map(id => document.getElementById(id).value)")

    def test_start_fill_and_generator_are_the_scans(self):
        address = ("#second=1700000005&density=0.12&bias=0.9&size=64x64&fill=canonical"
                   "&generator=counter&start=nucleus:40")
        expected = series_lines(["--density", "0.12", "--size", "64x64", "--fill", "canonical",
                                 "--generator", "counter", "--start", "nucleus:40",
                                 "--first-second", "1700000005", "--steps", "60"])
        page = self.open(address + "&step=60")
        self.assertEqual(self.text(page, "departures"), expected[59])
        self.assertEqual(self.fields(page), ["1700000005", "0.12", "0.9", "64x64", "canonical",
                                             "counter", "nucleus", "40"])
        self.assertTrue(page.evaluate("nucleusField.style.display !== 'none'"))
        self.assertIn("--fill canonical --generator counter --start nucleus:40",
                      self.text(page, "command"))
        # Each control restarts the run it names, and the address follows.
        self.change(page, "nucleus", "25")
        page.wait_for("document.body.dataset.step==='0'")
        self.assertIn("&start=nucleus:25&", page.evaluate("location.hash"))
        self.change(page, "start", "jam")
        self.assertIn("&start=jam&", page.evaluate("location.hash"))
        self.assertTrue(page.evaluate("nucleusField.style.display === 'none'"))
        self.change(page, "generator", "lcg")
        page.key("ArrowRight", key_code=39)
        jam = series_lines(["--density", "0.12", "--size", "64x64", "--fill", "canonical",
                            "--start", "jam", "--first-second", "1700000005", "--steps", "1"])
        self.assertEqual(self.text(page, "departures"), jam[0])
        self.assertIn("--fill canonical --start jam --steps 1", self.text(page, "command"))

    def test_a_refused_value_keeps_the_other_fields(self):
        page = self.open("#second=1700000005&density=0.12&size=64x64&fill=canonical"
                         "&start=nucleus:40&step=3")
        shown = self.fields(page)
        # From the address: the fields it gives show what it gave, the others stay.
        page.evaluate("location.hash = '#second=7&bias=0x1'")
        page.wait_for("document.getElementById('status').textContent === 'nothing run'")
        self.assertEqual(self.text(page, "message"), "bias: '0x1' is not a number")
        self.assertEqual(self.fields(page), ["7", shown[1], "0x1", *shown[3:]])
        # From a field: the run shown stays, and so does every other field.
        page = self.open("#second=1700000005&density=0.12&size=64x64&fill=canonical&step=3")
        shown = self.fields(page)
        self.change(page, "size", "600")
        self.assertEqual(self.text(page, "message"),
                         "size: 600x600 has a side above 512, the most the playground draws")
        self.assertEqual(self.fields(page), [*shown[:3], "600", *shown[4:]])
        self.assertEqual(page.evaluate("document.body.dataset.step"), "3")

    def test_stepping_back_goes_on_from_the_nearest_kept_state(self):
        lines = report_lines("dense")
        first_step = lines.index("Stato Iniziale ") + 33
        page = self.open("#second=1700000000&density=0.5&bias=0.9&size=30x30&step=100")
        for step in (99, 98):
            page.key("ArrowLeft", key_code=37)
            page.wait_for(f"document.body.dataset.step==='{step}' && "
                          "document.body.dataset.ready==='1'")
            self.assertEqual(self.text(page, "departures"), lines[first_step + step - 1])
            kept = int(page.evaluate("document.body.dataset.from"))
            self.assertTrue(50 <= kept <= step, kept)
        for _ in range(2):
            page.key("ArrowRight", key_code=39)
        page.wait_for("document.body.dataset.step==='100'")
        self.assertEqual(self.text(page, "lattice").split("\n"), final_lattice(lines))
        # A long run keeps fewer states, further apart, and still steps back
        # from one near.
        expected = series_lines(["--density", "0.3", "--size", "30", "--first-second", "5",
                                 "--steps", "6000"])
        page = self.open("#second=5&density=0.3&size=30&step=6000", timeout=60)
        page.key("ArrowLeft", key_code=37)
        page.wait_for("document.body.dataset.step==='5999' && document.body.dataset.ready==='1'")
        self.assertEqual(self.text(page, "departures"), expected[5998])
        self.assertGreaterEqual(int(page.evaluate("document.body.dataset.from")), 5000)
        page.key("r")
        page.wait_for("document.body.dataset.step==='0'")
        self.assertEqual(self.text(page, "departures"), "")

    def assert_runs_nothing(self, page, message):
        self.assertEqual(self.text(page, "message"), message)
        self.assertEqual(self.text(page, "status"), "nothing run")
        self.assertEqual(self.text(page, "command"), "")
        self.assertTrue(page.evaluate("document.getElementById('play').disabled"))
        page.key(" ", code="Space", key_code=32)
        page.key("ArrowRight", key_code=39)
        self.assertEqual(page.evaluate("document.body.dataset.step"), "")
        drawn = page.evaluate("(v => v.getContext('2d').getImageData(0, 0, v.width, v.height)"
                              ".data.some(x => x !== 0))(board)")
        self.assertFalse(drawn)

    def test_an_address_the_tools_refuse_runs_nothing_and_says_what_they_say(self):
        for address, arguments in REFUSED_AS_THE_TOOLS_DO:
            with self.subTest(address):
                tool = SCAN if "--runs" in arguments else VIEW
                said = refusal(tool, ["--second", "1", *arguments]
                               if arguments[0] != "--second" and tool == VIEW else arguments)
                field = arguments[0][2:]
                self.assertTrue(said.startswith(arguments[0]), said)
                message = field + said[len(arguments[0]):].replace(" (see --help)", "")
                self.assert_runs_nothing(self.open(address), message)
                # The scan reads the same value with the same reader (its
                # --first-second is the page's second), lists aside.
                if tool == VIEW and said.startswith(arguments[0] + ": ") and "list" not in said:
                    scan_option = "--first-second" if field == "second" else arguments[0]
                    self.assertEqual(refusal(SCAN, ["--quiet", "--runs", "1", scan_option,
                                                    arguments[1]]),
                                     scan_option + said[len(arguments[0]):])
        for address, message in REFUSED_BY_THE_PAGE:
            with self.subTest(address):
                self.assert_runs_nothing(self.open(address), message)

    def test_a_step_far_ahead_shows_its_progress_and_stops_when_told(self):
        page = self.open("#second=1700000000&density=0.5&bias=0.9&size=512x512"
                         "&step=2000000000", ready=False)
        page.wait_for("/^computing step [1-9]\\d* of 2000000000, about [\\d.]+ (s|min|h) left/"
                      ".test(document.getElementById('message').textContent)")
        self.assertEqual(self.text(page, "play"), "Stop")
        page.evaluate("document.getElementById('play').click()")
        self.assertEqual(page.evaluate("document.body.dataset.ready"), "1")
        step = page.evaluate("document.body.dataset.step")
        self.assertEqual(self.text(page, "message"), f"stopped at step {step} of 2000000000")
        self.assertTrue(page.evaluate("location.hash").endswith(f"&step={step}"))
        self.assertEqual(self.text(page, "play"), "Play")
        page.key(" ", code="Space", key_code=32)
        page.wait_for(f"Number(document.body.dataset.step) > {step}")
        self.assertEqual(self.text(page, "play"), "Pause")

    def test_a_narrow_window_fits_without_sideways_scrolling(self):
        page = self.open("#size=256x256&step=5", width=420, height=800)
        self.assertLessEqual(page.evaluate("document.documentElement.scrollWidth"), 420)
        # Square sites, a whole number of device pixels each.
        width, height = page.evaluate("[board.width, board.height]")
        self.assertEqual(width, height)
        self.assertEqual(width % 256, 0)

    def test_the_order_parameter_reads_from_0_to_1_with_the_jam_rules_thresholds(self):
        # A jam on 128 x 128 reaches Phi_max 0.17 (the old chart's top); a
        # 3 x 3 torus's thresholds are out of reach; no particle, no threshold.
        for density, size, step in (("0.5", "128", 600), ("0.5", "3", 5), ("0", "8", 5)):
            with self.subTest(density=density, size=size):
                page = self.open(f"#second=1700000000&density={density}&bias=0.9"
                                 f"&size={size}x{size}&step={step}")
                top, levels = page.evaluate("[phiChart.dataset.top, phiChart.dataset.levels]")
                self.assertGreaterEqual(float(top), 1)
                shown = [float(v) for v in levels.split(",")] if levels else []
                lines, named = run_page_thresholds(1700000000, density, size)
                self.assertEqual(len(shown), lines, levels)
                for value in shown:
                    self.assertTrue(any(abs(value - v) < 0.001 for v in named), (value, named))
                if size == "128":
                    self.assertEqual(len(shown), 2)

    def test_a_large_torus_charts_the_blocks_the_jam_rule_reads(self):
        # Jammed by the rule from its first sample, at step 100, though the
        # whole torus's Phi_max, which its jams cancel, stays under 0.15.
        order, jam = run_page_order(1700000001, "0.3", "512", 100)
        self.assertEqual(jam, 100)
        page = self.open("#second=1700000001&density=0.3&bias=0.9&size=512x512&step=100",
                         timeout=60)
        name, levels, points = page.evaluate(
            "[phiChart.getAttribute('aria-label'), phiChart.dataset.levels, run.phi]")
        self.assertEqual(name, "\u03a6_max of the most ordered block, 64 \u00d7 64 sites")
        self.assertEqual(levels, "0.3,0.15")
        self.assertIn("for a block of 1229 particles", self.text(page, "phiNote"))
        # The run page's values, from the same owner of the rule: free at
        # the start, over the jammed line at the rule's first jam.
        shown = dict(points)
        for step, value in order.items():
            self.assertAlmostEqual(shown[step], float(value), places=4, msg=step)
        self.assertLess(shown[0], 0.15)
        self.assertGreaterEqual(shown[jam], 0.3)

    def test_the_page_is_small(self):
        self.assertLess(os.path.getsize(PAGE), 300 * 1024)


if __name__ == "__main__":
    if not find_chromium():
        print("skipped: no chromium on PATH (set NELVAR_CHROMIUM)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
