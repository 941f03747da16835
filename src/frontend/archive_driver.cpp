#include "frontend/archive_driver.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "coder/payload_coder.h"
#include "common/crc32.h"
#include "filter/filter_selection.h"
#include "frontend/archive_header.h"
#include "frontend/command_line.h"
#include "frontend/integrity_record.h"
#include "frontend/line_reader.h"
#include "frontend/output_names.h"
#include "frontend/progress.h"
#include "common/memory_ledger.h"
#include "platform/clock.h"
#include "platform/error_text.h"
#include "platform/exit_removal.h"
#include "platform/file_system.h"

namespace kavri {

namespace {

// The coder and the filters move one byte per stream call; a larger buffer makes the system
// calls behind them rare.
constexpr size_t kStreamBuffer = 1 << 16;
void useLargeBuffer(FILE* stream) { std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer); }

[[noreturn]] void failWith(const std::string& name) {
  reportSystemError(name);
  std::exit(1);
}

// The decimal number at the start of an entry line; a value that does not fit in 32 bits reads
// as -1, which ends the entry loop like any negative size.
int32_t parseSize(const char* line) {
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(line, &end, 10);
  if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) return -1;
  return static_cast<int32_t>(value);
}

class ArchiveRun {
 public:
  ArchiveRun(FILE* archive, const char* archiveName, CoderMode mode, int argc, char** argv, int archiveIndex)
      : archive_(archive), archiveName_(archiveName), mode_(mode), argc_(argc), argv_(argv),
        nameIndex_(archiveIndex) {}

  int run();

 private:
  void storeEntry(const std::string& name, int32_t size);
  void restoreEntry(const std::string& name, int32_t size, bool nameGiven);
  void compareEntry(FILE* existing, Filter& filter, int32_t size);
  // Writes the restored bytes to a new file, or with a refusal (said on standard error) only
  // decodes them, as when the file cannot be created.
  void extractEntry(const std::string& name, Filter& filter, int32_t size, const char* refusal);
  void failOnArchiveError();

  FILE* archive_;
  const char* archiveName_;
  CoderMode mode_;
  int argc_;
  char** argv_;
  int nameIndex_;
  PayloadCoder* coder_ = nullptr;
  IntegrityRecord record_;
};

// The CRC-32 of the archive bytes from position `from` up to `to`, exclusive.
uint32_t crcOfRange(FILE* archive, int64_t from, int64_t to) {
  Crc32 crc;
  seekStream(archive, from);
  for (int64_t at = from; at < to; ++at) {
    int c = std::getc(archive);
    if (c == EOF) break;
    crc.add(static_cast<uint8_t>(c));
  }
  return crc.value();
}

void ArchiveRun::failOnArchiveError() {
  if (std::ferror(archive_)) failWith(archiveName_);
}

int ArchiveRun::run() {
  char option = readArchiveHeaderLine(archive_, archiveName_);
  MemoryLedger::setMem(65536 << (option - '0'));
  BitPredictor predictor;  // after MEM, which it and its models size themselves by
  int64_t headerPosition = streamPosition(archive_);

  if (mode_ == CoderMode::Decode) {
    int c;
    while ((c = std::getc(archive_)) != 0x1A) {
      if (c == EOF) {
        std::fflush(stdout);
        std::fprintf(stderr, "Archive %s is incomplete\n", archiveName_);
        std::exit(1);
      }
    }
  } else {
    fileLength(archive_);  // to the end, where the payload is appended
  }
  PayloadCoder coder(mode_, archive_, predictor);
  coder_ = &coder;
  int64_t coderPosition = streamPosition(archive_);
  const int64_t payloadStart = mode_ == CoderMode::Encode ? coderPosition : coderPosition - 4;
  seekStream(archive_, headerPosition);

  int32_t total = 0;
  while (const char* line = readLine(archive_)) {
    int32_t size = parseSize(line);
    total = static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(size));
    const char* tab = std::strchr(line, '\t');
    std::string name = tab ? tab + 1 : "";
    std::printf("%ld\t%s", static_cast<long>(size), name.c_str());
    bool nameGiven = false;
    if (mode_ == CoderMode::Decode) {
      ++nameIndex_;
      if (nameIndex_ < argc_) {
        nameGiven = true;
        if (name != argv_[nameIndex_]) {
          name = argv_[nameIndex_];
          std::printf(" -> %s", name.c_str());
        }
      }
    }
    std::printf(": ");
    if (size < 0 || total < 0) break;

    headerPosition = streamPosition(archive_);
    seekStream(archive_, coderPosition);
    if (mode_ == CoderMode::Encode)
      storeEntry(name, size);
    else
      restoreEntry(name, size, nameGiven);
    coderPosition = streamPosition(archive_);
    seekStream(archive_, headerPosition);
  }

  seekStream(archive_, coderPosition);
  coder.flush();
  if (mode_ == CoderMode::Encode) {
    record_.headerCrc = crcOfRange(archive_, 0, payloadStart);
    std::vector<uint8_t> bytes = encodeIntegrityRecord(record_);
    fileLength(archive_);
    std::fwrite(bytes.data(), 1, bytes.size(), archive_);
  }
  if (mode_ == CoderMode::Decode && nameIndex_ < argc_ - 1) std::printf("No more files to extract\n");
  if (mode_ == CoderMode::Encode && std::fflush(archive_) != 0) failWith(archiveName_);
  failOnArchiveError();
  long long archiveSize = fileLength(archive_);
  if (mode_ == CoderMode::Encode)
    std::printf("%ld -> %lld", static_cast<long>(total), archiveSize);
  else
    std::printf("%lld -> %ld", archiveSize, static_cast<long>(total));
  int64_t elapsed = millisecondClock() - MemoryLedger::startTime();
  if (archiveSize > 0 && total > 0 && elapsed > 0)
    std::printf(" (%1.4f bpc) in %1.2f sec (%1.3f KB/sec)", archiveSize * 8.0 / total, elapsed / 1000.0,
                total * 0.001 * 1000 / elapsed);
  std::printf("\n");
  if (mode_ == CoderMode::Encode) removeAtExit(archiveName_, true);  // hand the stream back before closing it
  if (std::fclose(archive_) != 0) failWith(archiveName_);
  if (mode_ == CoderMode::Encode) keepAtExit(archiveName_);
  return 0;
}

void ArchiveRun::storeEntry(const std::string& name, int32_t size) {
  FILE* file = openFileForReading(name);  // refuses a directory, which it may have become since it was listed
  if (!file) failWith(name);
  useLargeBuffer(file);
  int64_t start = streamPosition(archive_);
  int type = chooseFilterType(name.c_str());
  std::unique_ptr<Filter> filter = makeFilter(type, *coder_);
  RecordEntry entry;
  bool complete = compressFile(*filter, type, file, size, *coder_, &entry.contentCrc);
  failOnArchiveError();
  if (!complete) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: file changed while it was being stored\n", name.c_str());
    std::exit(1);
  }
  // The archive holds what the header promised; bytes added since the listing are not stored.
  if (std::getc(file) != EOF) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: file grew while it was being stored, its first %ld bytes are stored\n", name.c_str(),
                 static_cast<long>(size));
  }
  std::printf(" -> %4lld   \n", static_cast<long long>(streamPosition(archive_) - start));
  // The type the file was stored with: a filter that failed its check left the copy type.
  const int storedType = coder_->predictor().state().filterType;
  if (storedType == FILTER_TEXT || storedType == FILTER_BINARY_TEXT)
    if (std::optional<uint32_t> crc = filter->dictionaryContentCrc()) entry.setDictionaryCrc(*crc);
  record_.entries.push_back(std::move(entry));
  filter.reset();
  std::fclose(file);
}

void ArchiveRun::restoreEntry(const std::string& name, int32_t size, bool nameGiven) {
  // A stored name that leads to anything but a regular file (a pipe, a device, a directory) is not
  // even opened: an open can wait for ever or have effects of its own. A name typed by the user is theirs.
  bool special = !nameGiven && isSpecialFile(name);
  FILE* existing = special ? nullptr : std::fopen(name.c_str(), "rb");
  if (existing) useLargeBuffer(existing);
  std::unique_ptr<Filter> filter = makeFilter(decodeTypeByte(*coder_), *coder_);
  filter->decodedSize = size;
  if (existing) {
    compareEntry(existing, *filter, size);
    std::fclose(existing);
    return;
  }
  // A stored name is trusted only inside the current directory.
  const char* refusal = nullptr;
  if (special)
    refusal = "not a regular file";
  else if (!nameGiven && (isUnsafeStoredName(name) || passesThroughSymbolicLink(name)))
    refusal = "unsafe name";
  extractEntry(name, *filter, size, refusal);
}

void ArchiveRun::compareEntry(FILE* existing, Filter& filter, int32_t size) {
  bool differs = false;
  for (int32_t p = 0; p < size; ++p) {
    showProgress(p);
    int fileByte = differs ? -1 : std::getc(existing);
    int restored = filter.decode();
    if (fileByte != restored && !differs) {
      std::printf("differ at %d: file=%d archive=%d\n", p, fileByte, restored);
      differs = true;
    }
  }
  if (differs) return;
  std::printf(std::getc(existing) != EOF ? "file is longer\n" : "identical  \n");
}

void ArchiveRun::extractEntry(const std::string& name, Filter& filter, int32_t size, const char* refusal) {
  FILE* output = nullptr;
  if (refusal) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), refusal);
  } else {
    createParentDirectories(name);
    output = createOutputFile(name);
    if (!output) {
      reportSystemError(name);
    } else {
      useLargeBuffer(output);
      removeAtExit(name, true, output);  // a failure on the way, here or in the filter, leaves no partial file
    }
  }
  for (int32_t p = 0; p < size; ++p) {
    showProgress(p);
    int restored = filter.decode();
    if (output) std::putc(restored, output);
  }
  if (!output) {
    std::printf("skipped    \n");
    return;
  }
  bool failed = std::ferror(output) != 0;
  removeAtExit(name, true);  // hand the stream back before closing it
  if (std::fclose(output) != 0) failed = true;
  if (failed) failWith(name);
  keepAtExit(name);
  std::printf("extracted  \n");
}

}  // namespace

int runArchiver(int argc, char** argv) {
  if (argc < 2) {
    printUsage();
    return 0;
  }
  int consumed = 0;
  char option = optionCharacter(argc, argv, &consumed);
  if (option < '0' || option > '9') {
    std::fflush(stdout);
    std::fprintf(stderr, "Bad option -%c (use -0 to -9)\n", option);
    std::exit(1);
  }
  int archiveIndex = 1 + consumed;
  if (archiveIndex >= argc) {
    printUsage();
    return 0;
  }
  const char* archiveName = argv[archiveIndex];
  FILE* archive = std::fopen(archiveName, "rb");
  CoderMode mode = CoderMode::Decode;
  // Only a missing archive is created; any other failure to read it is reported as it is.
  if (!archive && errno != ENOENT) failWith(archiveName);
  if (!archive) {
    mode = CoderMode::Encode;
    writeArchiveHeader(archiveName, option, argc - archiveIndex - 1, argv + archiveIndex + 1);
    archive = std::fopen(archiveName, "r+b");
    if (!archive) failWith(archiveName);
    removeAtExit(archiveName, true, archive);
  }
  useLargeBuffer(archive);
  ArchiveRun run(archive, archiveName, mode, argc, argv, archiveIndex);
  return run.run();
}

}  // namespace kavri
