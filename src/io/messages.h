#pragma once

#include <string>

// The tools' messages on standard error: one line each, named by the program,
// as in "nelvar-scan: cannot write t.csv: No space left on device".

void say(const char* program, const std::string& message);
// "nelvar-view: note: ...": something the program did in the user's stead.
void sayNote(const char* program, const std::string& message);
// Says the message and returns exitRefused, for `return refuse(...)`.
int refuse(const char* program, const std::string& message);
// Says that a stop signal ended the program before its outputs were put in
// place, and returns the signal's exit status (128 + the signal).
int sayInterrupted(const char* program);
