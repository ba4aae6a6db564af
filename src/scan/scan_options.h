#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/value_lists.h"
#include "scan/scan_plan.h"
#include "scan/scan_run.h"

inline constexpr const char* scanProgram = "nelvar-scan";

// The command line of nelvar-scan, checked in full before any run starts.
struct ScanOptions {
  std::vector<double> densities;
  std::vector<double> biases;
  std::vector<TorusSize> sizes;
  int steps = 100;
  // The warm-up and measuring windows: --steps T alone gives the last tenth
  // of T, --warmup and --measure lists every pair of their values.
  std::vector<RunWindow> windows;
  // The first states, each a branch of every point (--start LIST).
  std::vector<Start> starts = {Start::random};
  RunChoices choices;
  std::int64_t runs = 100;
  std::int64_t firstSecond = 1700000000;
  int threads = 1;
  std::int64_t shard = 1;
  std::int64_t shardCount = 1;
  bool quiet = false;
  std::string table = "-";  // "-" is standard output
  std::optional<std::string> series;
  std::optional<std::string> svg;
  // Tables computed from the runs table: one line per point, per curve of
  // the onset, and per point and jam time.
  std::optional<std::string> summary;
  std::optional<std::string> phase;
  std::optional<std::string> survival;
  // The times, in steps from the runs' start, of the phase table's lines:
  // empty for the end of each window alone.
  std::vector<std::int64_t> onsetTimes;
  // What the scan does other than the command line says (a list's value
  // given twice runs once), for the user to be told.
  std::vector<std::string> notes;
  // With --join: the parts of a scan done in `shares` shares (its runs
  // tables and series, told by their headers), put back together instead of
  // running anything.
  bool join = false;
  std::vector<std::string> parts;
  std::int64_t shares = 0;
};

enum class ParseOutcome { run, help, refused };

// Fills `options`, or sets `text` to the help page (help) or to one line
// saying what is wrong (refused).
ParseOutcome parseScanOptions(int argc, const char* const* argv, ScanOptions& options,
                              std::string& text);

// Largest lattice, scan and thread count the options accept.
inline constexpr int maximumThreads = 1024;
inline constexpr std::uint64_t maximumPoints = 1000000;
inline constexpr std::int64_t maximumRuns = 2147483647;
inline constexpr std::int64_t maximumSites = 2147483647;
// The picture draws one row of charts per size and bias.
inline constexpr std::size_t maximumPictureRows = 64;
// Far more parts than a command line can name.
inline constexpr std::int64_t maximumShares = 1000000;

// Cores this process may run on.
int availableCores();
