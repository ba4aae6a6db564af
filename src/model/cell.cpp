/*
 * Prints one site as a single character, blank when empty.
 */
#include <iostream>

#include "model/cell.h"

void Cell::glyph() const {
  const char c = !occupied_ ? ' ' : (species_ == speciesA ? 'A' : 'B');
  std::cout << c;
}
