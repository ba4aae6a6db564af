#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Measures of one state of the torus that tell a jam from a crowded but
// homogeneous gas: the lowest Fourier modes of the occupation and of the
// charge, and the clusters of occupied sites.

// The occupation of a torus as bit rows, column j of row i at bit j % 64 of
// word i * words + j / 64; bits past the last column are clear.
struct OccupancyBits {
  int rows = 0;
  int cols = 0;
  int words = 0;                        // words per row
  std::vector<std::uint64_t> occupied;  // a particle of either species
  std::vector<std::uint64_t> speciesB;  // a particle of species B

  // An empty torus of rows x cols sites.
  static OccupancyBits empty(int rows, int cols);
  // A hand-drawn torus: one string per row, 'A', 'B' or a blank per site.
  static OccupancyBits fromRows(const std::vector<std::string>& rows);

  void set(int i, int j, bool isB);
  bool isOccupied(int i, int j) const;
  bool isB(int i, int j) const;
  std::int64_t particleCount() const;
};

// The four lowest modes, in the order the fields name them. With r = (i, j),
// row i and column j, Phi_k = |sum_r n_r e^{i k.r}| / M over the M particles:
// 1 for all particles on one plane wave's crest, about sqrt(pi (1 - rho) / (4 M))
// for a random fill of density rho.
struct FourierModes {
  double alongDrive = 0;   // k = 2 pi (1/R, 1/C): A drifts to +i and +j, so a
                           // jam, elongated along i + j = const, shows here
  double acrossDrive = 0;  // k = 2 pi (1/R, -1/C)
  double rows = 0;         // k = 2 pi (1/R, 0)
  double cols = 0;         // k = 2 pi (0, 1/C)

  double largest() const;
};

struct StructureMeasures {
  FourierModes occupation;  // of n_r, 1 on an occupied site
  FourierModes charge;      // of n_A - n_B, normalised by the same M
  double phiMax = 0;        // occupation.largest()
  double chargeMax = 0;     // charge.largest()
  // Clusters of particles joined through their four neighbours on the torus,
  // the neighbours that block a hop: two jams offset along the drive cancel
  // a Fourier mode, but not each other's clusters.
  std::int64_t clusters = 0;
  double largestCluster = 0;  // the largest cluster's share of the particles
};

// The four modes within one block of the torus, from the block's own
// particles: with l = (i', j') a site's place in a b_r x b_c block, the
// block's modes take k = 2 pi (1/b_r, 1/b_c) and the others as above, so a
// block of uniform density gives 0 and a random one, for its M particles,
// about sqrt(pi (1 - rho) / (4 M)) in each mode, as a whole torus does.
struct BlockOrder {
  double phiMax = 0;           // the largest of the block's four modes
  std::int64_t particles = 0;  // M, at least 1
};

// The blocks a jam is looked for in, so that it is seen whatever else the
// torus holds: each side is cut into n = max(1, floor(side / blockSide))
// blocks of floor or ceiling of side / n sites, a side shorter than two
// blocks being one whole, periodic block; a side cut into blocks is cut a
// second time half a block further on, so that a jam on one cut's border
// lies whole within a block of the other. Blocks without particles are left
// out.
std::vector<BlockOrder> blockOrderOf(const OccupancyBits& state, int blockSide);
// How many blocks a side of `sites` sites is cut into: max(1, floor(sites / blockSide)).
int blocksAlong(int sites, int blockSide);

// The mean velocity (net hops per particle) of one step from a random state
// of density rho at this bias: a particle hops into its chosen neighbour when
// that is empty (1 - rho) and none of the neighbour's three other neighbours
// heads there; each is occupied and heads there with probability rho / 4
// (half of the particles are A, half B, whose choices mirror A's), so every
// direction hops with (1 - rho)(1 - rho / 4)^3, and the favoured ones are
// chosen 2 bias - 1 more often than the others.
double randomStateVelocity(double density, double directionBias);

// All measures of one state; zeros for an empty torus.
StructureMeasures structureOf(const OccupancyBits& state);
// Only the Fourier modes (clusters left 0), a fraction of the cost.
StructureMeasures fourierModesOf(const OccupancyBits& state);
// The particles of the largest cluster (the clusters of structureOf): the
// order parameter of a jam's nucleation, 0 for an empty torus.
std::int64_t largestClusterSize(const OccupancyBits& state);
