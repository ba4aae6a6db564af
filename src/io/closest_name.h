#pragma once

#include <string>
#include <vector>

// The one of `names` closest to `given`, each compared without its leading
// dashes and in lower case: one it begins (three letters or more), or one
// within an edit distance of 2 and of a third of its length; empty when none
// is. The tools suggest options by it, the Python module keywords and the
// playground the keys of its address.
std::string closestName(const std::string& given, const std::vector<std::string>& names);
