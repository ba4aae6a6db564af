// The kernel for the targets every program has from Highway's headers alone,
// with no library: the static target, and on x86-64 AVX2 beside it, which
// nelvar takes where the processor has it (told by cpuid, no library either).
// The choice of an engine, which the tools (plane_engines.cpp) take too.

#include "model/bit_planes.h"

#include <initializer_list>
#include <vector>

#if NELVAR_AVX2_FROM_HEADERS
// Only AVX2 beside the static target here; the tools compile the others.
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4 | HWY_AVX3 | HWY_AVX3_DL)
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "model/plane_kernel-inl.h"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#endif
#include <hwy/highway.h>
#include "model/plane_kernel-inl.h"

#if HWY_ARCH_X86 && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

PlaneEngine baselinePlaneEngine() { return &nelvar_kernel::HWY_NAMESPACE::kernel; }

#if NELVAR_AVX2_FROM_HEADERS
PlaneEngine avx2PlaneEngine() { return &nelvar_kernel::N_AVX2::kernel; }
#else
PlaneEngine avx2PlaneEngine() { return nullptr; }
#endif

#if HWY_ARCH_X86 && (defined(__GNUC__) || defined(__clang__))
namespace {

// The four registers of one cpuid leaf, zero where the leaf is not there.
struct CpuidLeaf {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;

  static CpuidLeaf of(unsigned leaf, unsigned subleaf = 0) {
    CpuidLeaf words;
    if (__get_cpuid_count(leaf, subleaf, &words.eax, &words.ebx, &words.ecx, &words.edx) == 0)
      words = CpuidLeaf();
    return words;
  }
};

bool allBits(unsigned word, std::initializer_list<int> bits) {
  for (const int bit : bits) {
    if (((word >> bit) & 1u) == 0) return false;
  }
  return true;
}

}  // namespace

// What Highway's AVX2 target compiles for (SSSE3 to SSE4.2, PCLMUL, AES,
// AVX, AVX2, BMI, BMI2, FMA, F16C), and the system saving the YMM registers.
bool processorRunsAvx2() {
  // SSE3, PCLMUL, SSSE3, FMA, SSE4.1, SSE4.2, POPCNT, AES, OSXSAVE, AVX, F16C
  if (!allBits(CpuidLeaf::of(1).ecx, {0, 1, 9, 12, 19, 20, 23, 25, 27, 28, 29})) return false;
  unsigned xcr0 = 0;
  unsigned xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 6u) != 6u) return false;              // the XMM and YMM state
  return allBits(CpuidLeaf::of(7).ebx, {3, 5, 8});  // BMI, AVX2, BMI2
}

bool pdepIsSlow() {
  const CpuidLeaf vendor = CpuidLeaf::of(0);
  const bool amd = vendor.ebx == 0x68747541u && vendor.edx == 0x69746e65u &&
                   vendor.ecx == 0x444d4163u;  // AuthenticAMD
  if (!amd) return false;
  const unsigned eax = CpuidLeaf::of(1).eax;
  const unsigned baseFamily = (eax >> 8) & 0xFu;
  const unsigned family = baseFamily == 0xFu ? baseFamily + ((eax >> 20) & 0xFFu) : baseFamily;
  return family < 25;
}
#else
bool processorRunsAvx2() { return false; }
bool pdepIsSlow() { return false; }
#endif

namespace {

bool usesPdep(PlaneEngine engine) {
#if HWY_ARCH_X86
  return engine->target <= HWY_AVX2;
#else
  static_cast<void>(engine);
  return false;
#endif
}

bool runsFromHeaders(PlaneEngine engine) {
  return engine == baselinePlaneEngine() || (engine == avx2PlaneEngine() && processorRunsAvx2());
}

}  // namespace

PlaneEngine firstPlaneEngineWorthRunning(const std::vector<PlaneEngine>& bestFirst,
                                         bool (*runs)(PlaneEngine)) {
  const bool slowPdep = pdepIsSlow();
  for (const PlaneEngine engine : bestFirst) {
    if (engine != nullptr && runs(engine) && !(slowPdep && usesPdep(engine))) return engine;
  }
  return baselinePlaneEngine();
}

PlaneEngine headerOnlyPlaneEngine() {
  static const PlaneEngine chosen =
      firstPlaneEngineWorthRunning({avx2PlaneEngine(), baselinePlaneEngine()}, runsFromHeaders);
  return chosen;
}
