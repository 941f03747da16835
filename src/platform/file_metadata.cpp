/*
 * Reads permission bits and modification time from an open stream, puts them onto another, and
 * formats them as text. Each system has its own capture and restore functions and its own
 * toLocalTime, while comparison and formatting are shared. hasMode and hasTime decide what happens
 * to each part: one that is off is not restored and is formatted as a placeholder. Restoring
 * belongs after the last write, because a later write gives the file a new modification time.
 */
#include "platform/file_metadata.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kavri {

// Values whose flag is off are compared too; a capture leaves them at 0, so they do not make two
// captures differ.
bool operator==(const FileMetadata& a, const FileMetadata& b) {
  return a.hasMode == b.hasMode && a.mode == b.mode && a.hasTime == b.hasTime && a.seconds == b.seconds &&
         a.nanoseconds == b.nanoseconds;
}

#ifdef _WIN32

namespace {
// FILETIME counts 100 ns steps from 1601-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;
}  // namespace

bool captureMetadata(FILE* stream, FileMetadata* metadata) {
  *metadata = FileMetadata();
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  FILETIME written;
  if (handle == INVALID_HANDLE_VALUE || !GetFileTime(handle, nullptr, nullptr, &written)) {
    // GetFileTime reports through GetLastError and leaves errno alone, so errno is set by hand.
    errno = EIO;
    return false;
  }
  // Example: 116444736000000005 ticks are 11644473600 whole seconds and 5 ticks, which gives
  // seconds 0 (1970-01-01) and nanoseconds 500.
  int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
  metadata->hasTime = true;
  metadata->seconds = ticks / 10000000 - kEpochDifference;
  metadata->nanoseconds = static_cast<uint32_t>(ticks % 10000000) * 100;
  return true;
}

bool restoreMetadata(FILE* stream, const FileMetadata& metadata) {
  // Bytes still buffered would be written after the time was set and change it again.
  if (std::fflush(stream) != 0) return false;
  if (!metadata.hasTime) return true;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  // Before 1601 or past the year 30000: nothing the system can hold (and the sum would overflow).
  if (metadata.seconds < -kEpochDifference || metadata.seconds > INT64_MAX / 10000000 - kEpochDifference) return true;
  int64_t ticks = (metadata.seconds + kEpochDifference) * 10000000 + metadata.nanoseconds / 100;
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
  written.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  if (handle == INVALID_HANDLE_VALUE || !SetFileTime(handle, nullptr, nullptr, &written)) {
    errno = EACCES;
    return false;
  }
  return true;
}

namespace {
// localtime_s takes the result first and returns 0 on success, unlike localtime_r below.
bool toLocalTime(time_t t, std::tm* parts) { return localtime_s(parts, &t) == 0; }
}  // namespace

#else

bool captureMetadata(FILE* stream, FileMetadata* metadata) {
  *metadata = FileMetadata();
  struct stat info;
  if (fstat(fileno(stream), &info) != 0) return false;
  metadata->hasMode = true;
  metadata->mode = static_cast<uint32_t>(info.st_mode & 07777);
  metadata->hasTime = true;
  metadata->seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  metadata->nanoseconds = static_cast<uint32_t>(info.st_mtim.tv_nsec);
  return true;
}

bool restoreMetadata(FILE* stream, const FileMetadata& metadata) {
  if (std::fflush(stream) != 0) return false;
  int descriptor = fileno(stream);
  if (metadata.hasMode) {
    // Example for a user other than root: 04755 becomes 0755 here, and a umask of 027 then leaves
    // 0750.
    mode_t mode = static_cast<mode_t>(metadata.mode & 0777);
    if (geteuid() != 0) {
      // umask returns the old mask only while setting a new one, so the mask is set to 0 and put
      // back at once.
      mode_t mask = umask(0);
      umask(mask);
      mode &= ~mask;
    }
    if (fchmod(descriptor, mode) != 0) return false;
  }
  if (metadata.hasTime) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays that of the extraction
    times[1].tv_sec = static_cast<time_t>(metadata.seconds);
    // The remainder keeps tv_nsec in the range futimens accepts, clear of the special values
    // UTIME_NOW and UTIME_OMIT.
    times[1].tv_nsec = static_cast<long>(metadata.nanoseconds % 1000000000u);
    if (futimens(descriptor, times) != 0) return false;
  }
  return true;
}

namespace {
bool toLocalTime(time_t t, std::tm* parts) { return localtime_r(&t, parts) != nullptr; }
}  // namespace

#endif

std::string formatLocalTime(const FileMetadata& metadata) {
  if (!metadata.hasTime) return "";
  std::tm parts{};
  if (!toLocalTime(static_cast<time_t>(metadata.seconds), &parts)) return "";
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0) return "";
  return text;
}

std::string formatMode(const FileMetadata& metadata) {
  if (!metadata.hasMode) return "-";
  std::string text = "-";
  const char* letters = "rwx";
  // Bit 8 is the owner's r and bit 0 the others' x, so (8 - bit) % 3 runs through r, w, x three
  // times: 0754 gives "-rwxr-xr--".
  for (int bit = 8; bit >= 0; --bit) text += (metadata.mode >> bit) & 1 ? letters[(8 - bit) % 3] : '-';
  // The special bits share the x columns, and a capital letter says that x itself is off: 04755
  // gives "-rwsr-xr-x", 04644 gives "-rwSr--r--".
  if (metadata.mode & 04000) text[3] = text[3] == 'x' ? 's' : 'S';
  if (metadata.mode & 02000) text[6] = text[6] == 'x' ? 's' : 'S';
  if (metadata.mode & 01000) text[9] = text[9] == 'x' ? 't' : 'T';
  return text;
}

}  // namespace kavri
