#include "frontend/archive_header.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/line_reader.h"
#include "platform/error_text.h"
#include "platform/exit_removal.h"
#include "platform/file_system.h"

namespace kavri {

namespace {

// A name that would break the header when read back: it holds a line end or 0x1A, or its entry
// line would be longer than the line reader returns in one piece.
bool storableName(const std::string& name, long size) {
  if (name.find_first_of("\r\n\x1a") != std::string::npos) return false;
  return std::to_string(size).size() + 1 + name.size() < static_cast<size_t>(maxLineLength);
}

void failOnWriteError(FILE* archive, const char* archiveName) {
  if (std::ferror(archive)) {
    reportSystemError(archiveName);
    std::exit(1);
  }
}

// Adds one file's entry line; false when the total reached 2 GB.
bool addEntry(FILE* archive, const InputFile& input, int32_t* total, std::vector<InputFile>* written) {
  const std::string& name = input.sourcePath;
  FILE* file = openFileForReading(name);
  if (!file) {
    reportSystemError(name);
    return true;
  }
  if (sameFile(file, archive)) {  // reached under another name, or through a listing made meanwhile
    std::fclose(file);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: is the archive being written, not stored\n", name.c_str());
    return true;
  }
  int64_t length = fileLength(file);
  if (length < 0) {
    reportSystemError(name);  // not a seekable file: its size cannot be known in advance
    std::fclose(file);
    return true;
  }
  std::fclose(file);
  int32_t size = length > INT32_MAX ? -1 : static_cast<int32_t>(length);
  int32_t newTotal = static_cast<int32_t>(static_cast<uint32_t>(*total) + static_cast<uint32_t>(size));
  if (size < 0 || newTotal < 0) return false;
  if (!storableName(input.storedName, size)) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: name cannot be stored in an archive, file left out\n", name.c_str());
    return true;
  }
  *total = newTotal;
  std::fprintf(archive, "%ld\t%s\r\n", static_cast<long>(size), input.storedName.c_str());
  written->push_back(input);
  return true;
}

}  // namespace

std::vector<InputFile> writeArchiveHeader(const char* archiveName, char option, const std::vector<InputFile>& inputs) {
  // Never replace or follow anything that appeared since the existence test.
  FILE* archive = createNewFile(archiveName);
  if (!archive) {
    reportSystemError(archiveName);
    std::exit(1);
  }
  // Until the run completes: a payload cut short by a failure would later read back as stored files.
  removeAtExit(archiveName, true, archive);
  std::fprintf(archive, "%s -%c\r\n", "kavri", option);

  int32_t total = 0;
  bool withinLimit = true;
  std::vector<InputFile> written;
  for (size_t i = 0; i < inputs.size() && withinLimit; ++i) withinLimit = addEntry(archive, inputs[i], &total, &written);
  if (!withinLimit) {
    std::fflush(stdout);
    std::fprintf(stderr, "File sizes must total less than 2 gigabytes\n");
    std::fprintf(archive, "-1\tError: over 2 GB\r\n");
    keepAtExit(archiveName);  // without 0x1A it reads back as incomplete, and says why it was refused
    std::fclose(archive);
    std::exit(1);
  }
  std::putc(0x1A, archive);
  failOnWriteError(archive, archiveName);
  removeAtExit(archiveName, true);  // the stream is closed here, the file still goes if the run fails
  if (std::fclose(archive) != 0) {
    reportSystemError(archiveName);
    std::exit(1);
  }
  return written;
}

char readArchiveHeaderLine(FILE* archive, const char* archiveName) {
  const char* line = readLine(archive);
  size_t length = line ? std::strlen(line) : 0;
  if (!line || std::strncmp(line, "kavri -", 7) != 0 || line[length - 1] < '0' || line[length - 1] > '9') {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: not a kavri file\n", archiveName);
    std::exit(1);
  }
  return line[length - 1];
}

}  // namespace kavri
