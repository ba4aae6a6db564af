/*
 * Sends each message to standard error through say(); the ones that end a run also return the exit
 * status, so that text and status are chosen together.
 */
#include "io/messages.h"

#include <iostream>

#include "io/exit_codes.h"
#include "io/stop_signals.h"

void say(const char* program, const std::string& message) {
  std::cerr << program << ": " << message << '\n';
}

void sayNote(const char* program, const std::string& message) { say(program, "note: " + message); }

int refuse(const char* program, const std::string& message) {
  say(program, message);
  return exitRefused;
}

int sayInterrupted(const char* program) {
  say(program, "interrupted, no output written");
  return stopExitStatus();
}
