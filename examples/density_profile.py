"""Where do A and B sit along the drive in a jam? The profile of a jammed 128 x 128 run."""
import sys

import matplotlib.pyplot as plt
import numpy as np
import nelvar

run = nelvar.Run(1700000000, density=0.5, size=(128, 128))
run.advance(20000)                                  # time for the jam to form
states = run.record(1000, every=10).states          # 101 lattices of 128 x 128
diagonal = np.add(*np.indices(run.shape)) % 128     # i + j: the position along the drive
for value, name in ((1, "A (drifts to +i, +j)"), (2, "B (drifts to -i, -j)")):
    share = (states == value).mean(axis=0)          # each site's occupation over time
    plt.plot(np.bincount(diagonal.ravel(), share.ravel()) / 128, label=name)
plt.xlabel("diagonal i + j (mod 128), along the drive"); plt.ylabel("density"); plt.legend()
plt.title("Run(1700000000, density=0.5, size=(128, 128)), steps 20000 to 21000")
plt.rcParams["svg.hashsalt"] = "nelvar"             # the same file every time
plt.savefig(sys.argv[1] if len(sys.argv) > 1 else "docs/density-profile.svg", metadata={"Date": None})
