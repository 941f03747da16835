#include "frontend/input_collection.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "frontend/line_reader.h"
#include "frontend/stored_name.h"
#include "platform/directory_listing.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/path_separator.h"
#include "platform/standard_streams.h"

namespace kavri {

namespace {

void warn(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
}

// A directory path to which "/name" can be appended: without trailing separators, unless only
// a root would remain.
std::string directoryPrefix(const std::string& path) {
  std::string prefix = path;
  while (prefix.size() > 1 && isPathSeparator(prefix.back())) {
    std::string shorter = prefix.substr(0, prefix.size() - 1);
    if (shorter.size() == 2 && shorter[1] == ':') break;  // "C:\" is a root, "C:" is not
    prefix = shorter;
  }
  return prefix;
}

std::string childPath(const std::string& prefix, const std::string& name) {
  return isPathSeparator(prefix.back()) ? prefix + name : prefix + "/" + name;
}

class Collector {
 public:
  explicit Collector(const std::string& archiveName) : archiveName_(archiveName) {}
  void add(const std::string& path);
  InputList result() { return std::move(list_); }

 private:
  void walk(const std::string& path, const std::string& storedName, std::vector<InputFile>* found);
  bool isArchive(const std::string& path) const;

  std::string archiveName_;
  InputList list_;
  std::set<std::string> walked_;
  bool saidRoot_ = false;
  bool saidParents_ = false;
};

bool Collector::isArchive(const std::string& path) const {
  return path == archiveName_ || absolutePath(path) == absolutePath(archiveName_);
}

void Collector::add(const std::string& path) {
  StoredName stored = storedNameOf(path);
  if (stored.refused) {
    warn(path + ": a name with \"..\" inside cannot be stored, left out");
    ++list_.leftOut;
    return;
  }
  if (stored.removedRoot && !saidRoot_) {
    warn("removing leading '/' from names");
    saidRoot_ = true;
  }
  if (stored.removedParents && !saidParents_) {
    warn("removing leading '../' from names");
    saidParents_ = true;
  }
  if (isArchive(path)) {
    warn(path + ": is the archive being written, not stored");
    return;
  }
  if (!isDirectory(path)) {
    list_.files.push_back({stored.name, path});  // whether it can be read is found when the header is written
    return;
  }
  std::vector<InputFile> found;
  walk(directoryPrefix(path), directoryPrefix(stored.name), &found);
  std::sort(found.begin(), found.end(),
            [](const InputFile& a, const InputFile& b) { return a.storedName < b.storedName; });
  for (InputFile& file : found) {
    if (walked_.insert(file.storedName).second) list_.files.push_back(std::move(file));
  }
}

void Collector::walk(const std::string& path, const std::string& storedName, std::vector<InputFile>* found) {
  std::vector<DirectoryEntry> entries;
  if (!listDirectory(path, &entries)) {
    reportSystemError(path);
    ++list_.leftOut;
  }
  for (const DirectoryEntry& entry : entries) {
    std::string child = childPath(path, entry.name);
    std::string childStored = storedName + "/" + entry.name;
    switch (entry.kind) {
      case EntryKind::RegularFile:
        if (isArchive(child))
          warn(child + ": is the archive being written, not stored");
        else
          found->push_back({childStored, child});
        break;
      case EntryKind::Directory:
        walk(child, childStored, found);
        break;
      case EntryKind::SymbolicLink:
        warn(child + ": symbolic link, not followed, not stored");
        break;
      case EntryKind::Other:
        warn(child + ": not a regular file, not stored");
        break;
    }
  }
}

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

}  // namespace

bool shellLeavesWildcards() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

std::vector<std::string> expandWildcard(const std::string& pattern) {
  size_t cut = pattern.size();
  while (cut > 0 && !isPathSeparator(pattern[cut - 1]) && !(cut == 2 && pattern[1] == ':')) --cut;
  std::string directory = pattern.substr(0, cut);
  std::string last = pattern.substr(cut);
  std::vector<std::string> matches;
  std::vector<DirectoryEntry> entries;
  if (!hasWildcard(directory) && listDirectory(directory.empty() ? "." : directory, &entries)) {
    for (const DirectoryEntry& entry : entries) {
      // As in a shell, "*" does not match names beginning with a dot unless the pattern does.
      if (entry.name[0] == '.' && last[0] != '.') continue;
      if (fileNameMatch(last, entry.name)) matches.push_back(directory + entry.name);
    }
  }
  if (matches.empty()) return {pattern};
  std::sort(matches.begin(), matches.end());
  return matches;
}

InputList collectInputs(const std::vector<std::string>& names, const std::string& archiveName, bool expandWildcards) {
  Collector collector(archiveName);
  if (names.empty()) {
    useBinaryStandardStreams();
    std::printf("Enter names of files to compress, followed by blank line\n");
    std::fflush(stdout);
    while (const char* line = readLine(stdin)) {
      if (!*line) break;
      collector.add(line);
    }
    return collector.result();
  }
  for (const std::string& name : names) {
    if (expandWildcards && hasWildcard(name)) {
      for (const std::string& match : expandWildcard(name)) collector.add(match);
    } else {
      collector.add(name);
    }
  }
  return collector.result();
}

}  // namespace kavri
