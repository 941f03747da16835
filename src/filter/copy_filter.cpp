#include "filter/filter.h"

namespace kavri {

void CopyFilter::encode(FILE* input, int n) {
  for (int i = 0; i < n; ++i) std::putc(std::getc(input), tmp);
}

}  // namespace kavri
