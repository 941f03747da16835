#pragma once
#include <cstdio>

namespace kavri {

// getc and putc without taking the stream's lock, for loops that move a stream's bytes one at a
// time where no other thread uses that stream meanwhile: the lock costs more than the byte. The
// locking calls on Windows, which has not these POSIX names.
inline int getcUnlocked(FILE* file) {
#if defined(_WIN32)
  return std::getc(file);
#else
  return getc_unlocked(file);
#endif
}

inline int putcUnlocked(int c, FILE* file) {
#if defined(_WIN32)
  return std::putc(c, file);
#else
  return putc_unlocked(c, file);
#endif
}

}  // namespace kavri
