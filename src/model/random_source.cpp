#include "model/random_source.h"

#include <ctime>

void RandomSource::seedFromClock() {
  // Times past 2^32 seconds wrap, as the seed is defined modulo 2^32.
  state_ = static_cast<std::uint32_t>(std::time(nullptr));
}
