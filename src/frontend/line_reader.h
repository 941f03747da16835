#pragma once
#include <cstdio>

namespace kavri {

// Longest line readLine returns; longer lines come back in pieces of this size.
constexpr int maxLineLength = 511;

// Reads one line into a static 512-byte buffer: LF or CR LF ends it; any other CR is kept.
// Returns null at end of input or at a byte 0x1A (the partial line is discarded), so a last line
// without LF is not returned. The result stays valid until the next call.
const char* readLine(FILE* in);

}  // namespace kavri
