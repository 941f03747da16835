#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace kavri {

// The byte-level reading rules of dictionary files, shared by discovery and loading.

// Reads a token: bytes up to the first one of 0x20 or less. The ending byte is consumed, and
// after a CR the next byte too (the LF of CR LF), unseen. Returns false when the token was ended
// by the end of the file (the caller drops it).
bool readDictionaryToken(FILE* file, std::string& token);

// Skips a line: bytes up to the first one below 0x20 (a space does not end it), with the same
// CR rule.
void skipDictionaryLine(FILE* file);

// Reads the word count of line 1 as a formatted decimal read does: white space, an optional
// sign, digits (saturating). No digits give 0. The rest of the line is left for the caller.
int64_t readDictionaryWordCount(FILE* file);

}  // namespace kavri
