#include "model/lattice.h"

#include <cassert>

#include "model/report_format.h"
#include "model/report_line.h"

Lattice::Lattice(int rowCount, int colCount, double density)
    : rows(rowCount), cols(colCount), classes_(DrawClasses::of(density, bias)) {
  generator_.seedFromClock();
  fill();
}

Lattice::Lattice(int rowCount, int colCount, double density, std::uint32_t seed,
                 double directionBias)
    : rows(rowCount),
      cols(colCount),
      generator_(seed),
      classes_(DrawClasses::of(density, directionBias)) {
  fill();
}

void Lattice::fill() {
  assert(rows >= 1 && cols >= 1 && "a torus has at least one site");
  cells.assign(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(cols)));
  // Two draws per cell in row-major order, fill first, whatever the cell holds.
  for (auto& row : cells) {
    for (auto& cell : row) {
      cell.randomFill(generator_, classes_);
      cell.drawDirection(generator_, classes_);
    }
  }
}

void Lattice::print() const {
  // Each cell's glyph, a row to a line.
  ReportLine line;
  for (const auto& row : cells) {
    for (const auto& cell : row) line.character(glyphOf(cell));
    line.end();
  }
  line.end();
}

void Lattice::timeStep(int t) {
  sweep();
  tally = departures_;
  ReportLine line;
  line.number(t).text(" ");
  tally.appendTo(line);
  line.end();
}

namespace {

// Each row as bit masks of its A and of its B particles, held twice over so
// that the row turned by any shift is a run of bits that starts at the shift.
// A pair adds +1 when both sites hold the same species and -1 otherwise.
class SpeciesBits {
 public:
  explicit SpeciesBits(const Lattice& source)
      : rows(source.rowCount()),
        cols(source.colCount()),
        words((2 * cols + 63) / 64 + 1),
        a(static_cast<std::size_t>(rows) * static_cast<std::size_t>(words), 0),
        b(a.size(), 0) {
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < cols; ++j) {
        const Cell& cell = source.at(i, j);
        if (!cell.isOccupied()) continue;
        std::vector<std::uint64_t>& bits = cell.species() == speciesA ? a : b;
        setBit(bits, i, j);
        setBit(bits, i, j + cols);
      }
    }
  }

  int sumAt(int d) const {
    const int shift = ((d % cols) + cols) % cols;
    const int rowShift = ((d % rows) + rows) % rows;
    int sum = 0;
    const int rowWords = (cols + 63) / 64;
    for (int k = 0; k < rowWords; ++k) {
      const int first = shift + 64 * k;
      // The row itself, without the start of its second copy.
      const std::uint64_t mask = columnMask(k);
      for (int i = 0; i < rows; ++i) {
        const std::uint64_t rowA = a[index(i, k)] & mask;
        const std::uint64_t rowB = b[index(i, k)] & mask;
        const int other = i + rowShift < rows ? i + rowShift : i + rowShift - rows;
        const std::uint64_t otherA = window(a, other, first);
        const std::uint64_t otherB = window(b, other, first);
        sum += setBitCount((rowA & otherA) | (rowB & otherB)) -
               setBitCount((rowA & otherB) | (rowB & otherA));
      }
    }
    return sum;
  }

 private:
  std::size_t index(int i, int word) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(words) +
           static_cast<std::size_t>(word);
  }
  void setBit(std::vector<std::uint64_t>& bits, int i, int j) const {
    bits[index(i, j / 64)] |= std::uint64_t{1} << (j % 64);
  }
  // 64 bits of row i from bit `first` on.
  std::uint64_t window(const std::vector<std::uint64_t>& bits, int i, int first) const {
    const std::uint64_t low = bits[index(i, first / 64)] >> (first % 64);
    if (first % 64 == 0) return low;
    return low | (bits[index(i, first / 64 + 1)] << (64 - first % 64));
  }
  std::uint64_t columnMask(int k) const {
    const int count = cols - 64 * k;
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  }

  int rows;
  int cols;
  int words;
  std::vector<std::uint64_t> a;
  std::vector<std::uint64_t> b;
};

}  // namespace

int Lattice::autocorrelationAt(int d) const { return SpeciesBits(*this).sumAt(d); }

void Lattice::autocorrelation() const {
  ReportLine line;
  line.text(autocorrelationLabel);
  const SpeciesBits signs(*this);
  for (int d = 0; d < autocorrelationShifts; ++d) line.text(" ").number(signs.sumAt(d));
  line.end();
}
