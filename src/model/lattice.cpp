#include "lattice.h"

#include <cassert>

#include "report_line.h"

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
    for (const auto& cell : row) {
      line.character(!cell.isOccupied() ? ' ' : (cell.species() == speciesA ? 'A' : 'B'));
    }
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

// Each site as +1 for A, -1 for B and 0 when empty, so that the product of a
// pair is what it adds to the autocorrelation. Every row is held twice over,
// so a row shifted by d is one contiguous run that the compiler vectorizes.
class SpeciesSigns {
 public:
  explicit SpeciesSigns(const Lattice& source)
      : rows(source.rowCount()),
        cols(source.colCount()),
        signs(static_cast<std::size_t>(rows) * static_cast<std::size_t>(2 * cols)) {
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < cols; ++j) {
        const Cell& cell = source.at(i, j);
        const auto sign = static_cast<std::int8_t>(int{cell.isOccupied()} *
                                                   (cell.species() == speciesA ? 1 : -1));
        signs[index(i, j)] = sign;
        signs[index(i, j + cols)] = sign;
      }
    }
  }

  int sumAt(int d) const {
    const int shift = ((d % cols) + cols) % cols;
    const int rowShift = ((d % rows) + rows) % rows;
    int sum = 0;
    for (int i = 0; i < rows; ++i) {
      const std::int8_t* a = &signs[index(i, 0)];
      const std::int8_t* b = &signs[index((i + rowShift) % rows, shift)];
      for (int k = 0; k < cols; ++k) sum += a[k] * b[k];
    }
    return sum;
  }

 private:
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(2 * cols) +
           static_cast<std::size_t>(j);
  }

  int rows;
  int cols;
  std::vector<std::int8_t> signs;
};

}  // namespace

int Lattice::autocorrelationAt(int d) const { return SpeciesSigns(*this).sumAt(d); }

void Lattice::autocorrelation() const {
  ReportLine line;
  line.text(" autoc ");
  const SpeciesSigns signs(*this);
  for (int d = 0; d < autocorrelationShifts; ++d) line.text(" ").number(signs.sumAt(d));
  line.end();
}
