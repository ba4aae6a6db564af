/*
 * Readies the process's standard descriptors and file-size signal handling.
 */
#include "io/tool_start.h"

#include "io/native.h"
#include "io/stop_signals.h"

void startTool() {
  native::holdClosedStandardDescriptors();
  ignoreFileSizeSignal();
}
