#!/usr/bin/env python3
"""The docs' quotes: each command of README.md and docs/*.md that shows its output or quotes a
number is run here as the text writes it, and every line or number quoted is compared with
what it gives now. A quote the text marks as measured (a timing, or a scan too long for CI)
is listed as not run; a command block that is neither run here nor known to quote nothing
fails the inventory, so that no quote is skipped silently.

usage: docs_test.py SOURCE BUILD [QUOTE]   (the inventory without QUOTE; --list: the quotes)
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else pathlib.Path(".")
BUILD = pathlib.Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else pathlib.Path("build")
# The interpreter the module is built for by default.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
DOCS = ["README.md"] + sorted(str(p.relative_to(SOURCE)) for p in (SOURCE / "docs").glob("*.md"))


class Drift(Exception):
    pass


class Missing(Exception):
    """What a quote needs and this build or machine lacks: the test is skipped (77)."""


def text_of(doc):
    return (SOURCE / doc).read_text()


def where(doc, snippet):
    """doc:line of a snippet, which may run over a line break of the text."""
    text = text_of(doc)
    flat = re.sub(r"\s+", " ", text)
    at = flat.find(snippet)
    if at < 0:
        raise Drift(f"{doc}: the quote {snippet!r} is no longer in the text: if the text changed "
                    "on purpose, change it in tests/docs/docs_test.py too")
    # The line of the snippet's first word in the text as written.
    words = len(flat[:at].split())
    count = 0
    for number, row in enumerate(text.split("\n"), 1):
        count += len(row.split())
        if count > words:
            return f"{doc}:{number}"
    return doc


class Folder:
    """A fresh folder where the docs' commands run as from a clone: build/ is the build
    folder, tests/data and examples the clone's, and the bare tool names are on the PATH."""

    def __init__(self):
        self.path = pathlib.Path(tempfile.mkdtemp(prefix="nelvar-docs-"))
        (self.path / "build").symlink_to(BUILD)
        (self.path / "tests").mkdir()
        (self.path / "tests" / "data").symlink_to(SOURCE / "tests" / "data")
        (self.path / "docs").mkdir()
        self.environment = dict(os.environ, PATH=f"{BUILD}:{os.environ.get('PATH', '')}",
                                PYTHONPATH=str(BUILD / "python"), PYTHONDONTWRITEBYTECODE="1")

    def run(self, command):
        done = subprocess.run(["bash", "-c", command], cwd=self.path, env=self.environment,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if done.returncode != 0:
            raise Drift(f"`{command}` failed with status {done.returncode}: {done.stderr.strip()}")
        return done

    def read(self, name):
        return (self.path / name).read_text()

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)


def same(doc, quoted, got, command):
    """The text quotes `quoted`, and the command gives exactly that now."""
    place = where(doc, quoted)
    if got != quoted:
        raise Drift(f"{place}: the quote drifted: the text says {quoted!r}, "
                    f"`{command}` gives {got!r}")


def rows(text):
    header, *lines = text.strip().split("\n")
    names = header.split(",")
    return [dict(zip(names, line.split(","))) for line in lines]


def three(value):
    return f"{float(value):.3f}"


def interval(row):
    return f"{three(row['rho50'])} ({three(row['rho50_low'])}\u2013{three(row['rho50_high'])})"


def shortest(value, digits=2):
    """1.8·10⁻⁷: two significant digits, the exponent in superscript."""
    mantissa, exponent = f"{float(value):.{digits - 1}e}".split("e")
    superscript = str(int(exponent)).translate(str.maketrans("-0123456789", "⁻⁰¹²³⁴⁵⁶⁷⁸⁹"))
    return f"{mantissa}·10{superscript}"


# --- The quotes, each a function of a fresh folder. ---------------------------------------

FAKETIME = "TZ=UTC faketime -f '@2023-11-14 22:13:20 x0' build/dense/nelvar </dev/null"


def needs(program, why):
    if not shutil.which(program):
        raise Missing(f"{program} is not installed ({why})")


def needs_python_module(*modules):
    if not (BUILD / "python" / "nelvar" / "__init__.py").exists():
        raise Missing("this build has no Python module")
    for module in modules:
        if subprocess.run([PYTHON, "-c", f"import {module}"], capture_output=True).returncode:
            raise Missing(f"{PYTHON} has no {module}")


def check_of_a_report(folder):
    """README: the report of a second, its --check line, a changed line named, and the
    page's and the GIF's sizes."""
    needs("faketime", "the run of a given second")
    folder.run(FAKETIME + " > run.txt")
    command = "build/nelvar-view --check run.txt"
    same("README.md", "run.txt: dense run of clock second 1700000000 (2023-11-14 22:13:20 UTC) or "
         "3847483648 (2091-12-03 01:27:28 UTC); every line matches",
         folder.run(command).stdout.strip(), command)
    lines = folder.read("run.txt").split("\n")
    # An edit that every count of the report still agrees with: one A hop less to N and one
    # less to S leave TOT and the lattices' sums as they were.
    lines[36] = lines[36].replace("A_N 27", "A_N 26").replace("A_S 4", "A_S 3")
    (folder.path / "run.txt").write_text("\n".join(lines))
    changed = subprocess.run(["bash", "-c", command], cwd=folder.path, env=folder.environment,
                             capture_output=True, text=True)
    said = (changed.stdout + changed.stderr).strip().removeprefix("nelvar-view: ")
    same("README.md", "run.txt:37: step 3: the report says A_N 26, the run of second 1700000000 "
         "gives 27", said, command + " (line 37 changed)")
    folder.run(FAKETIME + " > run.txt")
    for ending, quoted in (("html", 46), ("gif", 230)):
        command = f"build/nelvar-view -o run.{ending} run.txt"
        folder.run(command)
        about("README.md", quoted, "KB", (folder.path / f"run.{ending}").stat().st_size / 1000,
              f"what `{command}` writes")


def jam_of_a_run(folder):
    """README: the 128 × 128 run of second 1700000001 jams at step 350 (300 at the default
    sampling)."""
    command = ("build/nelvar-scan --quiet --density 0.2 --size 128 --runs 4 --warmup 0 "
               "--measure 5000 --sample-every 50 -o jam.csv")
    folder.run(command)
    [run] = [r for r in rows(folder.read("jam.csv")) if r["second"] == "1700000001"]
    same("README.md", "This run jams at step 350", f"This run jams at step {run['tau_jam']}",
         command)
    default = command.replace(" --sample-every 50", "")
    folder.run(default)
    [run] = [r for r in rows(folder.read("jam.csv")) if r["second"] == "1700000001"]
    same("README.md", "(300 at the default sampling", f"({run['tau_jam']} at the default sampling",
         default)


def first_scan(folder):
    """README: the first scan's current peaks near 0.2."""
    command = "build/nelvar-scan --density 0.05:0.95:0.05 --runs 200 -o scan.csv --svg scan.svg"
    folder.run(command)
    # Without flags the summary has no branches: the mean of the runs table's runs.
    table = rows(folder.read("scan.csv"))
    means = {}
    for r in table:
        means.setdefault(r["density"], []).append(float(r["current_late"]))
    peak = max(means, key=lambda d: sum(means[d]) / len(means[d]))
    same("README.md", "peaks (near density 0.2 here)", f"peaks (near density {peak} here)",
         command)


ONSET = ("build/nelvar-scan --density 0.08:0.30:0.01 --bias 0.75,0.9 --size 32,64 --measure 20000 "
         "-o jam.csv --summary summary.csv --phase phase.csv --survival survival.csv "
         "--svg docs/scan-onset.svg --onset-times 2000,5000,10000,20000")


def onset_scan(folder):
    """README: the onsets of the scan of two biases and sizes; docs/statistics.md: its
    closing note; README: its nucleation rates."""
    done = folder.run(ONSET)
    lines = {(r["bias"], r["rows"], r["onset_time"]): r for r in rows(folder.read("phase.csv"))}
    at = lambda bias, size, time: lines[(bias, size, time)]
    late = [at(b, s, "20000") for b in ("0.75", "0.9") for s in ("32", "64")]
    same("README.md", "ρ50 = 0.225 (0.224–0.226) and 0.202",
         f"ρ50 = {interval(late[0])} and {three(late[1]['rho50'])}", ONSET)
    same("README.md", "0.202 (0.201–0.203) at bias 0.75 on 32 and 64, 0.166 (0.165–0.167) and "
         "0.146 (0.145–0.147) at bias 0.9",
         f"{interval(late[1])} at bias 0.75 on 32 and 64, {interval(late[2])} and "
         f"{interval(late[3])} at bias 0.9", ONSET)
    early = [three(at(b, s, "2000")["rho50"]) for b in ("0.75", "0.9") for s in ("32", "64")]
    same("README.md", "by step 2,000 they were 0.244, 0.223, 0.182 and 0.159",
         f"by step 2,000 they were {early[0]}, {early[1]}, {early[2]} and {early[3]}", ONSET)
    same("docs/statistics.md", "nelvar-scan: 88 runs at 24 points jammed inside their measuring "
         "window (tau_jam after the warm-up), which makes the current drift: read them by "
         "tau_jam; 12 runs at 11 points drift without jamming there (|drift_z| >= 3, the "
         "stationary column), which chance gives among 4376 stationary runs (0.27 % of them)",
         done.stderr.strip().split("\n")[-1], ONSET)
    # Without --onset-times, the phase table of the same runs: their one part joined.
    join = ONSET.split(" -o ")[0] + " --shards 1 --phase end.csv -o joined.csv --join jam.csv"
    folder.run(join)
    end = {(r["bias"], r["rows"]): r for r in rows(folder.read("end.csv"))}
    same("README.md", "(0.168 (0.167–0.169) at bias 0.9 on 32",
         f"({interval(end[('0.9', '32')])} at bias 0.9 on 32", join)
    points = {(r["bias"], r["rows"], r["density"]): r for r in rows(folder.read("summary.csv"))}
    rate = lambda d: shortest(points[("0.9", "64", d)]["nucleation_rate"])
    same("README.md", "from 5.0·10⁻¹⁰ at 0.13 to 1.8·10⁻⁷ at 0.17",
         f"from {rate('0.13')} at 0.13 to {rate('0.17')} at 0.17", ONSET)


def both_branches(folder):
    """README: random and jam starts on 64 × 64, the hysteresis loop."""
    command = ("build/nelvar-scan --start random,jam --density 0.06:0.18:0.02 --bias 0.9 --size 64 "
               "--warmup 5000 --measure 5000 --runs 10 --summary both.csv --svg both.svg -o runs.csv")
    folder.run(command)
    share = {(r["start"], r["density"]): float(r["p_jam"]) for r in rows(folder.read("both.csv"))}
    random_from = min(d for (s, d), p in share.items() if s == "random" and p >= 0.5)
    same("README.md", "random starts jam only from 0.16 (`p_jam` 0.9; 0.1 at 0.14)",
         f"random starts jam only from {random_from} (`p_jam` {share[('random', random_from)]:g}; "
         f"{share[('random', '0.14')]:g} at 0.14)", command)
    jammed = sorted(d for (s, d), p in share.items() if s == "jam" and p >= 0.5)
    free = max(d for (s, d), p in share.items() if s == "jam" and p < 0.5)
    same("README.md", "stays jammed down to 0.12 and dissolves at 0.10",
         f"stays jammed down to {float(jammed[0]):.2f} and dissolves at {float(free):.2f}",
         command)


PHASE = ("build/nelvar-scan --size 64,256,512 --density 0.12:0.30:0.02 --warmup 5000 "
         "--measure 5000 --runs 8 -o /dev/null --phase phase.csv")


def unbracketed_onsets(folder):
    """README and docs/statistics.md: the lines of the phase table's refusals."""
    said = [line for line in folder.run(PHASE).stderr.split("\n") if "--phase:" in line]
    by_size = {re.search(r"on (\d+x\d+)", line)[1]: line for line in said}
    same("README.md", "nelvar-scan: --phase: bias 0.9 on 512x512, warm-up 5000 and measure 5000: "
         "only the runs at 0.12 are both jammed and free, which does not resolve the width; add "
         "densities between 0.12 and 0.14",
         by_size.get("512x512", ""), PHASE)
    same("docs/statistics.md", "nelvar-scan: --phase: bias 0.9 on 256x256, warm-up 5000 and "
         "measure 5000: every run is free below 0.131 and jammed above it, so the fit has no "
         "width; add densities or runs between 0.12 and 0.14", by_size.get("256x256", ""), PHASE)
    if sorted(by_size) != ["256x256", "512x512"]:
        raise Drift(f"{where('README.md', 'whose 256 × 256 line is refused too')}: the quote "
                    f"drifted: the refused lines are {sorted(by_size)}")


def install_prefix(folder):
    """README: the last line of an install under a prefix Python does not search."""
    needs_python_module()
    prefix = folder.path / "p"
    command = f"cmake --install build --prefix {prefix} | tail -n 1"
    got = folder.run(command).stdout.strip().replace(str(prefix), "/tmp/p")
    same("README.md", "# " + got, "# " + got, command)
    version = sorted((prefix / "lib").glob("python3.*"))[0].name
    quoted = (f"-- The Python module nelvar is in /tmp/p/lib/{version}/site-packages, where "
              f"/usr/bin/python3 does not look: put it on PYTHONPATH, as in "
              f"PYTHONPATH=/tmp/p/lib/{version}/site-packages /usr/bin/python3")
    same("README.md", quoted, got, command)


def version_line(folder):
    """README: --version's first line (the second names this machine's engine: measured)."""
    command = "build/nelvar-scan --version"
    first = folder.run(command).stdout.split("\n")[0]
    same("README.md", "nelvar-scan 1.0.0 Release build", first + " Release build", command)


def about(doc, quoted, unit, size, what):
    """A size the text gives as "about N KB", within a tenth."""
    place = where(doc, f"about {quoted} {unit}")
    if abs(size - quoted) > 0.1 * quoted:
        raise Drift(f"{place}: the quote drifted: the text says about {quoted} {unit}, {what} "
                    f"is {size:.0f} {unit}")


def playground_size(folder):
    """README: the playground page's size."""
    page = BUILD / "nelvar-playground.html"
    if not page.exists():
        raise Missing("this build has no playground page (emscripten)")
    about("README.md", 290, "KB", page.stat().st_size / 1000, "build/nelvar-playground.html")


SIGNATURES = r"""
import inspect, re, sys
import nelvar
owners = {"nelvar": nelvar, "run": nelvar.Run, "recording": nelvar.Recording,
          "tables": nelvar.ScanTables}
for quoted in sys.stdin.read().split("\n"):
    owner, name = re.match(r"(\w+)\.(\w+)\(", quoted).groups()
    signature = inspect.signature(getattr(owners[owner], name))
    shown = []
    for parameter in signature.parameters.values():
        if parameter.name == "self":
            continue
        if parameter.default is inspect.Parameter.empty:
            shown.append(parameter.name)
        else:
            default = repr(parameter.default).replace("'", '"')
            shown.append(f"{parameter.name}={default}")
    print(f"{owner}.{name}({', '.join(shown)})")
"""


def python_signatures(folder):
    """README: each function of the module as its table writes it, against its signature
    (a default written ... is not compared)."""
    needs_python_module("numpy")
    text = re.sub(r"\s+", " ", text_of("README.md"))
    quoted = [q for q in re.findall(r"`((?:nelvar|run|recording|tables)\.\w+\([^`]*\))`", text)
              if not q.endswith("()")]
    (folder.path / "signatures.py").write_text(SIGNATURES)
    done = subprocess.run([PYTHON, "signatures.py"], cwd=folder.path, env=folder.environment,
                          input="\n".join(quoted), capture_output=True, text=True)
    if done.returncode != 0:
        raise Drift(f"README.md: the module's signatures: {done.stderr.strip()}")
    for text_says, live in zip(quoted, done.stdout.strip().split("\n")):
        pattern = re.escape(text_says).replace(re.escape("..."), "[^,]*")
        if not re.fullmatch(pattern, live):
            raise Drift(f"{where('README.md', text_says)}: the quote drifted: the text says "
                        f"{text_says!r}, the module has {live!r}")


def density_profile(folder):
    """README: where A and B sit in the jam of the Python example."""
    needs_python_module("numpy", "matplotlib")
    script = (SOURCE / "examples" / "density_profile.py").read_text()
    script = script.replace('plt.savefig("docs/density-profile.svg")', "")
    probe = script.replace("import matplotlib.pyplot as plt", "import matplotlib\n"
                           "matplotlib.use('Agg')\nimport matplotlib.pyplot as plt")
    probe += """
profiles = [np.bincount(diagonal.ravel(), ((states == v).mean(axis=0)).ravel()) / 128
            for v in (1, 2)]
def empty(profile):
    runs, start = [], None
    for d in range(129):
        inside = d < 128 and profile[d] < 0.01
        if inside and start is None: start = d
        if not inside and start is not None: runs.append((start, d - 1)); start = None
    if len(runs) > 1 and runs[0][0] == 0 and runs[-1][1] == 127:
        runs = [(runs[-1][0], runs[0][1])] + runs[1:-1]
    return max(runs, key=lambda r: (r[1] - r[0]) % 128)
print("Under 1 %% of the sites hold A on diagonals %d to %d, and B on %d to %d"
      % (*empty(profiles[0]), *empty(profiles[1])))
"""
    (folder.path / "probe.py").write_text(probe)
    command = f"{PYTHON} probe.py"
    got = folder.run(command).stdout.strip()
    same("README.md", "Under 1 % of the sites hold A on diagonals 44 to 78, and B on 97 to 4", got,
         "examples/density_profile.py")


QUOTES = {f.__name__: f for f in (check_of_a_report, jam_of_a_run, first_scan, onset_scan,
                                  both_branches, unbracketed_onsets, install_prefix, version_line,
                                  playground_size, python_signatures, density_profile)}

# --- What is not run, and why. ---------------------------------------------------------------

# Quotes the text marks as measured: (doc, words of the quote, the marking words near it).
MEASURED = [
    ("README.md", "the first line took 42 s", "measured"),
    ("README.md", "it now takes about 75 s one test at a time", "on such a machine"),
    ("README.md", "about 51–59 ms for each golden report", "on this machine class"),
    ("README.md", "154 KB for 128 × 128 and 478 KB", "measured on the shared 15-core machine"),
    ("README.md", "a 21 MB page in 2.5 s", "on the shared 15-core machine"),
    ("README.md", "from 0.93 to 1.26 times it", "on this machine"),
    ("README.md", "(12 s on 15 cores", "measured on the shared machine"),
    ("README.md", "13 s on 5 threads", "measured on the shared 15-core machine"),
    ("README.md", "spends 1 to 5 % of its CPU sampling", "measured on the shared 15-core machine"),
    ("README.md", "ρ50 falls from 0.1458 at T = 2·10⁴", "measured on the shared 15-core machine"),
    ("README.md", "its current per length is 0.690 at density 0.3", "measured on the shared"),
    ("README.md", "(under a second", "measured on the shared 15-core machine"),
    ("README.md", "Release build, engine: AVX3_DL", "this machine's"),
    ("README.md", "AVX3_DL runs it, chosen", "This machine's list"),
    ("README.md", "takes 77–101 ms", "on the shared machine"),
    ("README.md", "The execution takes 5.0–5.4 s", "measured on the shared machine"),
    ("docs/cluster.md", "1.2 to 1.7 s for the first five", "on this machine class"),
    ("docs/engine.md", "measured", "measured"),
    ("docs/statistics.md", "0.32 % of 100 and 0.37 % of 400", "Measured under the null"),
    ("docs/statistics.md", "1.4–1.7 ms on 1024 × 1024", "measured on the shared 15-core machine"),
    ("docs/statistics.md", "took 0.36–0.42 s for its phase table",
     "measured on the shared 15-core machine"),
    ("README.md", "0.37–0.60 ms", "on the shared 15-core machine"),
]

# Command blocks that quote nothing, or whose quotes are run elsewhere: (doc, first line, why).
NOT_QUOTES = [
    ("README.md", "./install-packages build && cmake", ".ci/quick-start runs it as written"),
    ("README.md", "./install-packages build tests &&", ".ci/quick-start runs it as written"),
    ("README.md", "cmake -S . -B build-trace", "a build; the trace's lines are tested in ctest"),
    ("README.md", FAKETIME.split(" </dev/null")[0], "run by check_of_a_report"),
    ("README.md", "build/dense/nelvar </dev/null > run.txt", "makes a picture; no output quoted"),
    ("README.md", "build/nelvar-view --check run.txt", "run by check_of_a_report"),
    ("README.md", "build/nelvar-scan --quiet --density 0.2 --size 128", "run by jam_of_a_run"),
    ("README.md", "build/nelvar-scan --density 0.05:0.95:0.05 --runs 200", "run by first_scan"),
    ("README.md", "build/nelvar-scan --density 0.05:0.3:0.01 --size 64 --warmup 20000",
     "quotes nothing: an example of a long window"),
    ("README.md", "build/nelvar-scan --density 0.08:0.30:0.01", "run by onset_scan"),
    ("README.md", "build/nelvar-scan --start random,jam", "run by both_branches"),
    ("README.md", "build/nelvar-scan --density 0.12:0.2:0.02 --size 64 --warmup 0",
     "its closing line, which holds the figures quoted, is docs/statistics.md's, run by "
     "python/tests/test_independent_lag.py"),
    ("README.md", "build/nelvar-scan --size 128 --density 0.12,0.125,0.13 --warmup 1000",
     "quotes nothing: an example of a forward flux sampling plan"),
    ("README.md", "job=$(sbatch --parsable", ".ci/cluster runs it on a one-node Slurm"),
    ("README.md", "mkdir -p parts", ".ci/cluster runs it with GNU parallel"),
    ("README.md", "python3 -m venv --system-site-packages", ".ci/python-package runs it"),
    ("README.md", "cmake --install build --prefix /tmp/p", "run by install_prefix"),
    ("README.md", "(cd build && cpack)", ".ci/package runs it"),
    ("docs/cluster.md", "examples/slurm/scan.sbatch whole", ".ci/cluster runs it"),
    ("docs/cluster.md", "job=$(sbatch --parsable", ".ci/cluster runs it"),
    ("docs/cluster.md", "sbatch --array=5", ".ci/cluster runs it"),
    ("docs/cluster.md", "nelvar-scan --density 0:1:0.01 --bias 0.6,0.75,0.9",
     "the join of a 10^6-run scan, too long for CI; its refusals are tested in ctest"),
    ("docs/cluster.md", "mkdir -p parts", ".ci/cluster runs it"),
    ("docs/cluster.md", "examples/slurm/ffs.sbatch whole", ".ci/cluster runs the script"),
    ("docs/engine.md", "build/bench/nelvar_bench", "benchmarks: measured"),
    ("docs/engine.md", "NELVAR_ENGINE=AVX2 valgrind", "benchmarks: measured"),
    ("docs/engine.md", "build/bench/nelvar-instructions",
     "benchmarks: measured (minutes per engine, single-stepped)"),
    ("docs/engine.md", "bench/side_by_side.py", "benchmarks: measured, builds side by side"),
    ("docs/platforms.md", "cmake -S . -B build-windows", ".ci/cross runs it"),
    ("docs/platforms.md", "cmake -S . -B build-arm", ".ci/cross runs it"),
]


def command_blocks():
    """(doc, line, first line) of every ```sh block."""
    for doc in DOCS:
        inside = False
        for number, line in enumerate(text_of(doc).split("\n"), 1):
            if line.startswith("```"):
                if not inside and line.strip() == "```sh":
                    inside, first = True, None
                    continue
                inside = False
                continue
            if inside and first is None and line.strip():
                first = line.strip()
                yield doc, number, first


def inventory():
    faults = []
    known = [(doc, start) for doc, start, _ in NOT_QUOTES]
    for doc, number, first in command_blocks():
        if not any(doc == d and first.startswith(s) for d, s in known):
            faults.append(f"{doc}:{number}: a command the docs test does not know: {first!r}: "
                          "run its quotes in tests/docs/docs_test.py, or say there why not")
    for doc, start, why in NOT_QUOTES:
        if not any(doc == d and first.startswith(start) for d, _, first in command_blocks()):
            faults.append(f"{doc}: no command block starts with {start!r} any more "
                          f"(tests/docs/docs_test.py: {why})")
    print("not run, measured as the text says:")
    for doc, quote, marking in MEASURED:
        try:
            place = where(doc, quote)
        except Drift as fault:
            faults.append(str(fault))
            continue
        paragraph = re.sub(r"\s+", " ", text_of(doc)).split(quote)[0][-600:] + quote + \
            re.sub(r"\s+", " ", text_of(doc)).split(quote, 1)[1][:400]
        if marking not in paragraph:
            faults.append(f"{place}: the quote {quote!r} is not marked as measured "
                          f"({marking!r} near it)")
        print(f"  {place}: {quote!r}")
    for fault in faults:
        print("FAIL:", fault)
    return not faults


def main():
    if len(sys.argv) > 3 and sys.argv[3] == "--list":
        print("\n".join(QUOTES))
        return 0
    if len(sys.argv) <= 3:
        return 0 if inventory() else 1
    folder = Folder()
    try:
        QUOTES[sys.argv[3]](folder)
    except Drift as fault:
        print("FAIL:", fault)
        return 1
    except Missing as missing:
        print("skipped:", missing)
        return 77
    finally:
        folder.close()
    print("quotes as the text says:", QUOTES[sys.argv[3]].__doc__.split("\n")[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
