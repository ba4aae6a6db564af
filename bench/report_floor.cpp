// What a run costs without the model: the report's 166 lines, of the same
// lengths, written with the same flushes, then the same two waits for input.
#include <iostream>
#include <string>

int main() {
  const std::string row(30, 'A');
  std::string autoc = " autoc ";
  for (int d = 0; d < 30; ++d) autoc += " -12";
  const std::string step = "  A_N 46 A_E 33 A_S 2 A_O 0 B_N 8 B_E 4 B_S 37 B_O 36 TOT 138";
  for (const char* header : {"Stato Iniziale ", "Stato Finale "}) {
    std::cout << header << std::endl;
    for (int i = 0; i < 30; ++i) {
      for (const char c : row) std::cout << c;
      std::cout << std::endl;
    }
    std::cout << std::endl << autoc << std::endl;
    if (header[6] == 'I') {
      for (int t = 0; t < 100; ++t) std::cout << t << step << std::endl;
    }
  }
  std::cin.get();
  std::cout << "Premi un tasto per finire " << std::flush;
  std::cin.get();
}
