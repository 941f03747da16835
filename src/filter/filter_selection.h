#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

#include "filter/filter.h"

namespace kavri {

// Judges the named file by text analysis: FILTER_TEXT, FILTER_BINARY_TEXT, or FILTER_COPY when it
// is neither or cannot be opened.
int textFilterType(const char* name);

// With a name (a file about to be stored): chooses the filter by extension or text analysis and
// sets currentFilterType. With null (extracting): builds the filter for currentFilterType.
std::unique_ptr<Filter> makeFilter(const char* name, PayloadCoder& coder);

// Codes the type byte and the encoded stream of one file of n bytes. A filter other than the copy
// filter is first encoded into a temporary file and decoded back; only if that restores the input
// exactly is the file stored with it, otherwise as type 0. *restoredCrc gets the CRC-32 of the n
// bytes a decoder will restore. Returns false when the input ended before n bytes (the file
// changed while it was stored).
bool compressFile(Filter& filter, FILE* input, int n, PayloadCoder& coder, uint32_t* restoredCrc);

}  // namespace kavri
