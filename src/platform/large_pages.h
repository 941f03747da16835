#pragma once
#include <cstddef>

namespace kavri {

// Large tables are read at random, one cache line here and one there: with ordinary pages nearly
// every read also misses the address translation cache. Tables of at least kLargePage bytes
// start on a kLargePage boundary and are offered to the system for large pages where it has
// them; elsewhere this is a no-op. Memory is still committed only when first touched.
constexpr size_t kLargePage = size_t(1) << 21;

// Offers the whole large pages within [start, start + bytes) to be backed by large pages;
// start must be kLargePage aligned.
void adviseLargePages(void* start, size_t bytes);

}  // namespace kavri
