#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bytes as base64 (RFC 4648, with padding), as a page's script reads them
// back with atob.
std::string base64(const std::vector<std::uint8_t>& bytes);
