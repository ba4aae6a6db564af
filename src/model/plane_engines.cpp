// The kernel compiled for every target Highway has on this platform, and
// the choice among them: the processor's best, or NELVAR_ENGINE's. Where
// Highway's library is not built for the platform (MinGW, WebAssembly), the
// model's own from the headers (the baseline, and AVX2 on x86-64); with
// NELVAR_ENGINE_BASELINE_ONLY, the baseline alone.

#include "model/plane_engines.h"

#include <algorithm>
#include <cstdlib>

#if NELVAR_HWY_DISPATCH
#if NELVAR_AVX2_FROM_HEADERS
// The model has AVX2 already, from the headers, as nelvar runs it.
#define HWY_DISABLED_TARGETS HWY_AVX2
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "model/plane_kernel-inl.h"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include "model/plane_kernel-inl.h"
#else
#include <hwy/highway.h>
#endif

#if NELVAR_HWY_DISPATCH
namespace nelvar_kernel {
namespace {

// Highway's list, best first, with an empty entry for each target it did
// not compile; the fallback last.
const PlaneKernel* const compiled[] = {HWY_CHOOSE_TARGET_LIST(kernel), HWY_CHOOSE_FALLBACK(kernel)};

}  // namespace
}  // namespace nelvar_kernel
#endif

std::vector<PlaneEngine> compiledPlaneEngines() {
  // The model's own, from the headers, as nelvar runs them.
  std::vector<PlaneEngine> engines = {baselinePlaneEngine()};
  if (avx2PlaneEngine() != nullptr) engines.push_back(avx2PlaneEngine());
#if NELVAR_HWY_DISPATCH
  for (const PlaneKernel* kernel : nelvar_kernel::compiled) {
    if (kernel == nullptr) continue;
    bool seen = false;
    for (const PlaneEngine engine : engines) seen = seen || engine->target == kernel->target;
    if (!seen) engines.push_back(kernel);
  }
#endif
  // Highway's targets are bits, the better the lower.
  std::sort(engines.begin(), engines.end(),
            [](PlaneEngine a, PlaneEngine b) { return a->target < b->target; });
  return engines;
}

bool planeEngineRunsHere(PlaneEngine engine) {
  if (engine == baselinePlaneEngine()) return true;
  if (engine == avx2PlaneEngine()) return processorRunsAvx2();
#if NELVAR_HWY_DISPATCH
  return (hwy::SupportedTargets() & engine->target) != 0;
#else
  return false;
#endif
}

PlaneEngine bestPlaneEngine() {
  static const PlaneEngine best =
      firstPlaneEngineWorthRunning(compiledPlaneEngines(), planeEngineRunsHere);
  return best;
}

namespace {

// A name from the environment as one line shows it: quoted, bytes other
// than printable ASCII (a newline, an escape sequence) as \xNN, and cut
// short after 32 of them.
std::string quotedName(const std::string& name) {
  constexpr std::size_t shown = 32;
  static const char digits[] = "0123456789abcdef";
  std::string text = "'";
  for (std::size_t k = 0; k < name.size() && k < shown; ++k) {
    const auto byte = static_cast<unsigned char>(name[k]);
    if (byte >= 0x20 && byte < 0x7f) {
      text += name[k];
    } else {
      text += "\\x";
      text += digits[byte >> 4];
      text += digits[byte & 15];
    }
  }
  return text + (name.size() > shown ? "'..." : "'");
}

}  // namespace

PlaneEngine planeEngineNamed(const std::string& name, std::string& error) {
  if (name == "baseline") return baselinePlaneEngine();
  std::string names;
  for (const PlaneEngine engine : compiledPlaneEngines()) {
    if (name == engine->name) {
      if (planeEngineRunsHere(engine)) return engine;
      error = "this processor cannot run the engine " + quotedName(name);
      return nullptr;
    }
    names += std::string(names.empty() ? "" : ", ") + engine->name;
  }
  error = "no engine " + quotedName(name) + " in this build (it has " + names + " and baseline)";
  return nullptr;
}

PlaneEngine planeEngineOfEnvironment(std::string& error) {
  const char* name = std::getenv("NELVAR_ENGINE");
  if (name == nullptr || name[0] == '\0') return bestPlaneEngine();
  const PlaneEngine engine = planeEngineNamed(name, error);
  if (engine == nullptr) error = "NELVAR_ENGINE: " + error;
  return engine;
}

std::string chosenPlaneEngineName() {
  std::string error;
  const PlaneEngine engine = planeEngineOfEnvironment(error);
  return engine != nullptr ? planeEngineName(engine) : "none";
}

bool usePlaneEngineOfEnvironment(std::string& error) {
  const PlaneEngine engine = planeEngineOfEnvironment(error);
  if (engine == nullptr) return false;
  setDefaultPlaneEngine(engine);
  return true;
}

std::string planeEngineList() {
  std::string error;
  const PlaneEngine chosen = planeEngineOfEnvironment(error);
  std::string text = "engine    this processor\n";
  for (const PlaneEngine engine : compiledPlaneEngines()) {
    std::string line = engine->name;
    line.resize(10, ' ');
    line += planeEngineRunsHere(engine) ? "runs it" : "cannot run it";
    if (engine == baselinePlaneEngine()) line += ", baseline";
    if (engine == chosen) line += ", chosen";
    text += line + '\n';
  }
  if (chosen == nullptr) text += "none chosen: " + error + '\n';
  return text + "NELVAR_ENGINE=NAME chooses one (NAME as listed, or baseline); unset, the best\n";
}
