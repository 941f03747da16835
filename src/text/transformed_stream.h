#pragma once
#include <cstdint>

#include "text/transform_options.h"

namespace kavri {

// The transformed stream of one file: total length (4 bytes, big-endian, these included), two
// header bytes, the active pair and the short and main dictionary names when a dictionary is
// used, the body, the line-end side stream and its length (4 bytes, big-endian).

// The longest transformed stream kept for a file of n bytes. Far above what the transform writes
// (a few bytes per character at worst), it bounds what extraction pulls for a damaged length; a
// longer stream would be stored untransformed instead.
inline int64_t maxTextStreamLength(int64_t n) { return 16 * n + 65536; }

// The options a stream header records: header byte 1 holds the mode in bits 0-1 and five options,
// header byte 2 capital conversion. The rest come from the mode's defaults.
struct HeaderBit {
  int byte;  // 1 or 2
  int bit;
  TransformOptions option;
};
inline constexpr HeaderBit HEADER_BITS[] = {
    {1, 0x40, OPTION_USE_DICTIONARY}, {1, 0x20, OPTION_EOL_CODING}, {1, 0x10, OPTION_WORD_SURROROUNDING_MODELING},
    {1, 0x08, OPTION_PURE_TEXT},      {1, 0x04, OPTION_LINE_START_SPACE}, {2, 0x20, OPTION_CAPITAL_CONVERSION},
};

inline int headerByte(int which, TransformOptions options, int mode) {
  int byte = which == 1 ? (mode & 3) : 0;
  for (const HeaderBit& h : HEADER_BITS)
    if (h.byte == which && (options & h.option) != 0) byte |= h.bit;
  return byte;
}

// Mode-3 defaults with every recorded option set or cleared as the header says.
inline TransformOptions optionsFromHeader(int header1, int header2) {
  TransformOptions options = MODE3_TRANSFORM_OPTIONS;
  for (const HeaderBit& h : HEADER_BITS) {
    if (((h.byte == 1 ? header1 : header2) & h.bit) != 0)
      options |= h.option;
    else
      options &= ~h.option;
  }
  return options;
}

// Body bytes with a meaning of their own in the transformed stream.
inline constexpr int MARKER_ESCAPE = 6;          // the next byte is a literal
inline constexpr int MARKER_CRLF = 7;            // a CR LF line end
inline constexpr int MARKER_GLUED = 8;           // after 32: that space was not in the input
inline constexpr int MARKER_LOWER_AFTER = 11;    // lower case follows; after punctuation: drop the next space
inline constexpr int MARKER_ALL_CAPITALS = 12;   // the next word is all capitals
inline constexpr int MARKER_CAPITALISED = 127;   // the next word starts with a capital

// Bytes that a raw run (text with binary parts) counts as text: CR, LF and 0x20..0x7F.
inline bool isTextByte(int c) { return c == 10 || c == 13 || (c >= 0x20 && c <= 0x7F); }

// Raw-run length after a non-text byte, and the run that copies a whole file when neither a
// dictionary nor the text rules are used.
inline constexpr int RAW_RUN_LENGTH = 32;
inline constexpr int WHOLE_FILE_RUN = 1 << 30;

// Shortest dictionary prefix or suffix used for a word that is not in the dictionary.
inline constexpr int SHORTEST_PARTIAL_MATCH = 7;
inline constexpr int MAX_WORD_LENGTH = 1023;

}  // namespace kavri
