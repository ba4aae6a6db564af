#pragma once

#include <cstddef>
#include <string>
#include <system_error>

// The system calls through which the io layer reads, writes and puts files in
// place, one table of plain functions: io/native.cpp calls each through it,
// and a test swaps an entry for one that fails, to see a failure the shell
// cannot provoke on demand (a rename that fails halfway through a commit, an
// fsync that reports a lost write). Every entry behaves as the call it is
// named after: -1 (or an error code) with errno set.
struct SystemCalls {
  int (*openForReading)(const std::string& path) = nullptr;
  int (*openForWriting)(const std::string& path) = nullptr;
  int (*createNew)(const std::string& path) = nullptr;
  int (*close)(int fd) = nullptr;
  long long (*readSome)(int fd, char* data, std::size_t size) = nullptr;
  long long (*writeSome)(int fd, const char* data, std::size_t size) = nullptr;
  int (*syncToDisk)(int fd) = nullptr;
  // Puts `from` in the place of `to`, replacing it.
  std::error_code (*rename)(const std::string& from, const std::string& to) = nullptr;
  // Swaps the two names' files in one step; function_not_supported where the
  // system or the file system cannot.
  std::error_code (*exchange)(const std::string& a, const std::string& b) = nullptr;
};

// The table in use; the real calls unless a test replaced some.
SystemCalls& systemCalls();
// The real calls, for a test to restore or to call through.
const SystemCalls& realSystemCalls();
