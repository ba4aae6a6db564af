#pragma once

#include <cstdint>
#include <string>

#include <pybind11/pybind11.h>

// The arguments Python callers pass, converted strictly: TypeError for the
// wrong kind of value, ValueError for a value out of range, each message
// starting with the keyword's name.

// A whole number (int, or anything with __index__, such as numpy.int64; not
// bool or float) from `low` to `high`; `range` says which, for the message
// ("a whole number from 1").
std::int64_t wholeNumber(pybind11::handle value, const char* name, std::int64_t low,
                         std::int64_t high, const char* range);

// A whole number's decimal text, whatever its size, for the scan's own
// parser to check.
std::string wholeNumberText(pybind11::handle value, const char* name);

// Any whole number, reduced to its low 32 bits as nelvar reduces the clock
// second to its seed.
std::uint32_t lowWord(pybind11::handle value, const char* name);

// The text of a list option of nelvar-scan, as the command line would give
// it: a str as it is, a number (a float as its repr, which reads back as the
// same double), or an iterable of those, comma-separated.
std::string probabilityListText(pybind11::handle value, const char* name);
// The same for sizes: an int N, a (rows, cols) pair, "N" or "RxC", or with
// `many` a list of those. A tuple of two whole numbers is one size; anything
// else raises ValueError naming it.
std::string sizeText(pybind11::handle value, const char* name, bool many);
// A whole number, a str, or an iterable of whole numbers, comma-separated.
std::string wholeListText(pybind11::handle value, const char* name);
// A name: a str.
std::string nameText(pybind11::handle value, const char* name);
// A str as it is, or an iterable of names, comma-separated.
std::string nameListText(pybind11::handle value, const char* name);
// A str as it is, or a (K, N) pair as "K/N".
std::string shareText(pybind11::handle value, const char* name);

// The message of ValueError, with the keyword in front.
[[noreturn]] void refuseValue(const char* name, const std::string& message);
