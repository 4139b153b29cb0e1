/*
 * Reads a time multiplier once from the environment and stretches wait limits by it.
 */
#include "TimeScale.h"

#include <cstdlib>

DWORD TimeScale() {
  static const DWORD scale = [] {
    const char* value = getenv("QUORIX_TIME_SCALE");
    const long n = value ? strtol(value, nullptr, 10) : 1;
    // An unset, unparsable, zero or negative value gives 1.
    return n > 1 ? static_cast<DWORD>(n) : 1u;
  }();
  return scale;
}

DWORD ScaledLimit(DWORD ms) {
  if (ms == INFINITE) return ms;
  const unsigned long long scaled = static_cast<unsigned long long>(ms) * TimeScale();
  // The product is computed in 64 bits and capped just below INFINITE, so a finite limit never
  // becomes an endless wait.
  return scaled >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(scaled);
}
