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
  column = (column / 8 + 1) * 8 + name.size() + 2;
  return column;
}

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
    if (line.size() > room_) line.resize(room_);
    draw(line);
  }

  // Writes text where the cursor is and goes back to where it started, covering whatever an
  // earlier drawing left beyond it.
  void draw(const std::string& text) {
    std::string padded = text;
    if (padded.size() < drawn_) padded.append(drawn_ - padded.size(), ' ');
    std::fputs(padded.c_str(), stdout);
    for (size_t i = 0; i < padded.size(); ++i) std::putc('\b', stdout);
    std::fflush(stdout);
    drawn_ = padded.size();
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
