// The synchronous step: every cell decides from the untouched state, then
// every cell commits its change.

#include <algorithm>
#include <cassert>
#include <iostream>

#include "exclusion_rule.h"
#include "lattice.h"

void Lattice::sweep() {
  if (trace) {
    tally.reset();
    decideByRule();
    departures_ = tally;
    commitAll();
  } else {
    decideFromSnapshot();
    commitDecided();
  }
}

void Lattice::decideByRule() {
  assert(this == &lattice && "the rule reads the global lattice");
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const int code = at(i, j).rule(i, j);
      if (trace) {
        std::cout << "posizione " << i << j << "regola " << code << std::endl;
      }
    }
  }
}

void Lattice::commitAll() {
  for (auto& row : cells) {
    for (auto& cell : row) cell.commit(generator_, classes_);
  }
}

namespace {

// The snapshot holds one byte per site: the particle's direction, plus
// speciesBBit for species B, or emptySite. A target's neighbours lie up to two
// sites away, so the snapshot carries a wrapped border two sites wide and is
// read without any wrapping; its loops run over plain byte arrays, which the
// compiler vectorizes.
using SiteCode = std::uint8_t;
constexpr SiteCode emptySite = 8;
constexpr SiteCode speciesBBit = 4;
constexpr std::size_t halo = 2;

SiteCode heading(SiteCode code) { return code & static_cast<SiteCode>(~speciesBBit); }
SiteCode speciesBit(SiteCode code) { return (code >> 2) & 1; }

// Columns of selected cells, row after row: those of row i end at rowEnd[i].
struct SelectedCells {
  std::vector<std::uint32_t> columns;
  std::vector<std::size_t> rowEnd;

  void resize(std::size_t rows, std::size_t cells) {
    columns.resize(cells);
    rowEnd.resize(rows);
  }
};

// Work space of the snapshot sweep, kept between sweeps so that it is not
// allocated and cleared every time; every entry that is read is written first.
struct SnapshotBuffers {
  std::vector<SiteCode> code;
  std::vector<SiteCode> accepts;  // 1 + species bit of the one particle coming in, or 0
  std::vector<SiteCode> changes;  // the site's particle leaves or one arrives
  std::vector<SiteCode> holds;    // the site holds a particle after the step
  // In row-major order, the cells that change and the cells that hold a
  // particle after the step, which take a draw.
  SelectedCells changing;
  SelectedCells holding;
};

thread_local SnapshotBuffers buffers;

}  // namespace

void Lattice::decideFromSnapshot() {
  const auto rowCount = static_cast<std::size_t>(rows);
  const auto colCount = static_cast<std::size_t>(cols);
  const std::size_t w = colCount + 2 * halo;
  const std::size_t size = (rowCount + 2 * halo) * w;
  SnapshotBuffers& b = buffers;
  departures_.reset();
  for (auto* bytes : {&b.code, &b.accepts, &b.changes, &b.holds}) bytes->resize(size);
  b.changing.resize(rowCount, rowCount * colCount);
  b.holding.resize(rowCount, rowCount * colCount);
  // Plain local pointers: byte stores could otherwise alias the vectors
  // themselves and keep the loops from being vectorized.
  SiteCode* const code = b.code.data();
  SiteCode* const accepts = b.accepts.data();
  SiteCode* const changes = b.changes.data();
  SiteCode* const holds = b.holds.data();

  // The lattice's own sites first, then the border copied from them: the
  // border columns of the lattice's rows, then whole border rows.
  for (std::size_t i = 0; i < rowCount; ++i) {
    const Cell* row = cells[i].data();
    SiteCode* out = code + (i + halo) * w + halo;
    for (std::size_t j = 0; j < colCount; ++j) {
      const Cell& cell = row[j];
      const auto particle = static_cast<SiteCode>((cell.direction() & 3) |
                                                  (cell.species() == speciesA ? 0 : speciesBBit));
      out[j] = cell.isOccupied() ? particle : emptySite;
    }
  }
  const std::size_t borderColumns[2 * halo] = {0, 1, w - 2, w - 1};
  std::size_t sourceColumns[2 * halo] = {};
  for (std::size_t k = 0; k < 2 * halo; ++k) {
    const int column = static_cast<int>(borderColumns[k]) - static_cast<int>(halo);
    sourceColumns[k] = wrap(column, cols) + halo;
  }
  for (std::size_t r = halo; r < rowCount + halo; ++r) {
    SiteCode* row = code + r * w;
    for (std::size_t k = 0; k < 2 * halo; ++k) row[borderColumns[k]] = row[sourceColumns[k]];
  }
  for (std::size_t r = 0; r < rowCount + 2 * halo; ++r) {
    const std::size_t source = wrap(static_cast<int>(r) - static_cast<int>(halo), rows) + halo;
    if (source != r) std::copy_n(code + source * w, w, code + r * w);
  }

  // A site takes a particle when it is empty and exactly one particle heads
  // into it; that particle is then the one that leaves for it. The outermost
  // ring of the border is never read, so it is never computed.
  for (std::size_t x = w + 1; x < size - w - 1; ++x) {
    const bool n = heading(code[x + w]) == south;
    const bool e = heading(code[x + 1]) == west;
    const bool s = heading(code[x - w]) == north;
    const bool o = heading(code[x - 1]) == east;
    const bool taken = (code[x] == emptySite) & (int{n} + int{e} + int{s} + int{o} == 1);
    const auto species = (n & speciesBit(code[x + w])) | (e & speciesBit(code[x + 1])) |
                         (s & speciesBit(code[x - w])) | (o & speciesBit(code[x - 1]));
    accepts[x] = static_cast<SiteCode>(int{taken} * (1 + species));
  }
  for (std::size_t x = halo * w + halo; x < size - halo * w - halo; ++x) {
    const SiteCode direction = heading(code[x]);
    const bool out = ((direction == north) & (accepts[x + w] != 0)) |
                     ((direction == east) & (accepts[x + 1] != 0)) |
                     ((direction == south) & (accepts[x - w] != 0)) |
                     ((direction == west) & (accepts[x - 1] != 0));
    changes[x] = out | (accepts[x] != 0);
    holds[x] = ((code[x] != emptySite) & !out) | (accepts[x] != 0);
  }

  // Lists are built without branches: whether a cell is listed is close to a
  // coin toss, which a branch would often mispredict.
  std::size_t changingCount = 0;
  std::size_t holdingCount = 0;
  std::uint32_t* const changingColumns = b.changing.columns.data();
  std::uint32_t* const holdingColumns = b.holding.columns.data();
  for (std::size_t i = 0; i < rowCount; ++i) {
    const std::size_t first = (i + halo) * w + halo;
    for (std::size_t j = 0; j < colCount; ++j) {
      changingColumns[changingCount] = static_cast<std::uint32_t>(j);
      changingCount += changes[first + j];
      holdingColumns[holdingCount] = static_cast<std::uint32_t>(j);
      holdingCount += holds[first + j];
    }
    b.changing.rowEnd[i] = changingCount;
    b.holding.rowEnd[i] = holdingCount;
  }

  std::size_t k = 0;
  for (std::size_t i = 0; i < rowCount; ++i) {
    Cell* row = cells[i].data();
    const SiteCode* rowAccepts = accepts + (i + halo) * w + halo;
    for (; k < b.changing.rowEnd[i]; ++k) {
      const std::uint32_t j = changingColumns[k];
      Cell& cell = row[j];
      // A cell that changes and holds a particle loses it; an empty one gains one.
      departures_.add(cell.species(), cell.direction(), int{cell.isOccupied()});
      cell.markChange(rowAccepts[j] - 1);
    }
  }
}

void Lattice::commitDecided() {
  // The same as commit() on every cell in row-major order: a cell that
  // neither changes nor holds a particle is left as it is, and applying a
  // change takes no draw, so each row applies its changes, then draws.
  const SnapshotBuffers& b = buffers;
  std::size_t changed = 0;
  std::size_t held = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i) {
    Cell* row = cells[i].data();
    for (; changed < b.changing.rowEnd[i]; ++changed)
      row[b.changing.columns[changed]].applyChange();
    for (; held < b.holding.rowEnd[i]; ++held)
      row[b.holding.columns[held]].drawDirection(generator_, classes_);
  }
}
