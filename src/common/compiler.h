#pragma once
// Compiler builtins and processor checks, so the rest of the code names none of them directly.

// KAVRI_X86 is 1 when building for an x86 processor, where the SSE2, AVX2 and AVX-512 kernels exist.
#if defined(__x86_64__) || defined(__i386__)
#define KAVRI_X86 1
#include <cpuid.h>

#include <cstdint>
#else
#define KAVRI_X86 0
#include <thread>  // spinPause yields instead
#endif

// Compiles one function for the named instruction set ("sse2", "avx2", "avx512f,avx512bw")
// whatever the build's baseline; such a function may be called only where the processor has that set.
#define KAVRI_TARGET(isa) __attribute__((target(isa)))

// Unrolls the loop after it, of at most four trips, completely: a fused kernel's loop over its
// weight sets, whose accumulators stay in registers only then.
#define KAVRI_UNROLL_SETS _Pragma("GCC unroll 4")

// Inlines a function into every caller whatever the compiler's size estimate: for a small step
// called once per map and bit, whose call would cost more than its body.
#define KAVRI_ALWAYS_INLINE __attribute__((always_inline)) inline

// Keeps a seldom taken path out of line, so that the registers it needs do not cost its caller's
// common path a prologue.
#define KAVRI_COLD __attribute__((noinline, cold))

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

// AVX512F and AVX512BW (and AVX2, which code built for them may use), checked in CPUID and XCR0
// directly: a processor may have them under an operating system that does not save the mask and
// 512-bit registers across a context switch.
inline bool processorHasAvx512bw() {
  uint32_t a, b, c, d;
  constexpr uint32_t osxsave = 1u << 27, f = 1u << 16, bw = 1u << 30;
  if (!processorHasAvx2() || !__get_cpuid(1, &a, &b, &c, &d) || !(c & osxsave)) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || (b & (f | bw)) != (f | bw)) return false;
  // OSXSAVE set means XGETBV may run. XCR0 bits: 1 SSE, 2 AVX, 5 opmask, 6 upper halves of
  // ZMM0-15, 7 ZMM16-31.
  uint32_t low, high;  // high holds XCR0 bits 32-63, none of which matter here
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr uint32_t zmmState = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7);
  return (low & zmmState) == zmmState;
}

// PREFETCHW, which some early x86-64 processors lack (CPUID 0x80000001, ECX bit 8).
inline bool processorHasPrefetchForWriting() {
  uint32_t a, b, c, d;
  return __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & (1u << 8));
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

// Asks the processor for the cache line at address, to be written: where another core read it
// last, the stores then find it theirs instead of each waiting for it. Where the processor has
// no such prefetch (writable false, see processorHasPrefetchForWriting), an ordinary one.
inline void prefetchLineForWriting(const void* address, bool writable) {
#if KAVRI_X86
  if (writable)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
  else
    prefetchLine(address);
#else
  (void)writable;
  __builtin_prefetch(address, 1);
#endif
}

// Tells the processor the caller is spinning on a value another thread will change.
inline void spinPause() {
#if KAVRI_X86
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace kavri
