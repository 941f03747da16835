/*
 * Matches names against wildcard patterns and lists directories, with one implementation for
 * Windows and one for POSIX systems. findFiles filters names through matches and leaves out
 * directories, while listDirectory reports each entry with its kind. Both build the paths they
 * give to the system with joined.
 */
#include "platform/directory_listing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <cerrno>

#include "platform/path_separator.h"

namespace kavri {

namespace {

char foldCase(char c, bool ignoreCase) { return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Greedy match that goes back only to the latest star. A star first takes nothing; on a later
// mismatch it takes one more byte and the rest of the pattern is tried again. With "*ab" and
// "aab", 'b' fails against the second 'a', so p returns to 1 and n moves to 1, where "ab" fits.
bool matches(const std::string& pattern, const std::string& name, bool ignoreCase) {
  size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || foldCase(pattern[p], ignoreCase) == foldCase(name[n], ignoreCase))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so only stars may be left over: "a*" matches "a", but "a?" does not.
  return p == pattern.size();
}

std::string joined(const std::string& directory, const std::string& name) {
  // A separator put before the name here would turn a relative name into one at the root.
  if (directory.empty()) return name;
  return isPathSeparator(directory.back()) ? directory + name : directory + pathSeparator + name;
}

}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& name) { return matches(pattern, name, false); }

#ifdef _WIN32
// Same case rule as findFiles in this build, so that both accept the same names.
bool fileNameMatch(const std::string& pattern, const std::string& name) { return matches(pattern, name, true); }
#else
bool fileNameMatch(const std::string& pattern, const std::string& name) { return matches(pattern, name, false); }
#endif

#ifdef _WIN32

std::vector<std::string> findFiles(const std::string& directory, const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(joined(directory, pattern).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  // The first call already filled entry, so the test comes last; continue jumps to that test and
  // still moves on.
  do {
    // The system also matches the generated short names ("*.dic" finds "a.dict"); only the real
    // name counts.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (matches(pattern, entry.cFileName, true)) names.push_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return names;
}

bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>* entries) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(joined(directory, "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    // The Windows call does not report through errno, so its error is translated; causes other
    // than denied access become ENOENT.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return false;
  }
  do {
    std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::RegularFile;
    // Tested before the directory bit, because a junction carries both and must not be taken for a
    // plain directory.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      kind = EntryKind::SymbolicLink;
    else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      kind = EntryKind::Directory;
    else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
      kind = EntryKind::Other;
    entries->push_back({name, kind});
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return true;
}

#else

std::vector<std::string> findFiles(const std::string& directory, const std::string& pattern) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!wildcardMatch(pattern, name)) continue;
    struct stat info;
    // stat follows links, so a link to a regular file is listed and a dangling one is left out.
    if (stat(joined(directory, name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  closedir(dir);
  return names;
}

bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>* entries) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return false;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it must
  // be 0 before the call.
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    // Stays Other for devices, pipes and sockets, and where lstat fails, as when the entry has
    // just been removed.
    EntryKind kind = EntryKind::Other;
    if (lstat(joined(directory, name).c_str(), &info) == 0) {
      if (S_ISREG(info.st_mode))
        kind = EntryKind::RegularFile;
      else if (S_ISDIR(info.st_mode))
        kind = EntryKind::Directory;
      else if (S_ISLNK(info.st_mode))
        kind = EntryKind::SymbolicLink;
    }
    entries->push_back({name, kind});
    // A failed lstat leaves errno set, which would make the end of the listing look like a read
    // error.
    errno = 0;
  }
  // Saved because closedir may change errno before the caller sees it.
  int error = errno;
  closedir(dir);
  errno = error;
  return error == 0;
}

#endif

}  // namespace kavri
