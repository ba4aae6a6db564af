#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/program_options.h"
#include "io/value_lists.h"
#include "model/run_definition.h"
#include "scan/committor.h"
#include "scan/scan_fields.h"
#include "scan/scan_plan.h"
#include "scan/scan_run.h"

inline constexpr const char* scanProgram = "nelvar-scan";

// The scan's outputs, in the order of their options.
enum class ScanOutput { table, series, passages, svg, summary, phase, survival, rates, ffsTable };

// What the scan writes to each output and how it is asked for: the one list
// that the options, the endings, the same-file check and the commit read.
struct ScanOutputKind {
  ScanOutput output = ScanOutput::table;
  const char* option = "";
  const char* value = "";  // FILE.csv, as --help shows it
  const char* help = "";
  std::vector<std::string> endings;
  // Computed from the runs table once every run is in, rather than
  // written run by run.
  bool fromRecords = false;
};
const std::vector<ScanOutputKind>& scanOutputs();
inline constexpr std::size_t scanOutputCount = static_cast<std::size_t>(ScanOutput::ffsTable) + 1;

// Forward flux sampling at every point (--ffs), besides the points' runs.
struct FfsOptions {
  std::vector<std::int64_t> interfaces;  // empty for --ffs auto: placed by a pilot
  std::int64_t autoEnd = 0;  // --ffs auto:END, the last interface placed; 0: where it grows
  bool estimate = false;     // --ffs-estimate: the pilot's plan, nothing run
  std::optional<std::int64_t> basin;  // half the first interface without --ffs-basin
  std::int64_t trials = 100;
  std::optional<int> every;  // by the torus size without --ffs-every
  // --ffs-dir: every stage kept there as a file, and read back from there.
  std::optional<std::string> folder;
  // --ffs-stage: only this stage (its share, with --shard) into the folder.
  std::optional<int> stage;
};

// The command line of nelvar-scan, checked in full before any run starts.
struct ScanOptions {
  std::vector<double> densities;
  std::vector<double> biases;
  std::vector<TorusSize> sizes;
  int steps = defaultSteps;
  // The warm-up and measuring windows: --steps T alone gives the last tenth
  // of T, --warmup and --measure lists every pair of their values.
  std::vector<RunWindow> windows;
  // The first states, each a branch of every point (--start LIST).
  std::vector<Start> starts = {defaultStart};
  RunChoices choices;
  std::int64_t runs = defaultRuns;
  std::int64_t firstSecond = defaultSecond;
  int threads = 1;
  std::int64_t shard = 1;
  std::int64_t shardCount = 1;
  bool quiet = false;
  // Each output's file by ScanOutput, none where it is not asked for; the
  // runs table's is always there, "-" (standard output) by default. The
  // tables computed from the runs table: one line per point (summary), per
  // curve of the onset (phase), and per point and jam time (survival).
  std::array<std::optional<std::string>, scanOutputCount> outputs = {std::string("-")};
  const std::optional<std::string>& output(ScanOutput kind) const {
    return outputs[static_cast<std::size_t>(kind)];
  }
  // The times, in steps from the runs' start, of the phase table's lines:
  // empty for the end of each window alone.
  std::vector<std::int64_t> onsetTimes;
  // --rates-at SIZE@T: the torus and time the rates table predicts for.
  struct RatesAt {
    TorusSize size;
    std::int64_t time = 0;
  };
  std::optional<RatesAt> ratesAt;
  // What the scan does other than the command line says (a list's value
  // given twice runs once), for the user to be told.
  std::vector<std::string> notes;
  // With --join: the parts of a scan done in `shares` shares (its runs
  // tables and series, told by their headers), put back together instead of
  // running anything.
  bool join = false;
  std::vector<std::string> parts;
  std::int64_t shares = 0;
  // With --committor-sizes: the committor by seeding, its runs from the
  // nuclei (the scan's starts), its table to `committorOutput`, instead of
  // the runs table and its outputs.
  std::optional<CommittorRule> committor;
  std::string committorOutput = "-";
  // With --recover: the folder whose unfinished commits are finished or
  // undone, instead of running anything.
  std::optional<std::string> recover;
  std::optional<FfsOptions> ffs;
};

// Fills `options`, or sets `text` to the help page (help) or to one line
// saying what is wrong (refused).
ParseOutcome parseScanOptions(int argc, const char* const* argv, ScanOptions& options,
                              std::string& text);
// The same of a command line held as strings, the program's name first
// (Python's keywords made into options).
ParseOutcome parseScanOptions(const std::vector<std::string>& arguments, ScanOptions& options,
                              std::string& text);

// Largest lattice and scan the options accept.
inline constexpr std::uint64_t maximumPoints = 1000000;
inline constexpr std::int64_t maximumRuns = 2147483647;
// The picture draws one row of charts per size and bias.
inline constexpr std::size_t maximumPictureRows = 64;
// Far more parts than a command line can name.
inline constexpr std::int64_t maximumShares = 1000000;
// Trials per stage of forward flux sampling: far more than a plan needs.
inline constexpr std::int64_t maximumFfsTrials = 100000000;
