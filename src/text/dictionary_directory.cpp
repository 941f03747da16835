#include "text/dictionary_directory.h"

#include "platform/executable_path.h"

namespace kavri {
namespace {

std::string& directoryOverride() {
  static std::string dir;
  return dir;
}

}  // namespace

const std::string& dictionaryDirectory() {
  static const std::string besideExecutable = executableDirectory() + "Lexavorn" + pathSeparator;
  const std::string& override = directoryOverride();
  return override.empty() ? besideExecutable : override;
}

void setDictionaryDirectory(const std::string& dir) {
  std::string& override = directoryOverride();
  override = dir;
  if (!override.empty() && override.back() != pathSeparator) override.push_back(pathSeparator);
}

bool isShortDictionaryName(std::string_view name) { return name.substr(0, 10) == "vyk-short-"; }

std::string_view languagePartOf(std::string_view name) {
  size_t prefix = isShortDictionaryName(name) ? 10 : 4;
  if (name.size() < prefix + 4) return {};
  return name.substr(prefix, name.size() - prefix - 4);
}

bool isSafeDictionaryFileName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x21) return false;
  }
  return true;
}

std::string dictionaryPath(std::string_view name) { return dictionaryDirectory() + std::string(name); }

std::string mainDictionaryPath(std::string_view languagePart) {
  return dictionaryDirectory() + "vyk-" + std::string(languagePart) + ".dic";
}

std::string shortDictionaryPath(std::string_view languagePart) {
  return dictionaryDirectory() + "vyk-short-" + std::string(languagePart) + ".dic";
}

FILE* openDictionaryFile(std::string_view path) {
  const std::string& dir = dictionaryDirectory();
  if (path.substr(0, dir.size()) != dir) return nullptr;
  if (!isSafeDictionaryFileName(path.substr(dir.size()))) return nullptr;
  return std::fopen(std::string(path).c_str(), "rb");
}

}  // namespace kavri
