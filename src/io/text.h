#pragma once

#include <cstddef>
#include <string_view>

// Length of the well-formed UTF-8 sequence that starts at `text[at]` (1 for
// ASCII), or 0 when none does: a stray continuation byte, an overlong form,
// a surrogate, a code point past U+10FFFF or a sequence cut short.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);
