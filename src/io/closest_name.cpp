#include "io/closest_name.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// Edits (insertions, deletions, changes, swaps of neighbours) that turn `a`
// into `b`: small for a typing slip.
std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// "--Densty=0.5" -> "densty": what the user meant to name.
std::string bareName(const std::string& option) {
  std::string name = option.substr(option.find_first_not_of('-') == std::string::npos
                                       ? option.size()
                                       : option.find_first_not_of('-'));
  name = name.substr(0, name.find('='));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

std::string closestName(const std::string& given, const std::vector<std::string>& names) {
  const std::string bare = bareName(given);
  std::string best;
  // A slip in a short name would suggest an unrelated one.
  std::size_t bestDistance = std::min<std::size_t>(2, bare.size() / 3);
  for (const std::string& candidate : names) {
    const std::string name = bareName(candidate);
    const bool prefix = bare.size() >= 3 && name.rfind(bare, 0) == 0;
    const std::size_t distance = prefix ? 1 : editDistance(bare, name);
    if (distance <= bestDistance && (best.empty() || distance < bestDistance)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}
