/*
 * Implements exclusive file creation, non-replacing renames, flushing to disk, 64-bit seeking and
 * path queries, once for Windows and once for POSIX systems. Windows calls report through
 * GetLastError, so several functions there pass through setErrnoFromSystem, while the POSIX calls
 * set errno themselves. createUniqueFile is shared by both systems and builds on createNewFile,
 * whose EEXIST tells it to draw another name. Clean-up calls can change errno, so the failure
 * paths save it first and put it back afterwards.
 */
#include "platform/file_system.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace kavri {

namespace {
#ifdef _WIN32
unsigned long processId() { return GetCurrentProcessId(); }
#else
unsigned long processId() { return static_cast<unsigned long>(getpid()); }
#endif
}  // namespace

#ifdef _WIN32

namespace {

// The C runtime's messages are the ones users see for every other failed open, so system error
// codes are turned into the errno values the runtime itself would set.
void setErrnoFromSystem() {
  // Has to run right after the failed call, since a later system call may overwrite the code.
  // Codes not listed become EINVAL.
  switch (GetLastError()) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      errno = EACCES;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      errno = EMFILE;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EINVAL;
      break;
  }
}

}  // namespace

FILE* createNewFile(const std::string& name, NewFileAccess access) {
  bool readable = access == NewFileAccess::ReadWrite;
  // CREATE_NEW alone would follow a link planted under the name and create its target; opening
  // the reparse point itself makes any existing entry, link or not, an EEXIST.
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE | (readable ? GENERIC_READ : 0),
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    setErrnoFromSystem();
    return nullptr;
  }
  // Ownership moves up a layer at each step: the descriptor takes over the handle, then the stream
  // takes over the descriptor. On failure only the topmost layer reached is closed, because
  // closing it closes what lies below.
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), readable ? _O_RDWR : _O_WRONLY);
  FILE* stream = descriptor < 0 ? nullptr : _fdopen(descriptor, readable ? "w+b" : "wb");
  if (!stream) {
    int error = errno;
    if (descriptor < 0)
      CloseHandle(handle);
    else
      _close(descriptor);
    // The file exists by now, and leaving it would make a second try under this name fail with
    // EEXIST.
    DeleteFileA(name.c_str());
    errno = error;
  }
  return stream;
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  setErrnoFromSystem();
  return false;
}

bool flushToDisk(FILE* stream) {
  // fflush hands the stream's own buffer to the system, and only then can _commit send those bytes
  // to the disk.
  if (std::fflush(stream) != 0) return false;
  if (_commit(_fileno(stream)) != 0) return false;
  return true;
}

bool isDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FILE* openFileForReading(const std::string& name) {
  FILE* stream = std::fopen(name.c_str(), "rb");
  if (!stream) {
    // The runtime refuses a directory with "Permission denied"; say what it is instead.
    int error = errno;
    DWORD attributes = GetFileAttributesA(name.c_str());
    bool directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    errno = directory ? EISDIR : error;
  }
  return stream;
}

int64_t fileLength(FILE* stream) { return _fseeki64(stream, 0, SEEK_END) == 0 ? _ftelli64(stream) : -1; }
int64_t streamPosition(FILE* stream) { return _ftelli64(stream); }
bool seekStream(FILE* stream, int64_t position) { return _fseeki64(stream, position, SEEK_SET) == 0; }

bool isSpecialFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool createDirectory(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
  setErrnoFromSystem();
  return false;
}

// GetFileAttributesA describes the link itself rather than its target, which is what this test
// needs.
bool isSymbolicLink(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool changeDirectory(const std::string& directory) {
  if (SetCurrentDirectoryA(directory.c_str())) return true;
  setErrnoFromSystem();
  return false;
}

std::string absolutePath(const std::string& path) {
  char buffer[MAX_PATH * 4];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  // A result as large as the buffer or larger is the size that would have been needed, not a
  // length written, so path is returned unchanged, as on failure.
  return length == 0 || length >= sizeof buffer ? path : std::string(buffer, length);
}

// The volume serial number and the two halves of the file index together identify a file, whatever
// name it was opened by. When either query fails the answer is false.
bool sameFile(FILE* a, FILE* b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  HANDLE ha = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(a)));
  HANDLE hb = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(b)));
  if (!GetFileInformationByHandle(ha, &first) || !GetFileInformationByHandle(hb, &second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

#else

FILE* createNewFile(const std::string& name, NewFileAccess access) {
  bool readable = access == NewFileAccess::ReadWrite;
  // O_EXCL together with O_CREAT makes an existing entry fail with EEXIST, even a symbolic link
  // that leads nowhere. The mode 0666 is still reduced by the umask.
  int descriptor = open(name.c_str(), (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (descriptor < 0) return nullptr;
  FILE* stream = fdopen(descriptor, readable ? "w+b" : "wb");
  if (!stream) {
    int error = errno;
    close(descriptor);
    unlink(name.c_str());
    errno = error;
  }
  return stream;
}

// Tries three ways in turn: an exclusive rename, a hard link followed by removal of the old name,
// and an existence test before a plain rename. It moves on only when errno says that the way is
// not available here; an error such as EEXIST is final and goes to the caller.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL means that the file system does not support the flag, ENOSYS that the kernel lacks the
  // call.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename exclusively; a hard link can be made exclusively.
  if (link(from.c_str(), to.c_str()) == 0) {
    // The file has both names at this point, so dropping the old one completes the rename without
    // a moment in which it has none.
    unlink(from.c_str());
    return true;
  }
  // These errors mean that no hard link can be made here, with EMLINK because the file already has
  // as many as allowed.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOTSUP && errno != EMLINK) return false;
  struct stat info;
  // lstat rather than stat, so that a symbolic link whose target is gone still counts as taken.
  if (lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool flushToDisk(FILE* stream) { return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0; }

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FILE* openFileForReading(const std::string& name) {
  FILE* stream = std::fopen(name.c_str(), "rb");
  struct stat info;
  // Opening a directory for reading can succeed here and fail only at the first read. The open
  // stream is examined, not the name, so the answer is about what was really opened.
  if (stream && fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    errno = EISDIR;
    return nullptr;
  }
  return stream;
}

int64_t fileLength(FILE* stream) { return fseeko(stream, 0, SEEK_END) == 0 ? ftello(stream) : -1; }
int64_t streamPosition(FILE* stream) { return ftello(stream); }
bool seekStream(FILE* stream, int64_t position) { return fseeko(stream, position, SEEK_SET) == 0; }

// A path that cannot be examined, such as a missing one, gives false, so the caller's own open
// reports the error.
bool isSpecialFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

bool createDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

bool isSymbolicLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool changeDirectory(const std::string& directory) { return chdir(directory.c_str()) == 0; }

// Only joins the two parts: "." and ".." stay in the result, and the file need not exist.
std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(4096);
  // ERANGE means that the buffer is too small, so it doubles from 4096 up to 2097152 bytes; after
  // that, or on another error, path is returned as it came.
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return path;
    buffer.resize(buffer.size() * 2);
  }
  std::string directory = buffer.data();
  // The root already ends in a separator: "a.kv" becomes "/a.kv" there, but "/home/a.kv" in /home.
  return directory == "/" ? "/" + path : directory + "/" + path;
}

// An inode number is unique only within its device, so both have to match.
bool sameFile(FILE* a, FILE* b) {
  struct stat first, second;
  if (fstat(fileno(a), &first) != 0 || fstat(fileno(b), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

#endif

FILE* createUniqueFile(const std::string& prefix, NewFileAccess access, std::string* path) {
  // A name drawn at random is created exclusively; only a name that is taken makes another draw.
  static uint32_t sequence = 0;
  // Process number and clock make runs started together, or one after the other, begin at
  // different points.
  uint32_t seed = static_cast<uint32_t>(processId()) * 2654435761u ^ static_cast<uint32_t>(millisecondClock());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // sequence outlives the call, so two calls within the same millisecond still draw different
    // values. The shifts and the multiplication then spread the differences over all bits.
    uint32_t value = seed + 0x9E3779B9u * ++sequence;
    value ^= value >> 15;
    value *= 0x2C1B3C6Du;
    value ^= value >> 12;
    std::string name = prefix;
    // Writes value in base 36, lowest digit first: 37 gives "bbaaaa". Different values can share a
    // name, since 36^6 is 2176782336 and so less than 2^32; exclusive creation settles that.
    for (int i = 0; i < 6; ++i, value /= 36) name += "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
    if (FILE* stream = createNewFile(name, access)) {
      *path = name;
      return stream;
    }
    // Another failure, such as a missing directory or denied access, would meet the next name as
    // well.
    if (errno != EEXIST) return nullptr;
  }
  // All 100 names were taken, and errno is still EEXIST from the last one.
  return nullptr;
}

}  // namespace kavri
