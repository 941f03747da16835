#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "text/dictionary_directory.h"

namespace kavri::testing_support {

inline std::string fixturePath(const std::string& name) {
  return std::string(KAVRI_SOURCE_DIR) + "/tests/text/fixtures/" + name;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory under /tmp, removed with everything in it when the test ends. Also puts the
// dictionary directory back to its default.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/kavri-text-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchDirectory() {
    setDictionaryDirectory("");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  std::string write(const std::string& name, const std::string& bytes) const {
    std::string full = file(name);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
  }
  std::string copyFixture(const std::string& fixture, const std::string& name) const {
    return write(name, readFile(fixturePath(fixture)));
  }

 private:
  std::string path_;
};

// A dictionary file: line 1, six charset pairs (upper, lower), then one word per line.
inline std::string dictionaryText(const std::string& header, const std::string (&pairs)[12],
                                  const std::string& words, const char* lineEnd = "\n") {
  std::string text = header + lineEnd;
  for (const std::string& line : pairs) text += line + lineEnd;
  return text + words;
}

inline const std::string (&noCharsets())[12] {
  static const std::string empty[12];
  return empty;
}

}  // namespace kavri::testing_support
