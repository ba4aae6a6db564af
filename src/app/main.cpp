#include <csignal>

#include "app/report_run.h"

// Arguments are ignored: the run has no settings of its own. Past a
// file-size limit (ulimit -f, as Slurm passes it on) the report's write
// fails and is reported, as the tools' do (io/stop_signals.h), rather than
// the process ending unheard; nelvar links nothing of io.
int main() {
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  return runReport();
}
