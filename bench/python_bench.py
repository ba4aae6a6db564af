"""The module's costs beside the engine's, run by hand (not a test):
PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py build"""
import subprocess
import sys
import time

import numpy as np
import nelvar


def best(work, repeat=5):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times), max(times)


def show(name, value):
    print(f"{name:58s} {value[0] * 1e3:9.3f} to {value[1] * 1e3:9.3f} ms")


build = sys.argv[1] if len(sys.argv) > 1 else "build"
big = nelvar.Run(1, size=(1024, 1024))
big.advance(100)
show("Run.advance(100), 1024 x 1024", best(lambda: big.advance(100)))
mid = nelvar.Run(1, size=(256, 256))
mid.advance(100)
show("Run.advance(1000), 256 x 256", best(lambda: mid.advance(1000)))
show("Run.record(1000), 256 x 256, every step", best(lambda: mid.record(1000)))
show("Run.record(1000, every=1000), 256 x 256", best(lambda: mid.record(1000, every=1000)))
block = np.empty((1001, 256, 256), np.uint8)
source = np.ones((256, 256), np.uint8)
show("writing 1001 states of 256 x 256 (numpy copies)",
     best(lambda: [np.copyto(block[k], source) for k in range(1001)]))
small = nelvar.Run(1)
small.advance(100)
loop = best(lambda: [small.advance(1) for _ in range(100000)])
inside = best(lambda: small.advance(100000))
print(f"advance(1) on 30 x 30 in a loop: {loop[0] / 1e5 * 1e9:.0f} ns per call, "
      f"engine alone {inside[0] / 1e5 * 1e9:.0f} ns per step")
show("nelvar.scan() (the default scan)", best(lambda: nelvar.scan(), 10))
show("nelvar-scan -o /dev/null (the default scan), process",
     best(lambda: subprocess.run([f"{build}/nelvar-scan", "--quiet", "-o", "/dev/null"],
                                 check=True), 10))
