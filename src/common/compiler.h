#pragma once

namespace kavri {

// Asks the processor to bring the cache line holding address into every cache level; changes
// nothing else. An asm statement, because the compiler may drop __builtin_prefetch of an address
// it considers dead, and the per-bit prefetches must reach the binary.
inline void prefetchLine(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address);
#endif
}

}  // namespace kavri
