#include "frontend/progress_display.h"

#include <algorithm>
#include <cstdio>

#include "common/progress.h"
#include "platform/clock.h"
#include "platform/standard_streams.h"

namespace kavri {

namespace {

constexpr size_t kMaxLine = 40;
// Room kept for what the file's line gains while it is coded ("-> 5135 (text) ", "JPEG 52x36 ").
constexpr size_t kLineGrowth = 24;
constexpr int64_t kRedrawMilliseconds = 250;

// Where the cursor stands after "<size>\t<name>: ", the start of the file's line.
size_t columnAfterEntryLine(const std::string& name, int64_t size) {
  size_t column = std::to_string(size).size();
  column = (column / 8 + 1) * 8 + displayColumns(name) + 2;
  return column;
}

#ifdef _WIN32
// Names come in the system's code page, which the console shows a column per byte (a double-byte
// character takes two).
constexpr bool kUtf8Names = false;
#else
constexpr bool kUtf8Names = true;
#endif

// The code point starting at text[at] and the number of its bytes (a stray byte counts as one).
uint32_t codePointAt(const std::string& text, size_t at, size_t* length) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  if (!kUtf8Names) {
    *length = 1;
    return lead;
  }
  size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  uint32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
  size_t i = 1;
  for (; i <= extra && at + i < text.size(); ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) break;
    point = point << 6 | (next & 0x3F);
  }
  *length = i;
  return point;
}

// The characters a terminal shows two columns wide (East Asian scripts, full-width forms, emoji).
bool isWide(uint32_t point) {
  return (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
         (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
         (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
         (point >= 0xFFE0 && point <= 0xFFE6) || (point >= 0x1F300 && point <= 0x1FAFF) ||
         (point >= 0x20000 && point <= 0x3FFFD);
}

size_t columnsOf(uint32_t point) { return isWide(point) ? 2 : 1; }

std::string formatSpeed(double bytesPerSecond) {
  char text[32];
  if (bytesPerSecond >= 1024.0 * 1024.0)
    std::snprintf(text, sizeof text, "%.1f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
  else
    std::snprintf(text, sizeof text, "%.0f KiB/s", bytesPerSecond / 1024.0);
  return text;
}

std::string formatDuration(int64_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return text;
}

class TerminalProgress : public ProgressObserver {
 public:
  explicit TerminalProgress(int64_t total) : total_(total), start_(millisecondClock()) {}

  void begin(const std::string& name, int64_t size) {
    wipe();
    doneBefore_ += size_;
    name_ = name;
    size_ = size;
    // A drawing that wrapped onto the next line could not be taken back with backspaces.
    size_t used = columnAfterEntryLine(name, size) + kLineGrowth;
    size_t columns = static_cast<size_t>(terminalColumns());
    room_ = used + 1 < columns ? std::min(kMaxLine, columns - used - 1) : 0;
    lastDraw_ = millisecondClock();  // a file done in a moment shows nothing
  }

  void advance(int64_t index) override {
    int64_t now = millisecondClock();
    if (now - lastDraw_ < kRedrawMilliseconds) return;
    lastDraw_ = now;
    // Some streams are longer than the file they restore: no file counts for more than its size.
    if (room_ < 8) return;
    std::string line = progressLine(name_, doneBefore_ + std::min(index, size_), total_, now - start_);
    draw(cutToColumns(line, room_));
  }

  // Writes text where the cursor is and goes back to where it started, covering whatever an
  // earlier drawing left beyond it. A backspace moves one column, not one byte.
  void draw(const std::string& text) {
    std::string padded = text;
    size_t columns = displayColumns(text);
    if (columns < drawn_) {
      padded.append(drawn_ - columns, ' ');
      columns = drawn_;
    }
    std::fputs(padded.c_str(), stdout);
    for (size_t i = 0; i < columns; ++i) std::putc('\b', stdout);
    std::fflush(stdout);
    drawn_ = columns;
  }

  void clear() override { wipe(); }

 private:
  void wipe() {
    if (drawn_ == 0) return;
    draw("");
    drawn_ = 0;
  }

  int64_t total_;
  int64_t start_;
  int64_t lastDraw_ = 0;
  int64_t doneBefore_ = 0;
  int64_t size_ = 0;
  std::string name_;
  size_t room_ = 0;
  size_t drawn_ = 0;
};

TerminalProgress* display = nullptr;

}  // namespace

size_t displayColumns(const std::string& text) {
  size_t columns = 0;
  for (size_t at = 0, length = 0; at < text.size(); at += length) columns += columnsOf(codePointAt(text, at, &length));
  return columns;
}

std::string cutToColumns(const std::string& text, size_t columns) {
  size_t used = 0, at = 0;
  while (at < text.size()) {
    size_t length = 0;
    size_t width = columnsOf(codePointAt(text, at, &length));
    if (used + width > columns) break;
    used += width;
    at += length;
  }
  return text.substr(0, at);
}

std::string progressLine(const std::string& name, int64_t done, int64_t total, int64_t elapsedMilliseconds) {
  int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
  std::string line = "[" + std::to_string(percent) + "%";
  if (elapsedMilliseconds > 0 && done > 0) {
    double speed = done * 1000.0 / static_cast<double>(elapsedMilliseconds);
    line += " " + formatSpeed(speed) + " " + formatDuration(static_cast<int64_t>((total - done) / speed)) + " left";
  }
  size_t slash = name.find_last_of('/');
  return line + "] " + (slash == std::string::npos ? name : name.substr(slash + 1));
}

void installProgressDisplay(int64_t totalBytes) {
  if (display || !standardOutputIsTerminal()) return;
  display = new TerminalProgress(totalBytes);  // lives to the end of the process, as its run does
  setProgressObserver(display);
}

void progressFileBegins(const std::string& name, int64_t size) {
  if (display) display->begin(name, size);
}

}  // namespace kavri
