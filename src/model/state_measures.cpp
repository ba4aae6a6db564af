/*
 * Turns the bit planes of a torus into measures of order: low Fourier modes, clusters of occupied
 * sites, and the same modes within blocks. Set bits are first reduced to weights and column waves
 * per row, or per row and block column, which row phases then combine into modes, so the particles
 * need not be visited again for each mode. Clusters come from the same occupied plane, read as
 * runs of columns that a union-find joins around both sides of the torus. Shares and modes are
 * divided by the particle count, so an empty state has to be turned away before those divisions.
 */
#include "model/state_measures.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <numeric>

#include "model/bit_planes.h"

namespace {

using Complex = std::complex<double>;
constexpr double twoPi = 6.283185307179586476925286766559;

// e^{2 pi i m / n} for m = 0 .. n-1.
std::vector<Complex> rootsOfUnity(int n) {
  std::vector<Complex> roots(static_cast<std::size_t>(n));
  // Each root is computed from its own angle, not by repeated multiplication, so rounding does not
  // build up with m. For n = 4 the roots are 1, i, -1, -i.
  for (int m = 0; m < n; ++m) roots[static_cast<std::size_t>(m)] = std::polar(1.0, twoPi * m / n);
  return roots;
}

// Calls visit(j) for every set bit of row i of `plane`, in column order.
template <typename Visit>
void forEachSetBit(const OccupancyBits& state, const std::vector<std::uint64_t>& plane, int i,
                   Visit visit) {
  const std::size_t first = static_cast<std::size_t>(i) * static_cast<std::size_t>(state.words);
  for (int w = 0; w < state.words; ++w) {
    // bits &= bits - 1 drops the lowest set bit, so 0b10100 visits columns 2 and 4 and the cost
    // follows the particles, not the columns. Callers index tables of cols entries with j, which
    // relies on the bits past the last column being clear.
    for (std::uint64_t bits = plane[first + static_cast<std::size_t>(w)]; bits != 0;
         bits &= bits - 1) {
      visit(w * 64 + lowestSetBit(bits));
    }
  }
}

// Per row, the sums the four modes are made of: the row's weight and its
// column wave sum_j n_ij e^{2 pi i j / C}; the mode (1, -1) takes the wave's
// conjugate, as n is real.
FourierModes modesOf(const std::vector<double>& weights, const std::vector<Complex>& waves,
                     const std::vector<Complex>& rowRoots, double particles) {
  Complex along, across, rows, cols;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    along += rowRoots[i] * waves[i];
    across += rowRoots[i] * std::conj(waves[i]);
    rows += rowRoots[i] * weights[i];
    // This mode has no row component in its k, so the row's root is left out.
    cols += waves[i];
  }
  // The order must match the fields of FourierModes, since the values are assigned by position.
  return {std::abs(along) / particles, std::abs(across) / particles, std::abs(rows) / particles,
          std::abs(cols) / particles};
}

// Needs at least one particle, as both sets of modes are divided by the count. On one row of four
// columns with particles at 0 and 2, the column wave is 1 + (-1) = 0, so cols gives 0 while rows
// gives 2 / 2 = 1.
void addFourierModes(const OccupancyBits& state, StructureMeasures& measures) {
  const double particles = static_cast<double>(state.particleCount());
  const std::vector<Complex> colRoots = rootsOfUnity(state.cols);
  const auto rowCount = static_cast<std::size_t>(state.rows);
  std::vector<double> occupied(rowCount), charge(rowCount);
  std::vector<Complex> occupiedWave(rowCount), chargeWave(rowCount);
  for (int i = 0; i < state.rows; ++i) {
    const auto r = static_cast<std::size_t>(i);
    forEachSetBit(state, state.occupied, i, [&](int j) {
      const double q = state.isB(i, j) ? -1.0 : 1.0;
      occupied[r] += 1;
      charge[r] += q;
      occupiedWave[r] += colRoots[static_cast<std::size_t>(j)];
      chargeWave[r] += q * colRoots[static_cast<std::size_t>(j)];
    });
  }
  const std::vector<Complex> rowRoots = rootsOfUnity(state.rows);
  measures.occupation = modesOf(occupied, occupiedWave, rowRoots, particles);
  // The charge is divided by the number of particles too, not by the net charge, which is 0 for
  // equal numbers of A and B.
  measures.charge = modesOf(charge, chargeWave, rowRoots, particles);
  measures.phiMax = measures.occupation.largest();
  measures.chargeMax = measures.charge.largest();
}

// Union-find over the rows' runs of occupied sites, with path halving.
class RunForest {
 public:
  explicit RunForest(std::size_t runs) : parent_(runs) {
    std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
  }
  std::uint32_t root(std::uint32_t run) {
    while (parent_[run] != run) {
      // Pointing a run at its grandparent shortens later walks. Just below the root this changes
      // nothing, because the root is its own parent.
      parent_[run] = parent_[parent_[run]];
      run = parent_[run];
    }
    return run;
  }
  void join(std::uint32_t a, std::uint32_t b) {
    a = root(a);
    b = root(b);
    // The lower index becomes the root, so a parent never has a higher index than its child and no
    // cycle can form.
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::uint32_t> parent_;
};

// The first column from j on of row i whose bit is `set`; cols when none.
int nextColumn(const OccupancyBits& state, int i, int j, bool set) {
  const std::size_t first = static_cast<std::size_t>(i) * static_cast<std::size_t>(state.words);
  while (j < state.cols) {
    const int w = j / 64;
    std::uint64_t bits = state.occupied[first + static_cast<std::size_t>(w)];
    // Inverting also sets the unused bits past the last column. The min below clips a hit there:
    // with 70 columns occupied to the end, the search for a clear bit finds bit 6 of word 1,
    // column 70, which is cols.
    if (!set) bits = ~bits;
    // Clears the bits below j in its word: for j = 70, bits 0 to 5 of word 1. On later words j %
    // 64 is 0 and the whole word counts.
    bits &= ~std::uint64_t{0} << (j % 64);
    if (bits != 0) return std::min(state.cols, w * 64 + lowestSetBit(bits));
    j = (w + 1) * 64;
  }
  return state.cols;
}

// Every row's runs of occupied sites, [begin, end) in columns, row after row:
// the clusters are joined run by run, not site by site, so that a sample of
// a large torus touches a few words per row and a forest of its runs only.
struct RowRuns {
  std::vector<int> begin;
  std::vector<int> end;
  std::vector<std::size_t> firstOfRow;  // rows + 1 offsets into begin and end
};

// Runs are as long as possible and at least one column wide, with an empty column between
// neighbours in a row. A row "AB A" gives [0, 2) and [3, 4).
RowRuns runsOf(const OccupancyBits& state) {
  RowRuns runs;
  runs.firstOfRow.reserve(static_cast<std::size_t>(state.rows) + 1);
  for (int i = 0; i < state.rows; ++i) {
    runs.firstOfRow.push_back(runs.begin.size());
    for (int j = nextColumn(state, i, 0, true); j < state.cols; j = nextColumn(state, i, j, true)) {
      runs.begin.push_back(j);
      j = nextColumn(state, i, j, false);
      runs.end.push_back(j);
    }
  }
  // The closing offset lets row i's runs be read as firstOfRow[i] up to firstOfRow[i + 1] for the
  // last row too; a row without runs has two equal offsets.
  runs.firstOfRow.push_back(runs.begin.size());
  return runs;
}

// Joins the runs of row i to those of row k that share a column with them.
void joinRows(const RowRuns& runs, int i, int k, RunForest& forest) {
  std::size_t a = runs.firstOfRow[static_cast<std::size_t>(i)];
  std::size_t b = runs.firstOfRow[static_cast<std::size_t>(k)];
  const std::size_t aEnd = runs.firstOfRow[static_cast<std::size_t>(i) + 1];
  const std::size_t bEnd = runs.firstOfRow[static_cast<std::size_t>(k) + 1];
  while (a < aEnd && b < bEnd) {
    // Half-open ranges overlap exactly when each begins before the other ends; runs that meet only
    // diagonally, such as [0, 2) and [2, 4), stay apart.
    if (runs.begin[a] < runs.end[b] && runs.begin[b] < runs.end[a]) {
      forest.join(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
    }
    // The run that ends first cannot meet anything further on in the other row, so it is passed.
    // When both end together either may go first, as the next run begins beyond that column.
    if (runs.end[a] < runs.end[b]) {
      ++a;
    } else {
      ++b;
    }
  }
}

struct ClusterCounts {
  std::int64_t clusters = 0;
  std::int64_t largest = 0;  // in particles
};

// A state without particles has no runs and gives zeros, so no check is needed here.
ClusterCounts clusterCountsOf(const OccupancyBits& state) {
  ClusterCounts counts;
  const RowRuns runs = runsOf(state);
  RunForest forest(runs.begin.size());
  for (int i = 0; i < state.rows; ++i) {
    const std::size_t first = runs.firstOfRow[static_cast<std::size_t>(i)];
    const std::size_t last = runs.firstOfRow[static_cast<std::size_t>(i) + 1];
    // A run at the row's end touches one at its start, round the torus.
    if (last > first && runs.begin[first] == 0 && runs.end[last - 1] == state.cols) {
      forest.join(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last - 1));
    }
    // Pairing each row with the next covers the vertical neighbours, the modulo closing the torus
    // from the last row to row 0. With a single row the runs are joined to themselves, which
    // changes nothing.
    joinRows(runs, i, (i + 1) % state.rows, forest);
  }
  std::vector<std::int64_t> sizes(runs.begin.size());
  for (std::size_t r = 0; r < runs.begin.size(); ++r) {
    std::int64_t& size = sizes[forest.root(static_cast<std::uint32_t>(r))];
    // Runs are never empty, so a size of 0 means this is the first run met of its cluster.
    if (size == 0) ++counts.clusters;
    size += runs.end[r] - runs.begin[r];
    // Sizes only grow, so the maximum over the partial sums ends at the largest full size.
    counts.largest = std::max(counts.largest, size);
  }
  return counts;
}

void addClusters(const OccupancyBits& state, StructureMeasures& measures) {
  const ClusterCounts counts = clusterCountsOf(state);
  measures.clusters = counts.clusters;
  measures.largestCluster =
      static_cast<double>(counts.largest) / static_cast<double>(state.particleCount());
}

// One way of cutting a side of n sites into blocks: per site, its block and
// e^{2 pi i l / b}, l its place in its block of b sites.
struct SideCut {
  int blocks = 1;
  std::vector<int> blockOf;
  std::vector<Complex> rootOf;
};

// The blocks tile the side exactly, since each ends where the next begins: n = 10 in 3 blocks has
// borders 0, 3, 6, 10. The offset shifts all of them, and the last wraps round to the first sites.
SideCut cutSide(int n, int blocks, int offset) {
  SideCut cut;
  cut.blocks = blocks;
  cut.blockOf.resize(static_cast<std::size_t>(n));
  cut.rootOf.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < blocks; ++k) {
    // The product is taken in 64 bits, as k * n could overflow an int on a long side.
    const int first = static_cast<int>(std::int64_t{k} * n / blocks);
    const int end = static_cast<int>(std::int64_t{k + 1} * n / blocks);
    for (int l = first; l < end; ++l) {
      const auto x = static_cast<std::size_t>((l + offset) % n);
      cut.blockOf[x] = k;
      // The phase runs over this block's own length, so its wave closes one full period even where
      // block lengths differ by one.
      cut.rootOf[x] = std::polar(1.0, twoPi * (l - first) / (end - first));
    }
  }
  return cut;
}

std::vector<SideCut> cutsOf(int n, int blockSide) {
  const int blocks = blocksAlong(n, blockSide);
  std::vector<SideCut> cuts{cutSide(n, blocks, 0)};
  // The shift is half a block: a side of 200 with blockSide 64 has 3 blocks, shifted by 200 / 3 /
  // 2 = 33 sites. A single block gets no second cut, because shifting a whole period only turns
  // the phase of the sums and leaves their moduli as they were.
  if (blocks > 1) cuts.push_back(cutSide(n, blocks, n / blocks / 2));
  return cuts;
}

// The modes of every block of one row cut and one column cut, from the
// rows' weights and waves within each block column.
void addBlocks(const SideCut& rowCut, std::size_t colBlocks, const std::vector<double>& weight,
               const std::vector<Complex>& wave, std::vector<BlockOrder>& out) {
  const std::size_t count = static_cast<std::size_t>(rowCut.blocks) * colBlocks;
  std::vector<Complex> along(count), across(count), rows(count), cols(count);
  std::vector<double> particles(count);
  for (std::size_t i = 0; i < rowCut.blockOf.size(); ++i) {
    const Complex root = rowCut.rootOf[i];
    // Blocks are numbered row by row, so block row b and block column c share the index b *
    // colBlocks + c.
    const std::size_t first = static_cast<std::size_t>(rowCut.blockOf[i]) * colBlocks;
    for (std::size_t c = 0; c < colBlocks; ++c) {
      const std::size_t at = i * colBlocks + c;
      along[first + c] += root * wave[at];
      across[first + c] += root * std::conj(wave[at]);
      rows[first + c] += root * weight[at];
      cols[first + c] += wave[at];
      particles[first + c] += weight[at];
    }
  }
  for (std::size_t b = 0; b < count; ++b) {
    // Skipping empty blocks avoids dividing by zero. The comparison is exact because the sums are
    // of whole numbers.
    if (particles[b] == 0) continue;
    const double largest =
        std::max({std::abs(along[b]), std::abs(across[b]), std::abs(rows[b]), std::abs(cols[b])});
    out.push_back({largest / particles[b], static_cast<std::int64_t>(particles[b])});
  }
}

}  // namespace

// Up to two row cuts meet two column cuts, so a particle can be counted in up to four blocks and
// the particle counts in the result may add up to more than the torus holds.
std::vector<BlockOrder> blockOrderOf(const OccupancyBits& state, int blockSide) {
  std::vector<BlockOrder> out;
  const std::vector<SideCut> rowCuts = cutsOf(state.rows, blockSide);
  const std::vector<SideCut> colCuts = cutsOf(state.cols, blockSide);
  const auto rowCount = static_cast<std::size_t>(state.rows);
  for (const SideCut& colCut : colCuts) {
    const auto colBlocks = static_cast<std::size_t>(colCut.blocks);
    std::vector<double> weight(rowCount * colBlocks);
    std::vector<Complex> wave(rowCount * colBlocks);
    for (int i = 0; i < state.rows; ++i) {
      const std::size_t first = static_cast<std::size_t>(i) * colBlocks;
      forEachSetBit(state, state.occupied, i, [&](int j) {
        const std::size_t at =
            first + static_cast<std::size_t>(colCut.blockOf[static_cast<std::size_t>(j)]);
        weight[at] += 1;
        wave[at] += colCut.rootOf[static_cast<std::size_t>(j)];
      });
    }
    // Weights and waves depend on the column cut alone, so both row cuts reuse them without
    // another pass over the bits.
    for (const SideCut& rowCut : rowCuts) addBlocks(rowCut, colBlocks, weight, wave, out);
  }
  return out;
}

// The inner max turns a blockSide of 0 or less into 1 and avoids dividing by zero; the outer one
// keeps a short side whole, as 50 / 64 gives 0.
int blocksAlong(int sites, int blockSide) { return std::max(1, sites / std::max(1, blockSide)); }

OccupancyBits OccupancyBits::empty(int rows, int cols) {
  assert(rows >= 1 && cols >= 1);
  OccupancyBits state;
  state.rows = rows;
  state.cols = cols;
  // Rounds up to whole words: 64 columns take one, 70 take two.
  state.words = (cols + 63) / 64;
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(state.words);
  state.occupied.assign(count, 0);
  state.speciesB.assign(count, 0);
  return state;
}

OccupancyBits OccupancyBits::fromRows(const std::vector<std::string>& rows) {
  OccupancyBits state = empty(static_cast<int>(rows.size()), static_cast<int>(rows.at(0).size()));
  for (int i = 0; i < state.rows; ++i) {
    const std::string& row = rows[static_cast<std::size_t>(i)];
    assert(static_cast<int>(row.size()) == state.cols && "every row as wide as the first");
    for (int j = 0; j < state.cols; ++j) {
      const char site = row[static_cast<std::size_t>(j)];
      // Any character other than a blank or 'B' is placed as species A.
      if (site != ' ') state.set(i, j, site == 'B');
    }
  }
  return state;
}

// Only turns bits on, so it is meant for filling a state that starts empty. A particle of B sets
// both planes, which keeps speciesB a subset of occupied.
void OccupancyBits::set(int i, int j, bool isSpeciesB) {
  const std::size_t word = static_cast<std::size_t>(i) * static_cast<std::size_t>(words) +
                           static_cast<std::size_t>(j / 64);
  const std::uint64_t bit = std::uint64_t{1} << (j % 64);
  occupied[word] |= bit;
  if (isSpeciesB) speciesB[word] |= bit;
}

bool OccupancyBits::isOccupied(int i, int j) const {
  const std::size_t word = static_cast<std::size_t>(i) * static_cast<std::size_t>(words) +
                           static_cast<std::size_t>(j / 64);
  return ((occupied[word] >> (j % 64)) & 1u) != 0;
}

// False for an empty site as well as for species A, so isOccupied has to tell these apart.
bool OccupancyBits::isB(int i, int j) const {
  const std::size_t word = static_cast<std::size_t>(i) * static_cast<std::size_t>(words) +
                           static_cast<std::size_t>(j / 64);
  return ((speciesB[word] >> (j % 64)) & 1u) != 0;
}

std::int64_t OccupancyBits::particleCount() const {
  std::int64_t count = 0;
  // Whole words are counted, so a stray bit past the last column would be taken for a particle.
  for (const std::uint64_t word : occupied) count += setBitCount(word);
  return count;
}

double FourierModes::largest() const { return std::max({alongDrive, acrossDrive, rows, cols}); }

double randomStateVelocity(double density, double directionBias) {
  const double free = 1 - density / 4;
  // A bias of 0.5 gives 0. At density 0.5 and bias 1, free is 0.875 and the result is 0.5 *
  // 0.875^3, about 0.335.
  return (2 * directionBias - 1) * (1 - density) * free * free * free;
}

StructureMeasures structureOf(const OccupancyBits& state) {
  StructureMeasures measures;
  if (state.particleCount() == 0) return measures;
  addFourierModes(state, measures);
  addClusters(state, measures);
  return measures;
}

StructureMeasures fourierModesOf(const OccupancyBits& state) {
  StructureMeasures measures;
  if (state.particleCount() > 0) addFourierModes(state, measures);
  return measures;
}

// Runs the cluster pass alone, without the Fourier sums, and returns a count of particles where
// structureOf gives a share.
std::int64_t largestClusterSize(const OccupancyBits& state) {
  return clusterCountsOf(state).largest;
}
