#pragma once
#include <cstdint>
#include <string>

namespace kavri {

// The progress a person watching a terminal reads: one line, redrawn a few times a second,
// with the current file, the percent of all input done, the speed and the time left. It is
// drawn after the file's result line so far and wiped before that line goes on, so the
// per-file lines read as without it. Only installed when standard output is a terminal.
//
// installProgressDisplay starts it for a run over totalBytes of input (when standard output is
// a terminal). The driver calls progressFileBegins before each entry,
// and clearProgress (common/progress.h) before it prints more of the entry's line. Both do
// nothing when no display is installed.
void installProgressDisplay(int64_t totalBytes);
void progressFileBegins(const std::string& name, int64_t size);

// Terminal columns of UTF-8 text (two for East Asian wide characters; on Windows one per byte of
// the code page), and text cut to at most columns of them, never inside a character: the
// display moves back by columns, not bytes.
size_t displayColumns(const std::string& text);
std::string cutToColumns(const std::string& text, size_t columns);

// The text of one progress line (without any cursor movement): for tests and the display.
std::string progressLine(const std::string& name, int64_t done, int64_t total, int64_t elapsedMilliseconds);

}  // namespace kavri
