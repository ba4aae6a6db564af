#include "app/report_run.h"

// Arguments are ignored: the run has no settings of its own.
int main() { return runReport(); }
