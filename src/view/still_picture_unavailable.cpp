// writeStillPicture() and stillPictureBytes() in a build without libpng: nelvar-view refuses a PNG
// before it gets here, so this only keeps the library whole.
#include "view/still_picture.h"

bool writeStillPicture(const PackedState& /*state*/, int /*rows*/, int /*cols*/, int /*site*/,
                       OutputFile& /*out*/, std::string& error) {
  error = "this build has no PNG support (made without libpng)";
  return false;
}

bool stillPictureBytes(const PackedState& /*state*/, int /*rows*/, int /*cols*/, int /*site*/,
                       std::string& /*png*/, std::string& error) {
  error = "this build has no PNG support (made without libpng)";
  return false;
}
