/*
 * Makes a uniquely named folder and removes it with its contents on destruction; an empty path
 * marks a failed creation and makes the destructor do nothing.
 */
#include "support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <stdlib.h>

TempFolder::TempFolder(const std::string& purpose) {
  std::string pattern = "/tmp/nelvar-" + purpose + "-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name only after success.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::vector<std::string> TempFolder::names() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
