#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kavri {

struct HeaderEntry {
  int32_t size = 0;
  std::string name;
};

// The entries of an archive's readable header, read without touching the payload.
struct HeaderContents {
  std::vector<HeaderEntry> entries;
  int64_t totalSize = 0;
  int64_t archiveSize = 0;
  // 0 when every entry line is sound; otherwise the 1-based number of the first damaged one
  // (a size that is not a number from 0 to 2147483647), where reading stopped.
  int damagedEntry = 0;
  bool complete = false;  // the header ends with its 0x1A byte
  int64_t payloadStart = 0;  // the position after 0x1A
  uint32_t headerCrc = 0;    // of the bytes before payloadStart
};

// Reads the header of the archive at path. Exits with status 1 after a message when the file
// cannot be opened or is not a kavri archive.
HeaderContents readHeaderContents(const std::string& path);

// kavri -l: one line per entry with its size, modification time, mode and name, then a totals
// line with the archive size and the ratio. Reads the header (and the integrity record where
// there is one), never the payload. Returns the exit status.
int listArchive(const std::string& path);

}  // namespace kavri
