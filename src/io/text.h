#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length of the well-formed UTF-8 sequence that starts at `text[at]` (1 for
// ASCII), or 0 when none does: a stray continuation byte, an overlong form,
// a surrogate, a code point past U+10FFFF or a sequence cut short.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// `text` on one line for a message: control characters and bytes that are not
// UTF-8 written as \n, \t or \xNN, everything else as given.
std::string escapedText(std::string_view text);

// `bytes` in whole gigabytes of 2^30 bytes, rounded half up: "12 GB", for
// the memory checks' messages, however large the estimate.
std::string gigabytes(long double bytes);
