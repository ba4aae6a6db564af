// The physical floor of a whole run: the bytes of a real report, written as
// the program writes them, one stream write and one flush per line end, with
// the same two waits around the prompt, and nothing computed or formatted.
#include <cstring>
#include <iostream>

#include "bench/report_floor_text.h"

int main() {
  const char* text = goldenReport;
  const char* const prompt = std::strrchr(text, '\n') + 1;
  while (text != prompt) {
    const char* const lineEnd = std::strchr(text, '\n') + 1;
    std::cout.write(text, lineEnd - text);
    std::cout.flush();
    text = lineEnd;
  }
  std::cin.get();
  std::cout.write(prompt, static_cast<std::streamsize>(std::strlen(prompt)));
  std::cout.flush();
  std::cin.get();
}
