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
#include "common/memory_ledger.h"
#include "common/progress.h"
#include "filter/filter_selection.h"
#include "frontend/archive_header.h"
#include "frontend/input_collection.h"
#include "frontend/integrity_record.h"
#include "frontend/line_reader.h"
#include "frontend/metadata_field.h"
#include "frontend/output_names.h"
#include "frontend/progress_display.h"
#include "model/history_buffer.h"
#include "model/predictor_state.h"
#include "platform/clock.h"
#include "platform/error_text.h"
#include "platform/exit_removal.h"
#include "platform/file_metadata.h"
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
  ArchiveRun(FILE* archive, const char* archiveName, CoderMode mode, const std::vector<std::string>& outputNames,
             std::vector<InputFile> inputs)
      : archive_(archive), archiveName_(archiveName), mode_(mode), outputNames_(outputNames), inputs_(std::move(inputs)) {}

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
  const std::vector<std::string>& outputNames_;
  std::vector<InputFile> inputs_;  // encode mode: where each entry of the header is read from
  size_t entryIndex_ = 0;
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
  HistoryBuffer::create(static_cast<uint32_t>(MemoryLedger::mem()) * 8);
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
  BitPredictor predictor;  // after MEM and the HistoryBuffer, which the models size themselves by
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
    if (mode_ == CoderMode::Decode && entryIndex_ < outputNames_.size()) {
      nameGiven = true;
      if (name != outputNames_[entryIndex_]) {
        name = outputNames_[entryIndex_];
        std::printf(" -> %s", name.c_str());
      }
    }
    std::printf(": ");
    if (size < 0 || total < 0) break;

    headerPosition = streamPosition(archive_);
    seekStream(archive_, coderPosition);
    progressFileBegins(name, size);
    if (mode_ == CoderMode::Encode)
      storeEntry(entryIndex_ < inputs_.size() ? inputs_[entryIndex_].sourcePath : name, size);  // read where it was found
    else
      restoreEntry(name, size, nameGiven);
    ++entryIndex_;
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
  if (mode_ == CoderMode::Decode && entryIndex_ < outputNames_.size()) std::printf("No more files to extract\n");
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
  std::unique_ptr<Filter> filter = makeFilter(name.c_str(), *coder_);
  RecordEntry entry;
  FileMetadata metadata;
  if (captureMetadata(file, &metadata)) addMetadataField(entry, metadata);
  bool complete = compressFile(*filter, file, size, *coder_, &entry.contentCrc);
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
  clearProgress();
  std::printf(" -> %4lld   \n", static_cast<long long>(streamPosition(archive_) - start));
  // The type the file was stored with: a filter that failed its check left the copy type.
  if (currentFilterType == FILTER_TEXT || currentFilterType == FILTER_BINARY_TEXT)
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
  currentFilterType = FILTER_COPY;
  currentFilterType = coder_->decodeByte();
  std::unique_ptr<Filter> filter = makeFilter(nullptr, *coder_);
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
      clearProgress();
      std::printf("differ at %d: file=%d archive=%d\n", p, fileByte, restored);
      differs = true;
    }
  }
  clearProgress();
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
  clearProgress();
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

int runArchiver(const ArchiveRequest& request) {
  const char* archiveName = request.archiveName.c_str();
  FILE* archive = std::fopen(archiveName, "rb");
  CoderMode mode = CoderMode::Decode;
  // Only a missing archive is created; any other failure to read it is reported as it is.
  if (!archive && errno != ENOENT) failWith(archiveName);
  InputList inputs;
  if (!archive) {
    mode = CoderMode::Encode;
    inputs = collectInputs(request.names, request.archiveName, shellLeavesWildcards());
    inputs.files = writeArchiveHeader(archiveName, request.optionDigit, inputs.files);
    archive = std::fopen(archiveName, "r+b");
    if (!archive) failWith(archiveName);
    removeAtExit(archiveName, true, archive);
  }
  useLargeBuffer(archive);
  installProgressDisplay(archiveName);
  ArchiveRun run(archive, archiveName, mode, request.names, std::move(inputs.files));
  int status = run.run();
  return inputs.leftOut > 0 ? 1 : status;
}

}  // namespace kavri
