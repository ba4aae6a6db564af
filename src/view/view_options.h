#pragma once

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* viewProgram = "nelvar-view";

struct ViewOptions {
  std::optional<std::string> output;  // -o FILE; standard output when absent
  std::vector<std::string> inputs;    // "-" is standard input
  bool check = false;
};

enum class ViewParse { run, help, refused };

// Fills `options`, or puts the help text or the reason for refusing in `text`.
ViewParse parseViewOptions(int argc, const char* const* argv, ViewOptions& options,
                           std::string& text);
