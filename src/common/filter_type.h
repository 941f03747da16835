#pragma once

namespace kavri {

// Filter types as recorded by the type byte in front of each member's encoded stream. The filters
// produce them; the general context model reads the type of the stream being coded.
enum FilterType { FILTER_COPY = 0, FILTER_X86 = 1, FILTER_TEXT = 2, FILTER_BINARY_TEXT = 3 };

}  // namespace kavri
