#pragma once
// Compiler builtins and processor checks, so the rest of the code names none of them directly.

// KAVRI_X86 is 1 when building for an x86 processor, where the SSE2 and AVX2 kernels exist.
#if defined(__x86_64__) || defined(__i386__)
#define KAVRI_X86 1
#else
#define KAVRI_X86 0
#endif

// Compiles one function for the named instruction set ("sse2", "avx2") whatever the build's
// baseline; such a function may be called only where the processor has that set.
#define KAVRI_TARGET(isa) __attribute__((target(isa)))

#if KAVRI_X86
namespace kavri {

inline bool processorHasSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}

// The runtime's avx2 flag also requires the operating system to save the 256-bit registers.
inline bool processorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace kavri
#endif

namespace kavri {

// Asks the processor to bring the cache line holding address into every cache level; changes
// nothing else. An asm statement, because the compiler may drop __builtin_prefetch of an address
// it considers dead, and the per-bit prefetches must reach the binary.
inline void prefetchLine(const void* address) {
#if KAVRI_X86
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address);
#endif
}

// Tells the processor the caller is spinning on a value another thread will change.
inline void spinPause() {
#if KAVRI_X86
  __builtin_ia32_pause();
#endif
}

}  // namespace kavri
