#include "common/compiler.h"

#include <gtest/gtest.h>

namespace kavri {
namespace {

#if KAVRI_X86
// The compiler runtime reads the same CPUID and XCR0 bits its own way, so the two agree unless a
// bit number is wrong.
TEST(ProcessorChecks, Avx512bwAgreesWithTheCompilerRuntime) {
  __builtin_cpu_init();
  bool runtime = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  EXPECT_EQ(processorHasAvx512bw(), runtime);
}
#endif

}  // namespace
}  // namespace kavri
