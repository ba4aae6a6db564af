#pragma once

// <windows.h> without its min and max macros or the rarely used APIs, for
// the io layer's Windows calls only.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
