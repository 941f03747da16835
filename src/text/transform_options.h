#pragma once
#include <cstdint>

namespace kavri {

// The option word of the text transform. The encoder starts from the mode-3 set, the text
// analysis clears what does not pay off for a file, and the stream header records the result.
using TransformOptions = uint32_t;

inline constexpr TransformOptions OPTION_CAPITAL_CONVERSION = 0x4;           // capitals folded behind markers 127 / 12
inline constexpr TransformOptions OPTION_USE_DICTIONARY = 0x10;              // known words become codewords
inline constexpr TransformOptions OPTION_TRY_SHORTER_WORD = 0x20;            // dictionary prefix or suffix plus literals
inline constexpr TransformOptions OPTION_WORD_SURROROUNDING_MODELING = 0x40;  // glued punctuation set apart by 32 8
inline constexpr TransformOptions OPTION_PURE_TEXT = 0x80;                   // clear: non-text bytes start raw runs
inline constexpr TransformOptions OPTION_EOL_CODING = 0x100;                 // soft line breaks go to the side stream
inline constexpr TransformOptions OPTION_LINE_START_SPACE = 0x10000;         // one leading space per line toggled

// The only mode this system writes, and its default options (0x1F4).
inline constexpr int TRANSFORM_MODE_3 = 3;
inline constexpr TransformOptions MODE3_TRANSFORM_OPTIONS =
    OPTION_CAPITAL_CONVERSION | OPTION_USE_DICTIONARY | OPTION_TRY_SHORTER_WORD | OPTION_WORD_SURROROUNDING_MODELING |
    OPTION_PURE_TEXT | OPTION_EOL_CODING;

}  // namespace kavri
