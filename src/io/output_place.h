#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "io/native.h"

// Where an output name leads, found once so that opening it and telling two
// outputs apart agree: every link followed to a directory, known by its
// identity, and a final name in it.
struct OutputPlace {
  enum class Kind {
    descriptor,  // one this process holds: "-", /dev/stdout, /dev/fd/N
    inPlace,     // an existing device, FIFO or socket, written as it is
    file,        // a regular file, new or replaced
  };
  Kind kind = Kind::file;
  int descriptor = -1;
  // The name that is opened or replaced, links resolved (inPlace, file).
  std::string path;
  // Of `path` when it exists, otherwise of its directory (then `name` tells
  // the file to be).
  native::FileIdentity identity;
  std::string name;
  bool exists = false;
  std::filesystem::perms permissions = std::filesystem::perms::none;
  // Why the name leads nowhere that can be written, as strerror says it
  // (a missing directory, a loop of links, a directory); empty if it does.
  std::string error;
};

OutputPlace placeOf(const std::string& name);

// Whether two output names reach one file or one stream, existing or to be
// created, whatever their spelling: as two outputs would be renamed onto it
// (or mixed into it) and one of them lost. Devices (/dev/null, a terminal)
// named twice do not count; one descriptor named twice ("-" and
// /dev/stdout) does.
bool nameTheSameOutput(const std::string& a, const std::string& b);

// Which of `endings` (".svg") the output `name` ends in, in any case: the
// name as given or, for a link, the file it leads to; -1 when none.
int endingOf(const std::string& name, const std::vector<std::string>& endings);
// Whether the output `name` is a file that is created or replaced: the
// outputs whose name tells their format. "-", devices, FIFOs and
// descriptors take whatever is written to them.
bool writesAFile(const std::string& name);
// The one line that refuses a file's ending that no writer knows, as
// "-o run.png: unknown ending (known: .svg, .html)".
std::string unknownEnding(const std::string& option, const std::string& name,
                          const std::vector<std::string>& endings);
