#pragma once

// The exit statuses of both tools, one name each.
inline constexpr int exitDone = 0;
// nelvar-view: a well-formed report that is not nelvar's run of any second.
inline constexpr int exitMismatch = 1;
// Bad options, an input that cannot be read or an output that cannot be written.
inline constexpr int exitRefused = 2;
// nelvar-scan stopped by a signal: 128 + its number, as a shell reports it.
inline constexpr int exitInterrupted = 128 + 2;  // SIGINT on every system
inline constexpr int exitBySignal(int signal) { return 128 + signal; }
