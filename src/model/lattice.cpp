#include "lattice.h"

#include <iostream>

#include "exclusion_rule.h"

Lattice::Lattice(int rowCount, int colCount, double density) : rows(rowCount), cols(colCount) {
  seedFromClock();
  fill(density);
}

Lattice::Lattice(int rowCount, int colCount, double density, std::uint32_t seed)
    : rows(rowCount), cols(colCount) {
  seedGenerator(seed);
  fill(density);
}

void Lattice::fill(double density) {
  cells.assign(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(cols)));
  // Two draws per cell in row-major order, fill first, whatever the cell holds.
  for (auto& row : cells) {
    for (auto& cell : row) {
      cell.randomFill(density);
      cell.drawDirection();
    }
  }
}

void Lattice::print() const {
  for (const auto& row : cells) {
    for (const auto& cell : row) {
      cell.glyph();
    }
    std::cout << std::endl;
  }
  std::cout << std::endl;
}

void Lattice::sweep() {
  // Every cell decides from the untouched state before any cell changes.
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const int code = at(i, j).rule(i, j);
      if (trace) {
        std::cout << "posizione " << i << j << "regola " << code << std::endl;
      }
    }
  }
  for (auto& row : cells) {
    for (auto& cell : row) {
      cell.commit();
    }
  }
}

void Lattice::timeStep(int t) {
  tally.reset();
  sweep();
  std::cout << t << " ";
  tally.print();
}

int Lattice::autocorrelationAt(int d) const {
  int sum = 0;
  for (int j = 0; j < rows; ++j) {
    for (int k = 0; k < cols; ++k) {
      const Cell& a = at(j, k);
      const Cell& b = at(j + d, k + d);
      if (a.isOccupied() && b.isOccupied()) {
        sum += a.species() == b.species() ? 1 : -1;
      }
    }
  }
  return sum;
}

void Lattice::autocorrelation() const {
  std::cout << " autoc ";
  for (int d = 0; d < autocorrelationShifts; ++d) {
    std::cout << " " << autocorrelationAt(d);
  }
  std::cout << std::endl;
}
