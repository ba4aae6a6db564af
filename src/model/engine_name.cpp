/*
 * Turns the plane engine chosen for this process into a readable name.
 */
#include "model/engine_name.h"

#include "model/bit_planes.h"

const char* chosenEngineName() {
  switch (chosenPlaneEngine()) {
    case PlaneEngine::fast:
      return "fast (AVX2, BMI2)";
    case PlaneEngine::portable:
      break;
  }
  return "portable";
}
