// A stand-in for the calendar clock, to run the programs of other targets at
// a fixed second where faketime cannot reach them: a foreign C library under
// an emulator, or Windows. The second comes from NELVAR_FAKE_SECOND; without
// a valid one the run stops at once rather than fall back to the real clock.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

long long fakeSecond() {
  const char* text = std::getenv("NELVAR_FAKE_SECOND");
  char* end = nullptr;
  errno = 0;
  const long long second = text == nullptr ? 0 : std::strtoll(text, &end, 10);
  if (text == nullptr || end == text || *end != '\0' || errno != 0) {
    std::fputs("fake clock: NELVAR_FAKE_SECOND is not a whole number of seconds\n", stderr);
    std::_Exit(125);
  }
  return second;
}

// Like the C library, a second that does not fit the caller's time type
// reads as a failure, so that a 32-bit time build shows its fault here too.
template <typename Seconds>
Seconds fakeTime(Seconds* result) {
  const long long second = fakeSecond();
  if (second < std::numeric_limits<Seconds>::min() ||
      second > std::numeric_limits<Seconds>::max()) {
    errno = EOVERFLOW;
    return -1;
  }
  if (result != nullptr) *result = static_cast<Seconds>(second);
  return static_cast<Seconds>(second);
}

}  // namespace

extern "C" {
#ifdef _WIN32
// Linked with -Wl,--wrap=__imp__time64: std::time is an inline call of the C
// runtime's _time64 through this import pointer.
extern long long (*const __wrap___imp__time64)(long long*);  // NOLINT(bugprone-reserved-identifier)
long long (*const __wrap___imp__time64)(long long*) =
    fakeTime<long long>;  // NOLINT(bugprone-reserved-identifier)
#else
// Preloaded ahead of the C library. A 32-bit program built with 64-bit time
// calls __time64 instead of time.
long time(long* result) { return fakeTime(result); }
#if __SIZEOF_LONG__ == 4
long long __time64(long long* result) {
  return fakeTime(result);
}  // NOLINT(bugprone-reserved-identifier)
#endif
#endif
}
