// writeAnimation() in a build without giflib: nelvar-view refuses a GIF
// before it gets here, so this only keeps the library whole.
#include "view/animation.h"

bool writeAnimation(const Run& /*run*/, OutputFile& /*out*/, std::string& error) {
  error = "this build has no GIF support (made without giflib)";
  return false;
}

bool writeRunAnimation(const RecordedRun& /*run*/, OutputFile& /*out*/, std::string& error) {
  error = "this build has no GIF support (made without giflib)";
  return false;
}
