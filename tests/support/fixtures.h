#pragma once

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/bit_planes.h"
#include "model/lattice.h"
#include "model/run_settings.h"

// Sets the global lattice from a picture, one string per row from row 0:
// '.' is empty, N E S O is species A heading that way, n e s o species B.
void setLattice(const std::vector<std::string>& picture);

// The global lattice's occupancy, one string per row: '.', 'A' or 'B'.
// Directions are left out: every commit draws them anew.
std::vector<std::string> latticePicture();

// A run's settings on a rows x cols torus at nelvar's bias.
RunSettings settingsOf(int rows, int cols, double density, std::uint32_t seed, Generator generator,
                       Fill fill = Fill::bernoulli, Start start = Start::random);

// Seed for which the generator's next draw is exactly r.
std::uint32_t seedGivingDraw(std::uint32_t r);

// Collects what is written to std::cout while it lives.
class CapturedOutput {
 public:
  CapturedOutput() : saved(std::cout.rdbuf(buffer.rdbuf())) {}
  ~CapturedOutput() { std::cout.rdbuf(saved); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  std::string text() const { return buffer.str(); }

 private:
  std::ostringstream buffer;
  std::streambuf* saved;
};

// Every compiled engine this processor runs, best first, the baseline last.
std::vector<PlaneEngine> enginesHere();
