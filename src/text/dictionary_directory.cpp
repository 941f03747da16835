/*
 * Builds the paths of dictionary files and decides which paths may be opened. Lookups use the two
 * standard folders unless setDictionaryDirectory has named another, which then replaces both.
 * Paths made from a language part are not checked when built; openDictionaryFile tests folder and
 * file name just before opening.
 */
#include "text/dictionary_directory.h"

#include "platform/executable_path.h"
#include "platform/file_system.h"

namespace kavri {
namespace {

// Empty means no override. The string is created on first use, so it does not depend on the order
// of static initialization.
std::string& directoryOverride() {
  static std::string dir;
  return dir;
}

// Beside the program (a build, or a copy carried around with its folder), then where an
// installation puts it: bin/kavri reads share/kavri/Lexavorn/.
const std::vector<std::string>& candidateDirectories() {
  static const std::vector<std::string> candidates = [] {
    std::string base = executableDirectory();
    std::string separator(1, pathSeparator);
    return std::vector<std::string>{base + "Lexavorn" + separator,
                                    base + ".." + separator + "share" + separator + "kavri" + separator + "Lexavorn" +
                                        separator};
  }();
  return candidates;
}

// Never returns an empty list, which the callers that take front() rely on. An override folder is
// returned without looking whether the file exists; the standard folders are probed by opening the
// file.
std::vector<std::string> inDirectoriesHolding(const std::string& fileName) {
  if (!directoryOverride().empty()) return {directoryOverride() + fileName};
  std::vector<std::string> paths;
  for (const std::string& dir : candidateDirectories()) {
    if (FILE* file = std::fopen((dir + fileName).c_str(), "rb")) {
      std::fclose(file);
      paths.push_back(dir + fileName);
    }
  }
  if (paths.empty()) paths.push_back(dictionaryDirectory() + fileName);
  return paths;
}

}  // namespace

const std::string& dictionaryDirectory() {
  // The folder search runs once, so a folder created later goes unnoticed, while the override is
  // looked up on each call.
  static const std::string firstExisting = [] {
    for (const std::string& dir : candidateDirectories())
      if (isDirectory(dir)) return dir;
    return candidateDirectories().front();
  }();
  const std::string& override = directoryOverride();
  return override.empty() ? firstExisting : override;
}

namespace {

bool isDictionaryDirectory(std::string_view dir) {
  if (!directoryOverride().empty()) return dir == directoryOverride();
  for (const std::string& candidate : candidateDirectories())
    if (dir == candidate) return true;
  return false;
}

}  // namespace

void setDictionaryDirectory(const std::string& dir) {
  std::string& override = directoryOverride();
  override = dir;
  if (!override.empty() && override.back() != pathSeparator) override.push_back(pathSeparator);
}

bool isShortDictionaryName(std::string_view name) { return name.substr(0, 10) == "vyk-short-"; }

std::string_view languagePartOf(std::string_view name) {
  // 10 and 4 are the lengths of "vyk-short-" and "vyk-", and four more characters go for ".dic",
  // which is not compared. "vyk-short-en.dic" has 16, leaving 16 - 10 - 4 = 2. The result points
  // into name's characters and must not outlive them.
  size_t prefix = isShortDictionaryName(name) ? 10 : 4;
  if (name.size() < prefix + 4) return {};
  return name.substr(prefix, name.size() - prefix - 4);
}

bool isSafeDictionaryFileName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and so be
    // refused.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x21) return false;
  }
  return true;
}

std::string dictionaryPath(std::string_view name) { return dictionaryDirectory() + std::string(name); }

std::vector<std::string> mainDictionaryPaths(std::string_view languagePart) {
  return inDirectoriesHolding("vyk-" + std::string(languagePart) + ".dic");
}

std::vector<std::string> shortDictionaryPaths(std::string_view languagePart) {
  return inDirectoriesHolding("vyk-short-" + std::string(languagePart) + ".dic");
}

std::string mainDictionaryPath(std::string_view languagePart) { return mainDictionaryPaths(languagePart).front(); }

std::string shortDictionaryPath(std::string_view languagePart) { return shortDictionaryPaths(languagePart).front(); }

FILE* openDictionaryFile(std::string_view path) {
  size_t cut = path.find_last_of(pathSeparator == '/' ? "/" : "\\/");
  // The cut keeps the separator, because the folder strings end with one. They are compared byte
  // for byte, so another spelling of the same folder is refused.
  if (cut == std::string_view::npos || !isDictionaryDirectory(path.substr(0, cut + 1))) return nullptr;
  if (!isSafeDictionaryFileName(path.substr(cut + 1))) return nullptr;
  return std::fopen(std::string(path).c_str(), "rb");
}

}  // namespace kavri
