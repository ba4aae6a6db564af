"""The committor by seeding beside forward flux sampling's p_B at one point, and what sets a
seed apart from the nuclei FFS keeps, run by hand (a measurement, not a test):
PYTHONPATH=build/python /usr/bin/python3 bench/committor_beside_ffs.py [DENSITY [SIZE]]

Prints, per seed size n: the seeded share and its interval, FFS's p_B at lambda = n with
its interval, and for the seeds at step 0 and FFS's states kept at n the largest cluster's
particles, the share of its A whose site ahead is taken (along each of the drive's two
directions, A moving E and S) and its empty neighbours per particle."""
import sys

import numpy as np
import nelvar

DENSITY = float(sys.argv[1]) if len(sys.argv) > 1 else 0.125
SIZE = int(sys.argv[2]) if len(sys.argv) > 2 else 128
SIZES = [30, 35, 40, 45]
# The levels and look interval of docs/statistics.md: the basin, FFS's last interface as the
# committor's target, FFS's default look interval on this torus for both.
BASIN, TARGET, EVERY = (12, 300, 7) if SIZE <= 128 else (14, 200, 9)
BELOW = [18, 24] if SIZE <= 128 else [20, 24, 28]
SEEDS, STATES = 20, 60
AHEAD = ((0, 1), (1, 0))
NEIGHBOURS = ((1, 0), (-1, 0), (0, 1), (0, -1))


def largest_cluster(lattice):
    """The sites of the largest cluster, particles joined through the four neighbours."""
    rows, cols = lattice.shape
    seen = np.zeros(lattice.shape, bool)
    best = []
    for start in zip(*np.nonzero(lattice)):
        if seen[start]:
            continue
        seen[start] = True
        stack, cluster = [start], []
        while stack:
            r, c = stack.pop()
            cluster.append((r, c))
            for dr, dc in NEIGHBOURS:
                q = ((r + dr) % rows, (c + dc) % cols)
                if lattice[q] and not seen[q]:
                    seen[q] = True
                    stack.append(q)
        if len(cluster) > len(best):
            best = cluster
    return best


def shape(lattice):
    """(particles, share of A blocked ahead along E and S, empty neighbours per particle)."""
    rows, cols = lattice.shape
    cluster = largest_cluster(lattice)
    a = [(r, c) for r, c in cluster if lattice[r, c] == 1]
    blocked = [np.mean([lattice[(r + dr) % rows, (c + dc) % cols] > 0 for r, c in a])
               for dr, dc in AHEAD]
    rim = {((r + dr) % rows, (c + dc) % cols) for r, c in cluster for dr, dc in NEIGHBOURS}
    empty = sum(1 for q in rim if lattice[q] == 0)
    return len(cluster), *blocked, empty / len(cluster)


def main():
    seeded = nelvar.committor(SIZES, basin=BASIN, target=TARGET, every=EVERY, density=DENSITY,
                              size=SIZE, steps=100000, runs=1000, fill="canonical",
                              generator="counter", threads=6)
    ffs = nelvar.ffs(BELOW + SIZES + [56, 75, 100, 140, 200] + ([300] if TARGET == 300 else []),
                     density=DENSITY, size=SIZE, basin=BASIN, trials=1000, every=EVERY,
                     threads=6).interfaces
    print(f"density {DENSITY}, {SIZE}x{SIZE}, basin {BASIN}, target {TARGET}, every {EVERY}")
    print(" n  seeded (95%)          FFS p_B (95%)         seed: size  A ahead  rim   "
          "FFS state: size  A ahead  rim")
    for n in SIZES:
        s = seeded[seeded.n == n].iloc[0]
        f = ffs[ffs["lambda"] == n].iloc[0]
        seeds = np.mean([shape(nelvar.Run(1700000000 + k, density=DENSITY, size=SIZE,
                                          fill="canonical", generator="counter",
                                          start=f"nucleus:{n}").lattice)
                         for k in range(SEEDS)], axis=0)
        # The states kept at n: an FFS whose last interface is n.
        kept = nelvar.ffs(BELOW + [m for m in SIZES if m <= n], density=DENSITY, size=SIZE,
                          basin=BASIN, trials=300, every=EVERY, threads=6).states[0][:STATES]
        states = np.mean([shape(run.lattice) for run in kept], axis=0)
        print(f"{n:2d}  {s.share:.3f} ({s.low:.3f}-{s.high:.3f})   "
              f"{f.committor:.3f} ({f.committor_low:.3f}-{f.committor_high:.3f})   "
              f"{seeds[0]:5.1f}  {seeds[1]:.2f} {seeds[2]:.2f}  {seeds[3]:.2f}   "
              f"{states[0]:5.1f}  {states[1]:.2f} {states[2]:.2f}  {states[3]:.2f}")


if __name__ == "__main__":
    main()
