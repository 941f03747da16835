#include "frontend/line_reader.h"

#include "platform/interrupt.h"

namespace kavri {

const char* readLine(FILE* in) {
  static char buffer[maxLineLength + 1];
  int length = 0;
  for (;;) {
    int c = std::getc(in);
    if (c == EOF) {
      stopIfInterrupted();  // a signal ends a wait for input like the end of input
      return nullptr;
    }
    if (c == 0x1A) return nullptr;
    if (c == '\n') break;
    // Only the CR of a CR LF belongs to the line end; any other CR is part of the name.
    if (c == '\r') {
      int next = std::getc(in);
      if (next == '\n') break;
      if (next != EOF) std::ungetc(next, in);
    }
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
