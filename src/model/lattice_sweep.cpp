// The synchronous step: every cell decides from the untouched state, then
// every cell commits its change.

#include <algorithm>
#include <iostream>

#include "exclusion_rule.h"
#include "lattice.h"

void Lattice::sweep() {
  if (trace) {
    decideByRule();
    commitAll();
    return;
  }
  for (Cell* cell : decideFromSnapshot()) cell->commit();
}

void Lattice::decideByRule() {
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
    for (auto& cell : row) cell.commit();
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
constexpr int halo = 2;

SiteCode heading(SiteCode code) { return code & static_cast<SiteCode>(~speciesBBit); }
SiteCode speciesBit(SiteCode code) { return (code >> 2) & 1; }

}  // namespace

const std::vector<Cell*>& Lattice::decideFromSnapshot() {
  const auto w = static_cast<std::size_t>(cols + 2 * halo);
  const std::size_t size = static_cast<std::size_t>(rows + 2 * halo) * w;
  const auto sites = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  // Kept between sweeps: every entry that is read is written first.
  static thread_local std::vector<SiteCode> codeBuffer, acceptsBuffer, arrivingBuffer, movesBuffer,
      visitedBuffer;
  static thread_local std::vector<std::size_t> columnBuffer, moverSiteBuffer;
  static thread_local std::vector<Cell*> moverBuffer, visits;
  for (auto* bytes : {&codeBuffer, &acceptsBuffer, &arrivingBuffer, &movesBuffer, &visitedBuffer}) {
    bytes->resize(size);
  }
  columnBuffer.resize(w);
  moverSiteBuffer.resize(sites);
  moverBuffer.resize(sites);
  visits.resize(sites);
  // Plain local pointers: byte stores could otherwise alias the vectors
  // themselves and keep the loops from being vectorized.
  SiteCode* const code = codeBuffer.data();
  SiteCode* const accepts = acceptsBuffer.data();
  SiteCode* const arriving = arrivingBuffer.data();
  SiteCode* const moves = movesBuffer.data();
  SiteCode* const visited = visitedBuffer.data();
  std::size_t* const columnOf = columnBuffer.data();
  std::size_t* const moverSite = moverSiteBuffer.data();
  Cell** const mover = moverBuffer.data();

  // The lattice's own sites first, then the border copied from them.
  for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i) {
    const Cell* row = cells[i].data();
    SiteCode* out = code + (i + halo) * w + halo;
    for (std::size_t j = 0; j < static_cast<std::size_t>(cols); ++j) {
      const Cell& cell = row[j];
      const auto particle = static_cast<SiteCode>((cell.direction() & 3) |
                                                  (cell.species() == speciesA ? 0 : speciesBBit));
      out[j] = cell.isOccupied() ? particle : emptySite;
    }
  }
  // Border columns of the lattice's rows, then whole border rows.
  for (std::size_t c = 0; c < w; ++c) columnOf[c] = wrap(static_cast<int>(c) - halo, cols) + halo;
  const std::size_t borderColumns[2 * halo] = {0, 1, w - 2, w - 1};
  for (std::size_t r = halo; r < static_cast<std::size_t>(rows + halo); ++r) {
    SiteCode* row = code + r * w;
    for (const std::size_t c : borderColumns) row[c] = row[columnOf[c]];
  }
  for (std::size_t r = 0; r < static_cast<std::size_t>(rows + 2 * halo); ++r) {
    const std::size_t source = wrap(static_cast<int>(r) - halo, rows) + halo;
    if (source != r) std::copy_n(code + source * w, w, code + r * w);
  }

  // A site takes a particle when it is empty and exactly one particle heads
  // into it; that particle is then the one that leaves for it. The outermost
  // ring of the border is never read, so it is never computed.
  const std::size_t endInner = size - w - 1;
  for (std::size_t x = w + 1; x < endInner; ++x) {
    const bool n = heading(code[x + w]) == south;
    const bool e = heading(code[x + 1]) == west;
    const bool s = heading(code[x - w]) == north;
    const bool o = heading(code[x - 1]) == east;
    accepts[x] = (code[x] == emptySite) & (int{n} + int{e} + int{s} + int{o} == 1);
    arriving[x] =
        static_cast<SiteCode>((n & speciesBit(code[x + w])) | (e & speciesBit(code[x + 1])) |
                              (s & speciesBit(code[x - w])) | (o & speciesBit(code[x - 1])));
  }
  const std::size_t endSite = size - halo * w - halo;
  for (std::size_t x = halo * w + halo; x < endSite; ++x) {
    const SiteCode direction = heading(code[x]);
    const bool leaves = ((direction == north) & (accepts[x + w] != 0)) |
                        ((direction == east) & (accepts[x + 1] != 0)) |
                        ((direction == south) & (accepts[x - w] != 0)) |
                        ((direction == west) & (accepts[x - 1] != 0));
    moves[x] = leaves | accepts[x];
    visited[x] = (code[x] != emptySite) | accepts[x];
  }

  // Lists are built without branches: whether a cell is listed is close to a
  // coin toss, which a branch would often mispredict.
  Cell** const visit = visits.data();
  std::size_t visitCount = 0;
  std::size_t moverCount = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i) {
    Cell* row = cells[i].data();
    const std::size_t first = (i + halo) * w + halo;
    for (std::size_t j = 0; j < static_cast<std::size_t>(cols); ++j) {
      visit[visitCount] = row + j;
      visitCount += visited[first + j];
      mover[moverCount] = row + j;
      moverSite[moverCount] = first + j;
      moverCount += moves[first + j];
    }
  }
  visits.resize(visitCount);

  for (std::size_t k = 0; k < moverCount; ++k) {
    const std::size_t x = moverSite[k];
    Cell& cell = *mover[k];
    cell.decide(true, arriving[x]);
    tally.add(cell.species(), cell.direction(), int{code[x] != emptySite});
  }
  return visits;
}
