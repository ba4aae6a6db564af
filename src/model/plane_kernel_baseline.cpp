// The kernel for the static target alone, from Highway's headers: no
// library, no processor check, the same in every program.

#include "model/bit_planes.h"
#include "model/plane_kernel-inl.h"

PlaneEngine baselinePlaneEngine() { return &nelvar_kernel::HWY_NAMESPACE::kernel; }
