#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace kavri {

// What an archive keeps of a file besides its bytes. Either part may be missing: an archive
// made on Windows has no permission bits, an older archive has neither.
struct FileMetadata {
  bool hasMode = false;
  uint32_t mode = 0;  // permission bits, 07777 at most
  bool hasTime = false;
  int64_t seconds = 0;       // modification time since 1970-01-01 UTC
  uint32_t nanoseconds = 0;  // below 1000000000
};

bool operator==(const FileMetadata& a, const FileMetadata& b);

// The permission bits (not on Windows, where there are none to keep) and the modification time
// of an open file. False with errno set when the system cannot tell.
bool captureMetadata(FILE* stream, FileMetadata* metadata);

// Sets what metadata has onto the open file, after flushing it, so a later rename keeps it.
// Permission bits are limited by the umask unless the process runs as root, and setuid, setgid
// and sticky bits are never set, as an archiver does for files it did not make. On Windows only
// the time is set. False with errno set on failure.
bool restoreMetadata(FILE* stream, const FileMetadata& metadata);

// "2026-12-24 20:57:01" in local time, or "" when the metadata has no time.
std::string formatLocalTime(const FileMetadata& metadata);

// "-rwxr-xr-x", or "-" when the metadata has no permission bits.
std::string formatMode(const FileMetadata& metadata);

}  // namespace kavri
