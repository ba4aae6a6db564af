#include "scan/scan_options.h"

#include <algorithm>

#include <CLI/CLI.hpp>

#include "io/input_file.h"
#include "io/system.h"
#include "scan/scan_lattice.h"
#include "scan/scan_plan.h"

namespace {

constexpr const char* description =
    "Runs the nelvar lattice gas over densities, biases, torus sizes and clock\n"
    "seconds on every core, and writes one CSV line per run (the runs table),\n"
    "optionally one per run and step (--series) and an SVG picture (--svg).\n"
    "Run k of a point is seeded with clock second S + k, S = --first-second,\n"
    "so any run can be replayed with nelvar under faketime.\n"
    "LIST: values and FROM:TO:STEP ranges, comma-separated.\n"
    "Exit status: 0 done, 2 bad options or an output that cannot be written,\n"
    "130 interrupted (no output file is left behind).";

std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

std::string gigabytes(std::uint64_t bytes) {
  return std::to_string((bytes + (std::uint64_t{1} << 29)) >> 30) + " GB";
}

bool checkOutputs(const ScanOptions& options, std::string& error) {
  std::vector<std::pair<std::string, std::string>> outputs = {{"-o", options.table}};
  if (options.series) outputs.emplace_back("--series", *options.series);
  if (options.svg) outputs.emplace_back("--svg", *options.svg);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    if (outputs[k].second.empty()) {
      error = outputs[k].first + ": empty file name";
      return false;
    }
    for (std::size_t m = 0; m < k; ++m) {
      const bool bothStandard = outputs[k].second == "-" && outputs[m].second == "-";
      const bool bothFiles = outputs[k].second != "-" && outputs[m].second != "-";
      if (bothStandard || (bothFiles && nameTheSameFile(outputs[k].second, outputs[m].second))) {
        error = outputs[m].first + " and " + outputs[k].first + " name the same output " +
                inQuotes(outputs[k].second) + (bothStandard ? " (give -o FILE)" : "");
        return false;
      }
    }
  }
  return true;
}

bool checkScale(const ScanOptions& options, std::string& error) {
  const std::uint64_t points = static_cast<std::uint64_t>(options.densities.size()) *
                               options.biases.size() * options.sizes.size();
  if (points > maximumPoints) {
    error = "the scan has " + std::to_string(points) + " points, more than " +
            std::to_string(maximumPoints);
    return false;
  }
  if (options.svg && options.biases.size() * options.sizes.size() > maximumPictureRows) {
    error = "--svg: the picture draws at most " + std::to_string(maximumPictureRows) +
            " combinations of size and bias";
    return false;
  }
  const std::uint64_t runs = points * static_cast<std::uint64_t>(options.runs);
  const RunRange share = shardOf(runs, options.shard, options.shardCount);
  const std::uint64_t lattices = std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(share.size(), static_cast<std::uint64_t>(options.threads)));
  const std::optional<std::uint64_t> machineMemory = physicalMemoryBytes();
  const bool knowMemory = machineMemory.has_value();
  const std::uint64_t memory = machineMemory.value_or(0);
  for (const TorusSize& size : options.sizes) {
    const std::int64_t sites = std::int64_t{size.rows} * size.cols;
    const std::string name = std::to_string(size.rows) + "x" + std::to_string(size.cols);
    if (sites > maximumSites) {
      error = "--size: " + name + " has more than " + std::to_string(maximumSites) + " sites";
      return false;
    }
    // A lattice per thread and, with a series, the lines of about two runs
    // per thread: the one being stepped and the one waiting for the writer.
    std::uint64_t perThread = static_cast<std::uint64_t>(sites) * scanBytesPerSite;
    if (options.series) perThread += static_cast<std::uint64_t>(options.steps) * 2 * 112;
    const std::uint64_t needed = perThread * lattices;
    if (knowMemory && needed > memory / 2) {
      error = "--size: " + name + " on " + std::to_string(lattices) + " threads needs about " +
              gigabytes(needed) + ", more than half of this machine's " + gigabytes(memory) +
              " (use fewer --threads)";
      return false;
    }
  }
  return true;
}

}  // namespace

int availableCores() { return std::min(usableCores(), maximumThreads); }

ParseOutcome parseScanOptions(int argc, const char* const* argv, ScanOptions& options,
                              std::string& text) {
  std::string density = "0.05:0.95:0.05";
  std::string biasList = "0.9";
  std::string size = "30";
  std::string steps = std::to_string(options.steps);
  std::string runs = std::to_string(options.runs);
  std::string firstSecond = std::to_string(options.firstSecond);
  std::string threads;
  std::string shard = "1/1";
  std::string series;
  std::string svg;

  CLI::App app(description, "nelvar-scan");
  app.set_help_flag("-h,--help", "Show this help");
  app.add_option("--density", density, "Filling densities in [0, 1] (default 0.05:0.95:0.05)")
      ->type_name("LIST");
  app.add_option("--bias", biasList,
                 "Probabilities of a favoured direction in [0, 1] (default 0.9)")
      ->type_name("LIST");
  app.add_option("--size", size, "Torus sizes, N or RxC, comma-separated (default 30)")
      ->type_name("LIST");
  app.add_option("--steps", steps, "Time steps per run (default 100)")->type_name("T");
  app.add_option("--runs", runs, "Runs per point, seconds S to S+K-1 (default 100)")
      ->type_name("K");
  app.add_option("--first-second", firstSecond, "Clock second S of each point's first run")
      ->type_name("S");
  app.add_option("--threads", threads, "Worker threads (default: every core)")->type_name("N");
  app.add_option("--shard", shard, "Do only the K-th of N equal shares of the runs")
      ->type_name("K/N");
  app.add_flag("--quiet", options.quiet, "No progress bar");
  app.add_option("-o", options.table, "Runs table, one line per run (default standard output)")
      ->type_name("FILE.csv");
  app.add_option("--series", series, "Table of every run's steps")->type_name("FILE.csv");
  app.add_option("--svg", svg, "Picture of the scan")->type_name("FILE.svg");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    text = app.help();
    return ParseOutcome::help;
  } catch (const CLI::ExtrasError& error) {
    // CLI11 says "The following argument(s) were not expected: ARGS".
    const std::string what = error.what();
    const std::size_t colon = what.find(": ");
    text = "unknown option or argument (see --help): " +
           (colon == std::string::npos ? what : what.substr(colon + 2));
    return ParseOutcome::refused;
  } catch (const CLI::ParseError& error) {
    text = std::string(error.what()) + " (see --help)";
    return ParseOutcome::refused;
  }
  if (app.count("--series") != 0) options.series = series;
  if (app.count("--svg") != 0) options.svg = svg;

  std::string error;
  const auto refuse = [&text](const std::string& message) {
    text = message;
    return ParseOutcome::refused;
  };
  const std::optional<std::vector<double>> densities = parseProbabilityList(density, error);
  if (!densities) return refuse("--density: " + error);
  const std::optional<std::vector<double>> biases = parseProbabilityList(biasList, error);
  if (!biases) return refuse("--bias: " + error);
  const std::optional<std::vector<TorusSize>> sizes = parseSizeList(size, error);
  if (!sizes) return refuse("--size: " + error);
  options.densities = *densities;
  options.biases = *biases;
  options.sizes = *sizes;

  const std::optional<std::int64_t> stepValue = parseWhole(steps, 1, 2147483647);
  if (!stepValue) return refuse("--steps: " + inQuotes(steps) + " is not a whole number from 1");
  options.steps = static_cast<int>(*stepValue);
  const std::optional<std::int64_t> runCount = parseWhole(runs, 1, maximumRuns);
  if (!runCount) return refuse("--runs: " + inQuotes(runs) + " is not a whole number from 1");
  options.runs = *runCount;
  // Far enough from the limits of 64 bits that first + runs cannot overflow.
  constexpr std::int64_t secondLimit = std::int64_t{1} << 61;
  const std::optional<std::int64_t> second = parseWhole(firstSecond, -secondLimit, secondLimit);
  if (!second)
    return refuse("--first-second: " + inQuotes(firstSecond) + " is not a whole number of seconds");
  options.firstSecond = *second;

  if (threads.empty()) {
    options.threads = std::min(availableCores(), maximumThreads);
  } else {
    const std::optional<std::int64_t> threadCount = parseWhole(threads, 1, maximumThreads);
    if (!threadCount) {
      return refuse("--threads: " + inQuotes(threads) + " is not a whole number from 1 to " +
                    std::to_string(maximumThreads));
    }
    options.threads = static_cast<int>(*threadCount);
  }

  const std::size_t slash = shard.find('/');
  const std::optional<std::int64_t> k = slash == std::string::npos
                                            ? std::nullopt
                                            : parseWhole(shard.substr(0, slash), 1, maximumRuns);
  const std::optional<std::int64_t> n = slash == std::string::npos
                                            ? std::nullopt
                                            : parseWhole(shard.substr(slash + 1), 1, maximumRuns);
  if (!k || !n || *k > *n) {
    return refuse("--shard: " + inQuotes(shard) + " is not K/N with K from 1 to N");
  }
  options.shard = *k;
  options.shardCount = *n;

  if (!checkScale(options, error) || !checkOutputs(options, error)) return refuse(error);
  return ParseOutcome::run;
}
