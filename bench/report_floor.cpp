// What a run costs without the model: a report of the same 166 lines, with
// the same stream operations (one character per site, every number
// formatted by the stream) and the same flushes, then the same two waits.
#include <iostream>

namespace {

void showState(const char* header) {
  std::cout << header << std::endl;
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j) std::cout << ((i + j) % 3 == 0 ? 'A' : ' ');
    std::cout << std::endl;
  }
  std::cout << std::endl << " autoc ";
  for (int d = 0; d < 30; ++d) std::cout << " " << 450 - 31 * d;
  std::cout << std::endl;
}

}  // namespace

int main() {
  static const char* const labels[9] = {" A_N ", " A_E ", " A_S ", " A_O ", " B_N ",
                                        " B_E ", " B_S ", " B_O ", " TOT "};
  showState("Stato Iniziale ");
  for (int t = 0; t < 100; ++t) {
    std::cout << t << " ";
    for (int k = 0; k < 9; ++k) std::cout << labels[k] << (t * 7 + k * 13) % 50;
    std::cout << std::endl;
  }
  showState("Stato Finale ");
  std::cin.get();
  std::cout << "Premi un tasto per finire " << std::flush;
  std::cin.get();
}
