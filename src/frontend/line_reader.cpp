#include "frontend/line_reader.h"

namespace kavri {

const char* readLine(FILE* in) {
  static char buffer[maxLineLength + 1];
  int length = 0;
  for (;;) {
    int c = std::getc(in);
    if (c == EOF || c == 0x1A) return nullptr;
    if (c == '\n') break;
    if (c == '\r') continue;
    buffer[length++] = static_cast<char>(c);
    if (length == maxLineLength) break;  // the rest of an over-long line is the next "line"
  }
  buffer[length] = '\0';
  return buffer;
}

}  // namespace kavri
