#pragma once

#include <new>
#include <string>
#include <system_error>

#include "io/messages.h"

// What each tool does first, before it reads its options, so that no output
// can go astray whatever state the process was started in:
// - a closed standard input, output or error is held by /dev/null opened so
//   that any use of it still fails, as it did closed: a file opened later
//   would otherwise take its number, and what is meant for standard output
//   or error would land in that file;
// - a file-size limit (ulimit -f, passed on by Slurm) makes a write fail
//   with EFBIG, which the outputs report as they do a full disk, instead of
//   killing the process with SIGXFSZ and leaving temporaries behind.
void startTool();

// Runs a tool's work: running out of memory anywhere (std::bad_alloc, from
// a worker thread too, which hands it on) or being refused every thread
// ends it with one line and exit status 2, the outputs' temporaries removed
// as the stack unwinds.
template <typename Work>
int runTool(const char* program, Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return refuse(program, "out of memory, no output written");
  } catch (const std::system_error& error) {
    return refuse(program, std::string(error.what()) + ", no output written");
  }
}
