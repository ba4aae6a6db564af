/*
 * Asks the operating system about the terminal on standard error, the memory and the processor
 * cores. One of two platform halves is compiled, and each supplies its own affinityCores, which
 * the shared functions at the end combine with Slurm's limit and the thread maximum. A question
 * the system cannot answer gives a default or an empty result, not an error.
 */
#include "io/system.h"

#include "io/native.h"

#include "io/windows_api.h"

#ifndef _WIN32
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace {

constexpr int defaultColumns = 80;

// The CPUs Slurm gave each task, when it says so: without CPU binding the
// affinity is every core of the node, of which the task got only these.
std::optional<int> slurmCpusPerTask() {
  const char* value = std::getenv("SLURM_CPUS_PER_TASK");
  if (value == nullptr) return std::nullopt;
  char* end = nullptr;
  // strtol reports overflow through errno and does not clear it on success, so an old value must
  // be reset. Text without digits, or with anything after them such as 8x, counts as no limit; the
  // upper bound keeps the cast within int.
  errno = 0;
  const long cpus = std::strtol(value, &end, 10);
  if (errno != 0 || end == value || *end != '\0' || cpus < 1 || cpus > (1 << 20))
    return std::nullopt;
  return static_cast<int>(cpus);
}

}  // namespace

#ifdef _WIN32

bool standardErrorIsTerminal() {
  if (!native::isTerminal(native::standardError)) return false;
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // Adds to the console's current mode and keeps its other settings. A failure here does not
  // change the answer.
  if (GetConsoleMode(console, &mode) != 0)
    SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return true;
}

int standardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return defaultColumns;
  // Both edges belong to the window, hence the 1: columns 0 to 119 make 120.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : defaultColumns;
}

std::optional<std::uint64_t> physicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  // The call fails unless the structure's size is filled in first.
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) == 0 || status.ullTotalPhys == 0) return std::nullopt;
  return std::uint64_t{status.ullTotalPhys};
}

namespace {

int affinityCores() {
  const unsigned int cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace

#else

bool standardErrorIsTerminal() { return native::isTerminal(native::standardError); }

int standardErrorColumns() {
  winsize size{};
  // A terminal may report 0 columns when its size was never set, which counts as unknown.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return defaultColumns;
}

std::optional<std::uint64_t> physicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

namespace {

int affinityCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the kernel's CPU mask is larger than cpu_set_t; the count of online
  // processors then stands in.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(std::min<long>(online, 1 << 20)) : 1;
}

}  // namespace

#endif

int usableCores() {
  const int cores = affinityCores();
  // Slurm's number can only lower the count: 64 cores with a limit of 8 give 8, and 4 cores with a
  // limit of 8 stay 4.
  return std::min(cores, slurmCpusPerTask().value_or(cores));
}

int availableCores() { return std::min(usableCores(), maximumThreads); }
