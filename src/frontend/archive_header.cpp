#include "frontend/archive_header.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "frontend/line_reader.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/run_end.h"
#include "platform/standard_streams.h"

namespace kavri {

namespace {

// A name that would break the header when read back: it holds a line end or 0x1A, or its entry
// line would be longer than the line reader returns in one piece.
bool storableName(const std::string& name, long size) {
  if (name.find_first_of("\r\n\x1a") != std::string::npos) return false;
  return std::to_string(size).size() + 1 + name.size() < static_cast<size_t>(maxLineLength);
}

enum class Listing { Added, LeftOut, OverLimit };

// Adds one file's entry line.
Listing addEntry(FILE* archive, const std::string& name, int32_t* total) {
  // Opening a pipe or a device can wait for ever or have effects of its own: only regular files
  // are opened at all.
  if (isSpecialFile(name)) {
    if (isDirectory(name)) {
      errno = EISDIR;
      reportSystemError(name, "not stored");
    } else {
      reportProblem(name, "not stored: not a regular file");
    }
    return Listing::LeftOut;
  }
  FILE* file = openFileForReading(name);
  if (!file) {
    reportSystemError(name, "not stored");
    return Listing::LeftOut;
  }
  int64_t length = fileLength(file);
  if (length < 0) {
    reportSystemError(name, "not stored");  // not a seekable file: its size cannot be known in advance
    std::fclose(file);
    return Listing::LeftOut;
  }
  std::fclose(file);
  int32_t size = length > INT32_MAX ? -1 : static_cast<int32_t>(length);
  int32_t newTotal = static_cast<int32_t>(static_cast<uint32_t>(*total) + static_cast<uint32_t>(size));
  if (size < 0 || newTotal < 0) return Listing::OverLimit;
  if (!storableName(name, size)) {
    reportProblem(name, "not stored: the name cannot be stored in an archive");
    return Listing::LeftOut;
  }
  *total = newTotal;
  std::fprintf(archive, "%ld\t%s\r\n", static_cast<long>(size), name.c_str());
  return Listing::Added;
}

}  // namespace

int writeArchiveHeader(FILE* archive, const std::string& archiveName, char option, const std::vector<std::string>& names) {
  std::fprintf(archive, "%s -%c\r\n", "kavri", option);
  int32_t total = 0;
  int leftOut = 0;
  Listing listing = Listing::Added;
  auto add = [&](const std::string& name) {
    listing = addEntry(archive, name, &total);
    if (listing == Listing::LeftOut) ++leftOut;
  };
  if (names.empty()) {
    useBinaryStandardStreams();
    std::printf("Enter names of files to compress, followed by blank line\n");
    std::fflush(stdout);
    while (const char* line = readLine(stdin)) {
      if (!*line) break;
      add(line);
      if (listing == Listing::OverLimit) break;
    }
  } else {
    for (size_t i = 0; i < names.size() && listing != Listing::OverLimit; ++i) add(names[i]);
  }
  // The staged archive goes with the run: no archive is left under its name.
  if (listing == Listing::OverLimit) failRun("File sizes must total less than 2 gigabytes");
  std::putc(0x1A, archive);
  if (std::fflush(archive) != 0 || std::ferror(archive)) failWithSystemError(archiveName, "cannot write");
  return leftOut;
}

char readArchiveHeaderLine(FILE* archive, const std::string& archiveName) {
  const char* line = readLine(archive);
  size_t length = line ? std::strlen(line) : 0;
  if (!line || std::strncmp(line, "kavri -", 7) != 0 || line[length - 1] < '0' || line[length - 1] > '9')
    failRun(archiveName + ": not a kavri file");
  return line[length - 1];
}

}  // namespace kavri
