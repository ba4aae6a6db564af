#pragma once

#include <cstdint>
#include <optional>

// What the tools ask of the machine they run on, the same way on POSIX and
// Windows.

// Whether standard error is a terminal, where a progress line redrawn in
// place can be shown. On Windows this also lets the console take the
// escape sequences that redraw it.
bool standardErrorIsTerminal();

// Columns of the terminal on standard error; 80 when it cannot be told.
int standardErrorColumns();

// The machine's memory, when it can be told.
std::optional<std::uint64_t> physicalMemoryBytes();

// Cores this process may run on (its affinity, where the system has one, and
// no more than SLURM_CPUS_PER_TASK in a Slurm job that gives it); at least 1.
int usableCores();

// The tools' threads: at most maximumThreads, by default the usable cores.
inline constexpr int maximumThreads = 1024;
int availableCores();
