// Bit counts and masks of 64-bit words, for every part of the bit-plane
// step, compiled per target as the kernel is (plane_kernel-inl.h).

// Highway's per-target include guard: toggled for each target's pass.
#if defined(NELVAR_MODEL_PLANE_BITS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef NELVAR_MODEL_PLANE_BITS_INL_H_
#undef NELVAR_MODEL_PLANE_BITS_INL_H_
#else
#define NELVAR_MODEL_PLANE_BITS_INL_H_
#endif

// Definitions in this header are meant: each source that includes it gets
// its own copy per target, inside that target's namespace.
// NOLINTBEGIN(misc-definitions-in-headers)

#include <cstdint>
#include <cstring>

#include <hwy/highway.h>
#include "model/word_bits.h"

HWY_BEFORE_NAMESPACE();
namespace nelvar_kernel {
namespace HWY_NAMESPACE {
// Unnamed, as the kernel's own: each program's copies stay its own.
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The number of set bits: the instruction where the target has one (this
// file is compiled once per target, so the build's own flags do not say).
HWY_INLINE int bitCount(std::uint64_t x) {
#if (HWY_ARCH_X86 && HWY_TARGET <= HWY_SSE4) || HWY_ARCH_ARM || HWY_ARCH_WASM
  return __builtin_popcountll(x);
#else
  return bitParallelCount(x);
#endif
}

HWY_INLINE int lowestBit(std::uint64_t x) { return __builtin_ctzll(x); }

HWY_INLINE std::uint64_t shiftedRight(std::uint64_t x, int n) { return n >= 64 ? 0 : x >> n; }

HWY_INLINE std::uint64_t lowBits(int n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// A lane mask as bits from bit 0, one per lane.
template <class D, class M>
HWY_INLINE std::uint64_t maskBits(D d, M mask) {
  std::uint8_t bytes[8] = {};
  hn::StoreMaskBits(d, mask, bytes);
  std::uint64_t bits = 0;
  std::memcpy(&bits, bytes, sizeof bits);  // every Highway target is little-endian
  return bits & lowBits(static_cast<int>(hn::Lanes(d)));
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace nelvar_kernel
HWY_AFTER_NAMESPACE();
// NOLINTEND(misc-definitions-in-headers)

#endif  // the per-target include guard
