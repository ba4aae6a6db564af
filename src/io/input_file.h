#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads the whole of `path` ("-" is standard input), refusing anything longer
// than `maxBytes` as soon as it gets there, so a huge or endless input costs
// no more than the bound. On failure, `error` is one line such as
// "cannot read NAME: Is a directory".
std::optional<std::string> readBounded(const std::string& path, std::size_t maxBytes,
                                       std::string& error);

// How a path is shown in messages and pictures: "standard input" for "-",
// otherwise the name on one line, control characters and bytes that are not
// UTF-8 written as \n, \t or \xNN, everything else as given.
std::string displayName(std::string_view path);

// Whether `output` is the same regular file as one of `inputs` ("-" being
// standard input), by the file's identity (device and inode; on Windows
// volume and file index), so that links and other spellings of the path
// count too. Devices and FIFOs never count: writing one does
// not destroy what was read from it.
bool isOneOfTheInputs(const std::string& output, const std::vector<std::string>& inputs);

// Whether standard input is a terminal, where waiting for a report would
// look like a hang.
bool standardInputIsTerminal();
