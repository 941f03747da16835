#pragma once
#include <cstdio>

namespace kavri {

// Shown while the bytes of one file are coded: at every positive multiple of 16384 the index is
// printed in a 10-digit field followed by backspaces, so the next figure overwrites it.
inline void showProgress(int index) {
  if (index > 0 && (index & 16383) == 0) {
    std::printf("%10d \b\b\b\b\b\b\b\b\b\b\b", index);
    std::fflush(stdout);
  }
}

}  // namespace kavri
