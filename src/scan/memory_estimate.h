#pragma once

#include <cstdint>
#include <string>

#include "scan/scan_options.h"
#include "scan/scan_plan.h"

// What a scan holds at its peak, counted from what its runs really keep, so
// that one that cannot fit is refused before it starts and one that fits is
// not. Each worker holds a lattice, whose planes take whole 64-bit words a
// row (a torus 8 sites wide takes 8 times its sites' bits), the measures'
// work space when it samples the order parameter, and with a series the
// run's steps; a ramp keeps a lattice per second besides.
struct MemoryEstimate {
  // The bytes of one worker's run of a torus of `size`.
  static std::uint64_t perRun(TorusSize size, bool sampled, int steps, bool series);
  // The bytes of the scan's runs of `size` on `threads` workers, the
  // program's own included.
  static std::uint64_t ofScan(const ScanOptions& options, TorusSize size, std::uint64_t threads);
};

// Whether the scan's runs of every size fit in half of `memory` (the
// machine's); if not, the one line that refuses it, naming what would make
// it fit (fewer --threads, --sample-every 0, a smaller --size).
std::string memoryRefusal(const ScanOptions& options, const RunRange& share, std::uint64_t memory);
