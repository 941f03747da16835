/*
 * Turns the names given for a new archive into InputFile values and passes them one by one to the
 * sink. collectInputs takes each name from the list, expanding wildcards if asked, or from
 * standard input, and gives it to Collector::add, which works out the stored name and either
 * passes a single path on or walks a directory. One Collector lasts for the whole collection, so
 * its notices, its count of failures and its set of walked files span all the names. A false from
 * the sink travels back through add and stops everything.
 */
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

// Said once per run, not per name.
void warn(const std::string& text) {
  // Standard output is buffered separately, so it is flushed first to keep the two streams in
  // order on a shared terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
}

// A directory path to which "/name" can be appended: without trailing separators, unless only
// a root would remain.
std::string directoryPrefix(const std::string& path) {
  // "src//" becomes "src", while "/" is kept because the loop needs more than one character.
  std::string prefix = path;
  while (prefix.size() > 1 && isPathSeparator(prefix.back())) {
    std::string shorter = prefix.substr(0, prefix.size() - 1);
    if (shorter.size() == 2 && shorter[1] == ':') break;  // "C:\" is a root, "C:" is not
    prefix = shorter;
  }
  return prefix;
}

// A root already ends in a separator: "/" and "etc" give "/etc", not "//etc". prefix must not be
// empty, since its last character is read.
std::string childPath(const std::string& prefix, const std::string& name) {
  return isPathSeparator(prefix.back()) ? prefix + name : prefix + "/" + name;
}

class Collector {
 public:
  Collector(const std::string& archiveName, const InputSink& sink) : archiveName_(archiveName), sink_(sink) {}
  // False once the sink wants no more.
  bool add(const std::string& path);
  int leftOut() const { return leftOut_; }

 private:
  void walk(const std::string& path, const std::string& storedName, std::vector<InputFile>* found);
  bool isArchive(const std::string& path) const;

  std::string archiveName_;
  // Held by reference, so the sink must outlive the collector.
  const InputSink& sink_;
  // Counts refused names and directories that could not be listed; links, special files and the
  // archive itself are reported without being counted.
  int leftOut_ = 0;
  // Comparable paths of files found by walks. It is kept from name to name, so overlapping
  // directories such as "src" and "src/lib" give each file once.
  std::set<std::string> walked_;
  bool saidRoot_ = false;
  bool saidParents_ = false;
};

// path without "." parts and repeated separators, made absolute: two names of one file that
// differ only so compare equal.
std::string comparable(const std::string& path) {
  std::string absolute = absolutePath(path), result;
  size_t start = 0;
  while (start <= absolute.size()) {
    size_t end = start;
    while (end < absolute.size() && !isPathSeparator(absolute[end])) ++end;
    std::string part = absolute.substr(start, end - start);
    // The first part is kept even when empty, since it stands for the root; later ones are joined
    // with "/". "/w/./a//b" becomes "/w/a/b".
    if (start == 0 || (!part.empty() && part != ".")) result += (start == 0 ? "" : "/") + part;
    start = end + 1;
  }
  return result;
}

bool Collector::isArchive(const std::string& path) const {
  return path == archiveName_ || comparable(path) == comparable(archiveName_);
}

bool Collector::add(const std::string& path) {
  StoredName stored = storedNameOf(path);
  if (stored.refused) {
    reportProblem(path, stored.nothingLeft ? "not stored: nothing of the name is left to store"
                                           : "not stored: a name with \"..\" inside would not extract");
    ++leftOut_;
    // True here means only that the sink still wants more, so the names after a refused one are
    // handled.
    return true;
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
    reportProblem(path, "is the archive being written, not stored");
    return true;
  }
  if (!isDirectory(path)) {
    InputFile input{stored.name, path};  // whether it can be read is found when the header is written
    return sink_(input);
  }
  std::vector<InputFile> found;
  walk(directoryPrefix(path), directoryPrefix(stored.name), &found);
  // Sorting the whole walk, not each directory, orders full paths: "a-b" comes before "a/x"
  // because '-' is below '/'.
  std::sort(found.begin(), found.end(),
            [](const InputFile& a, const InputFile& b) { return a.storedName < b.storedName; });
  for (InputFile& file : found) {
    // The file, not its stored name: "../src" and "src" both store "src/f", and are two files.
    if (walked_.insert(comparable(file.sourcePath)).second && !sink_(file)) return false;
  }
  return true;
}

// Descends with two names side by side, the path to read and the name to store: "../src" with
// "src" leads to "../src/f" with "src/f".
void Collector::walk(const std::string& path, const std::string& storedName, std::vector<InputFile>* found) {
  std::vector<DirectoryEntry> entries;
  // There is no return after a failure, so whatever entries were obtained are still handled.
  if (!listDirectory(path, &entries)) {
    reportSystemError(path, "not stored");
    ++leftOut_;
  }
  for (const DirectoryEntry& entry : entries) {
    std::string child = childPath(path, entry.name);
    std::string childStored = storedName + "/" + entry.name;
    switch (entry.kind) {
      case EntryKind::RegularFile:
        if (isArchive(child))
          reportProblem(child, "is the archive being written, not stored");
        else
          found->push_back({childStored, child});
        break;
      case EntryKind::Directory:
        walk(child, childStored, found);
        break;
      // Not following links also keeps a link to a parent directory from making the recursion
      // endless.
      case EntryKind::SymbolicLink:
        reportProblem(child, "not stored: a symbolic link, not followed");
        break;
      case EntryKind::Other:
        reportProblem(child, "not stored: not a regular file");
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
  // A wildcard in the directory part is not expanded; the pattern then comes back unchanged.
  if (!hasWildcard(directory) && listDirectory(directory.empty() ? "." : directory, &entries)) {
    for (const DirectoryEntry& entry : entries) {
      // As in a shell, "*" does not match names beginning with a dot unless the pattern does.
      if (entry.name[0] == '.' && last[0] != '.') continue;
      // The kind of entry is not checked, so a matching directory is returned too and add() walks
      // it.
      if (fileNameMatch(last, entry.name)) matches.push_back(directory + entry.name);
    }
  }
  if (matches.empty()) return {pattern};
  std::sort(matches.begin(), matches.end());
  return matches;
}

int collectInputs(const std::vector<std::string>& names, const std::string& archiveName, bool expandWildcards,
                  const InputSink& sink) {
  Collector collector(archiveName, sink);
  if (names.empty()) {
    useBinaryStandardStreams();
    std::printf("Enter names of files to compress, followed by blank line\n");
    // Without the flush the prompt could stay in the buffer while the program waits for input.
    std::fflush(stdout);
    while (const char* line = readLine(stdin)) {
      if (!*line || !collector.add(line)) break;
    }
    return collector.leftOut();
  }
  for (const std::string& name : names) {
    std::vector<std::string> matches = expandWildcards && hasWildcard(name) ? expandWildcard(name) : std::vector{name};
    for (const std::string& match : matches)
      if (!collector.add(match)) return collector.leftOut();
  }
  return collector.leftOut();
}

}  // namespace kavri
