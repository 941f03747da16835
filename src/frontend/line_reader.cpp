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
    if (length == maxLineLength) {
      // The rest of an over-long line is the next "line"; a line end right at the cut belongs to
      // this one, so a line of exactly maxLineLength characters is not followed by an empty one.
      int next = std::getc(in);
      if (next == '\r') next = std::getc(in);
      if (next != '\n' && next != EOF) std::ungetc(next, in);
      break;
    }
  }
  buffer[length] = '\0';
  return buffer;
}

}  // namespace kavri
