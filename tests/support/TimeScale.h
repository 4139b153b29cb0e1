// How long the tests wait at most: a limit given for this machine, times
// QUORIX_TIME_SCALE from the environment (read once; 1 when unset), which
// the emulated 32-bit lane sets. The tests wait on states, so only the
// limits stretch, never a delay.
#pragma once

#include <windows.h>

DWORD TimeScale();
DWORD ScaledLimit(DWORD ms);  // INFINITE stays INFINITE
