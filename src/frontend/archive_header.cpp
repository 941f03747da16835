#include "frontend/archive_header.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "frontend/line_reader.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/run_end.h"

namespace kavri {

namespace {

// A name that would break the header when read back: it holds a line end or 0x1A, or its entry
// line would be longer than the line reader returns in one piece.
bool storableName(const std::string& name, long size) {
  if (name.find_first_of("\r\n\x1a") != std::string::npos) return false;
  return std::to_string(size).size() + 1 + name.size() < static_cast<size_t>(maxLineLength);
}

enum class Listing { Added, LeftOut, Skipped, OverLimit };

// Adds one file's entry line, and its size to input.
Listing addEntry(FILE* archive, InputFile& input, int32_t* total) {
  const std::string& name = input.sourcePath;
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
  if (sameFile(file, archive)) {  // reached under another name, or through a listing made meanwhile
    std::fclose(file);
    reportProblem(name, "is the archive being written, not stored");
    return Listing::Skipped;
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
  if (!storableName(input.storedName, size)) {
    reportProblem(name, "not stored: the name cannot be stored in an archive");
    return Listing::LeftOut;
  }
  *total = newTotal;
  input.size = size;
  std::fprintf(archive, "%ld\t%s\r\n", static_cast<long>(size), input.storedName.c_str());
  return Listing::Added;
}

}  // namespace

int writeArchiveHeader(FILE* archive, const std::string& archiveName, char option, const std::vector<std::string>& names,
                       std::vector<InputFile>* written) {
  std::fprintf(archive, "%s -%c\r\n", "kavri", option);
  int32_t total = 0;
  int leftOut = 0;
  Listing listing = Listing::Added;
  leftOut += collectInputs(names, archiveName, shellLeavesWildcards(), [&](InputFile& input) {
    listing = addEntry(archive, input, &total);
    if (listing == Listing::LeftOut) ++leftOut;
    if (listing == Listing::Added) written->push_back(input);
    return listing != Listing::OverLimit;
  });
  // The staged archive goes with the run: no archive is left under its name.
  if (listing == Listing::OverLimit) failRun("File sizes must total less than 2 gigabytes");
  std::putc(0x1A, archive);
  if (std::fflush(archive) != 0 || std::ferror(archive)) failWithSystemError(archiveName, "cannot write");
  return leftOut;
}

bool parseEntryLine(const char* line, int32_t* size, std::string* name) {
  const char* at = line;
  while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
  if (*at == '+') ++at;
  if (*at < '0' || *at > '9') return false;
  int64_t value = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    value = value * 10 + (*at - '0');
    if (value > INT32_MAX) return false;
  }
  if (*at != '\t' && *at != '\0') return false;
  *size = static_cast<int32_t>(value);
  *name = *at == '\t' ? at + 1 : "";
  return true;
}

char readArchiveHeaderLine(FILE* archive, const std::string& archiveName) {
  const char* line = readLine(archive);
  size_t length = line ? std::strlen(line) : 0;
  if (!line || std::strncmp(line, "kavri -", 7) != 0 || line[length - 1] < '0' || line[length - 1] > '9')
    failRun(archiveName + ": not a kavri file");
  return line[length - 1];
}

}  // namespace kavri
