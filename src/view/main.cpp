// nelvar-view: turns saved nelvar reports into one SVG picture.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "picture.h"
#include "report_reader.h"

namespace {

constexpr int failure = 2;

constexpr const char* usage =
    "usage: nelvar-view [-o FILE.svg] [REPORT ...]\n"
    "\n"
    "Reads saved nelvar reports (standard input when none is named, or for \"-\")\n"
    "and writes one SVG picture of them to FILE.svg, or to standard output:\n"
    "the first report's initial and final lattice, the net current per step of\n"
    "every report with their mean, the departures in favoured and unfavoured\n"
    "directions and the autocorrelation against the shift.\n"
    "\n"
    "  -o FILE.svg   write the picture to FILE.svg (replaced only when all went well)\n"
    "  -h, --help    show this help\n"
    "\n"
    "Exit status: 0 on success, 2 when an input is not a well-formed nelvar report\n"
    "or a file cannot be read or written.\n";

int fail(const std::string& message) {
  std::cerr << "nelvar-view: " << message << '\n';
  return failure;
}

std::optional<std::string> readAll(const std::string& path, std::string& error) {
  std::ostringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
    if (std::cin.bad()) {
      error = "cannot read standard input";
      return std::nullopt;
    }
    return text.str();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  text << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  return text.str();
}

// Writes beside the target and renames, so a failed run leaves no half-written file.
bool writeAtomically(const std::string& path, const std::string& content, std::string& error) {
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp creates the file private; a picture gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const int writeErrno = errno;
  const bool closed = close(fd) == 0;
  if (written != content.size() || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " +
            std::strerror(written != content.size() ? writeErrno : errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> output;
  std::vector<std::string> inputs;
  bool onlyFiles = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      inputs.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << usage;
      return std::cout.flush() ? 0 : failure;
    } else if (arg == "-o") {
      if (k + 1 >= argc) return fail("-o needs a file name\n" + std::string(usage));
      output = argv[++k];
    } else {
      return fail("unknown option " + arg + "\n" + usage);
    }
  }
  if (inputs.empty()) inputs.push_back("-");

  std::vector<Report> reports;
  for (const std::string& path : inputs) {
    std::string error;
    const std::optional<std::string> text = readAll(path, error);
    if (!text) return fail(error);
    std::optional<Report> report = readReport(path == "-" ? "standard input" : path, *text, error);
    if (!report) return fail(error);
    reports.push_back(std::move(*report));
  }

  const std::string picture = renderPicture(reports);
  if (output) {
    std::string error;
    return writeAtomically(*output, picture, error) ? 0 : fail(error);
  }
  std::cout << picture;
  std::cout.flush();
  return std::cout ? 0 : fail("cannot write the picture to standard output");
}
