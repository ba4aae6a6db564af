"""The page of a saved report in a real headless Chromium: it shows the run's
states, and a page holding data of another size plays that: its script takes
the torus, the states and the step lines from the data alone.

usage: report_page_test.py NELVAR_VIEW ENGINE_STATES REPORT  (exit 77, skipped, without chromium)
"""

import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import Browser, find_chromium, lattice_shown  # noqa: E402

VIEW, ENGINE, REPORT = sys.argv[1:4] if len(sys.argv) >= 4 else ("", "", "")
ROWS, COLS = 9, 10
LABELS = ["A_N", "A_E", "A_S", "A_O", "B_N", "B_E", "B_S", "B_O"]


def coded(data):
    return base64.b64encode(bytes(data)).decode()


# Three states of a 9 x 10 torus, coded by hand: the first whole (A at site 0,
# B at site 5), then as changes. State 1: site 0 empties (gap 0, turned by
# two: 1) and site 80 takes a B (gap 79, turned by two: 159, two LEB128
# bytes). State 2: site 5 turns from B to A (gap 5, by two: 11).
FIRST = [0] * ((ROWS * COLS + 3) // 4)
FIRST[0] = 1
FIRST[1] = 2 << 2
STATES = ["F" + coded(FIRST), "D" + coded([1, 159, 1]), "D" + coded([11])]
SHOWN = [{0: "A", 5: "B"}, {5: "B", 80: "B"}, {5: "A", 80: "B"}]


def report_lattice(lines, header):
    """The lattice under a header of the report, as the pages' sites read."""
    first = lines.index(header) + 1
    return "".join(lines[first:first + 30]).replace(" ", ".")
DEPARTURES = [[1, 2, 3, 4, 5, 6, 7, 8, -4], [0, 0, 0, 1, 0, 0, 2, 0, 3]]

READ = """(() => {
 const l=document.getElementById('lattice'),box=l.getBoundingClientRect();
 return {width:Math.round(box.width),height:Math.round(box.height),
  caption:document.getElementById('state').textContent,
  line:document.getElementById('line').textContent};})()"""


class ReportPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="nelvar-report-page-")
        cls.page = os.path.join(cls.folder.name, "report.html")
        subprocess.run([VIEW, "-o", cls.page, REPORT], check=True)
        cls.browser = Browser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.folder.cleanup()

    def open(self, path, address):
        page = self.browser.open("file://" + path + address)
        self.addCleanup(lambda: self.assertEqual((page.console_errors, page.requests), ([], [])))
        return page

    def test_the_page_shows_the_reports_states_and_the_runs_between(self):
        with open(REPORT, encoding="utf-8") as file:
            lines = file.read().split("\n")
        middle = subprocess.run([ENGINE, "30", "30", "0.5", "0.9", "1700000000", "50"],
                                check=True, capture_output=True, text=True).stdout.strip()
        expected = {0: report_lattice(lines, "Stato Iniziale "), 50: middle,
                    100: report_lattice(lines, "Stato Finale ")}
        for width, height in ((1200, 900), (420, 800)):
            page = self.open(self.page, "")
            page.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                      deviceScaleFactor=1, mobile=False)
            for step in (100, 50, 0):
                page.evaluate(f"location.hash='#step={step}'")
                page.wait_for(f"document.getElementById('lattice').dataset.state==='{step}'")
                self.assertEqual(lattice_shown(page, 30, 30), expected[step], (width, step))

    def test_a_page_holding_another_torus_plays_it(self):
        with open(self.page, encoding="utf-8") as file:
            html = file.read()
        found = re.search(r'(<script id="data" type="application/json">)(.*?)(</script>)', html,
                          re.S)
        data = json.loads(found.group(2))
        self.assertEqual((data["rows"], data["cols"], len(data["states"])), (30, 30, 101))
        data.update(rows=ROWS, cols=COLS, stateSteps=[0, 1, 2], states=STATES,
                    departures=DEPARTURES)
        other = os.path.join(self.folder.name, "other.html")
        with open(other, "w", encoding="utf-8") as file:
            file.write(html[:found.start(2)] + json.dumps(data) + html[found.end(2):])

        page = self.open(other, "#step=2")
        # Forward to 2 at once, back to the first state, then the one between.
        for step in (2, 0, 1):
            page.evaluate(f"location.hash='#step={step}'")
            page.wait_for(f"document.getElementById('lattice').dataset.state==='{step}'")
            shown = page.evaluate(READ)
            expected = "".join(SHOWN[step].get(k, ".") for k in range(ROWS * COLS))
            self.assertEqual(lattice_shown(page, ROWS, COLS), expected, step)
            # Sites of 14 px with 1 px gaps, on a desk.
            self.assertEqual((shown["width"], shown["height"]), (COLS * 15 + 1, ROWS * 15 + 1))
            if step == 0:
                self.assertEqual(shown["caption"], "State 0 of 2: the initial lattice")
                self.assertEqual(shown["line"], "(no step yet)")
                continue
            self.assertEqual(shown["caption"], f"State {step} of 2: after the step printed as "
                                               f"{step - 1}")
            counts = DEPARTURES[step - 1]
            self.assertEqual(shown["line"], f"{step - 1}  " + " ".join(
                f"{label} {count}" for label, count in zip(LABELS + ["TOT"], counts)))


if __name__ == "__main__":
    if not find_chromium():
        print("skipped: no chromium")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
