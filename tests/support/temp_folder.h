#pragma once

#include <string>
#include <vector>

// A fresh folder under /tmp for one test's files, removed with everything in
// it when the test is done. Its path is empty when no folder could be made,
// so the test fails on its first file rather than writing elsewhere.
class TempFolder {
 public:
  // `purpose` goes into the name, so that a folder left by a crash says whose it is.
  explicit TempFolder(const std::string& purpose = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};
