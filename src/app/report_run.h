#pragma once

// Writes the whole report, from the initial state to the final prompt, and
// waits twice for input. Returns the process exit status.
int runReport();
