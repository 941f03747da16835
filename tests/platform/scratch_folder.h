#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kavri::testing {

// A fresh folder under the system's temporary directory, removed with its contents afterwards.
// Built on the standard library alone, so the platform tests also run in the Windows build.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    for (;;) {
      path_ = std::filesystem::temp_directory_path() / ("kavri-platform-" + std::to_string(random()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string path() const { return path_.string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

// Makes a symbolic link, or reports false where the system does not let this process do so.
inline bool makeSymbolicLink(const std::string& target, const std::string& link, bool toDirectory) {
  std::error_code error;
  if (toDirectory)
    std::filesystem::create_directory_symlink(target, link, error);
  else
    std::filesystem::create_symlink(target, link, error);
  return !error;
}

}  // namespace kavri::testing
