#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

#include "filter/filter.h"

namespace kavri {

// Judges the named file by text analysis: FILTER_TEXT, FILTER_BINARY_TEXT, or FILTER_COPY when it
// is neither or cannot be opened.
int textFilterType(const char* name);

// The filter type for a file about to be stored, by its name's extension or text analysis.
int chooseFilterType(const char* name);

// The filter for a type byte; types 0 and 4..255 get the copy filter.
std::unique_ptr<Filter> makeFilter(int type, PayloadCoder& coder);

// The type byte in front of a member's stream is coded as type 0; what follows it is coded as
// the stream of that type. Both set the predictor's filter type accordingly.
void encodeTypeByte(int type, PayloadCoder& coder);
int decodeTypeByte(PayloadCoder& coder);

// Codes the type byte and the encoded stream of one file of n bytes, the filter being the one
// made for type. A filter other than the copy filter is first encoded into a temporary file and
// decoded back; only if that restores the input exactly is the file stored with it, otherwise as
// type 0. *restoredCrc gets the CRC-32 of the n bytes a decoder will restore. Returns false when
// the input ended before n bytes (the file changed while it was stored).
bool compressFile(Filter& filter, int type, FILE* input, int n, PayloadCoder& coder, uint32_t* restoredCrc);

}  // namespace kavri
