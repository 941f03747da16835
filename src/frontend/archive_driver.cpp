#include "frontend/archive_driver.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coder/encode_pipeline.h"
#include "coder/payload_coder.h"
#include "common/crc32.h"
#include "common/memory_ledger.h"
#include "common/progress.h"
#include "filter/filter_selection.h"
#include "frontend/archive_header.h"
#include "frontend/archive_listing.h"
#include "frontend/input_collection.h"
#include "frontend/integrity_record.h"
#include "frontend/line_reader.h"
#include "frontend/metadata_field.h"
#include "frontend/output_names.h"
#include "frontend/progress_display.h"
#include "model/map_scheduler.h"
#include "platform/clock.h"
#include "platform/error_text.h"
#include "platform/file_metadata.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"
#include "platform/path_separator.h"
#include "platform/run_end.h"
#include "platform/standard_streams.h"
#include "platform/staged_file.h"
#include "platform/temporary_file.h"
#include "platform/unlocked_io.h"
#include "text/dictionary_directory.h"

namespace kavri {

namespace {

// The coder and the filters move one byte per stream call; a larger buffer makes the system
// calls behind them rare.
constexpr size_t kStreamBuffer = 1 << 16;
void useLargeBuffer(FILE* stream) { std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer); }

// The CRC-32 of the archive bytes from position `from` up to `to`, exclusive.
uint32_t crcOfRange(FILE* archive, int64_t from, int64_t to) {
  Crc32 crc;
  seekStream(archive, from);
  for (int64_t at = from; at < to; ++at) {
    int c = getcUnlocked(archive);
    if (c == EOF) break;
    crc.add(static_cast<uint8_t>(c));
  }
  return crc.value();
}

std::string hex(uint32_t value) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08" PRIx32, value);
  return digits;
}

// Sets MEM from the header's option digit and creates what the models size themselves by.
void setUpModels(FILE* archive, const std::string& archiveName) {
  char option = readArchiveHeaderLine(archive, archiveName);
  MemoryLedger::setMem(65536 << (option - '0'));
}

// "%ld\t%s" with the stored name, " -> %s" with an output name that differs, then ": ", shown
// at once so that a user (or a test) sees which file is being worked on.
void printEntryLine(int32_t size, const std::string& storedName, const std::string& name) {
  std::printf("%ld\t%s", static_cast<long>(size), storedName.c_str());
  if (name != storedName) std::printf(" -> %s", name.c_str());
  std::printf(": ");
  std::fflush(stdout);
}

void printRate(long long archiveSize, long long total) {
  int64_t elapsed = millisecondClock() - MemoryLedger::startTime();
  if (archiveSize > 0 && total > 0 && elapsed > 0)
    std::printf(" (%1.4f bpc) in %1.2f sec (%1.3f KB/sec)", archiveSize * 8.0 / total, elapsed / 1000.0,
                total * 0.001 * 1000 / elapsed);
}

// ---------------------------------------------------------------------------------------------
// Creation

class CreateRun {
 public:
  // inputs: where each entry of the header is read from, in header order.
  CreateRun(FILE* archive, const std::string& archiveName, const std::vector<InputFile>& inputs)
      : archive_(archive), archiveName_(archiveName), inputs_(inputs) {}

  // Codes every entry of the header just written, then the flush byte and the integrity record.
  // Returns the total of the stored sizes.
  int32_t run();

 private:
  void storeEntry(const std::string& name, int32_t size);
  void failOnArchiveError() {
    if (std::ferror(archive_)) failWithSystemError(archiveName_, "cannot write");
  }

  FILE* archive_;
  const std::string& archiveName_;
  const std::vector<InputFile>& inputs_;
  PayloadCoder* coder_ = nullptr;
  IntegrityRecord record_;
};

int32_t CreateRun::run() {
  setUpModels(archive_, archiveName_);
  int64_t headerPosition = streamPosition(archive_);
  const int64_t payloadStart = fileLength(archive_);  // the payload is appended after the header
  BitPredictor predictor;  // after MEM, which it and its models size themselves by
  PayloadCoder coder(CoderMode::Encode, archive_, predictor);
  // With a second thread the mixing and coding run behind the models on it (same bytes).
  std::unique_ptr<EncodePipeline> pipeline;
  if (encodeOnTwoThreads()) {
    pipeline = std::make_unique<EncodePipeline>(predictor, archive_);
    if (pipeline->running())
      coder.codeElsewhere(pipeline.get());
    else
      pipeline.reset();
  }
  coder_ = &coder;
  int64_t coderPosition = payloadStart;
  seekStream(archive_, headerPosition);

  int32_t total = 0;
  while (const char* line = readLine(archive_)) {
    int32_t size = 0;
    std::string name;
    parseEntryLine(line, &size, &name);  // written by this run: always well-formed
    total += size;
    printEntryLine(size, name, name);
    headerPosition = streamPosition(archive_);
    seekStream(archive_, coderPosition);
    progressFileBegins(name, size);
    size_t index = record_.entries.size();
    storeEntry(index < inputs_.size() ? inputs_[index].sourcePath : name, size);  // read where it was found
    coderPosition = streamPosition(archive_);
    seekStream(archive_, headerPosition);
  }

  seekStream(archive_, coderPosition);
  coder.flush();
  record_.headerCrc = crcOfRange(archive_, 0, payloadStart);
  std::vector<uint8_t> bytes = encodeIntegrityRecord(record_);
  fileLength(archive_);  // back to the end, right after the flush byte
  std::fwrite(bytes.data(), 1, bytes.size(), archive_);
  if (std::fflush(archive_) != 0) failWithSystemError(archiveName_, "cannot write");
  failOnArchiveError();
  return total;
}

void CreateRun::storeEntry(const std::string& name, int32_t size) {
  FILE* file = openFileForReading(name);  // refuses a directory, which it may have become since it was listed
  if (!file) failWithSystemError(name, "cannot read");
  useLargeBuffer(file);
  int64_t start = streamPosition(archive_);
  int type = chooseFilterType(name.c_str());
  std::unique_ptr<Filter> filter = makeFilter(type, *coder_);
  RecordEntry entry;
  FileMetadata metadata;
  if (captureMetadata(file, &metadata)) addMetadataField(entry, metadata);
  bool complete = compressFile(*filter, type, file, size, *coder_, &entry.contentCrc);
  coder_->settle();
  failOnArchiveError();
  if (!complete) failRun(name + ": file changed while it was being stored");
  // The archive holds what the header promised; bytes added since the listing are not stored.
  if (getcUnlocked(file) != EOF)
    reportProblem(name, "file grew while it was being stored, its first " + std::to_string(size) + " bytes are stored");
  clearProgress();
  std::printf(" -> %4lld   \n", static_cast<long long>(streamPosition(archive_) - start));
  // The type the file was stored with: a filter that failed its check left the copy type.
  const int storedType = coder_->predictor().state().filterType;
  if (storedType == FILTER_TEXT || storedType == FILTER_BINARY_TEXT)
    if (std::optional<uint32_t> crc = filter->dictionaryContentCrc()) entry.setDictionaryCrc(*crc);
  record_.entries.push_back(std::move(entry));
  filter.reset();
  std::fclose(file);
}

// ---------------------------------------------------------------------------------------------
// Reading: extraction, comparison and test

// A decoded entry: what was restored and where it went, until it is checked against the record.
struct DecodedEntry {
  size_t index = 0;
  std::string name;
  uint32_t crc = 0;
  std::optional<uint32_t> dictionaryCrc;
  int64_t bytesRead = 0;               // payload bytes the coder had read when the entry was done
  std::unique_ptr<StagedFile> output;  // extraction only: the restored file, not yet in place
};

class ReadRun {
 public:
  ReadRun(FILE* archive, const std::string& archiveName, const std::vector<std::string>& outputNames, ReadMode mode)
      : archive_(archive), archiveName_(archiveName), outputNames_(outputNames), mode_(mode) {}

  int run();

 private:
  void restoreEntry(size_t index, const std::string& name, int32_t size, bool nameGiven);
  // Where an entry's restored bytes go: compared with *existing (opened here), written to
  // entry.output (staged here), only decoded (test mode), or decoded and dropped after a refusal
  // or a failure to create the output, which has been said.
  enum class Target { Compare, Write, Discard, Skip };
  Target chooseTarget(const std::string& name, bool nameGiven, DecodedEntry& entry, FILE** existing);
  // A reason not to write the output of a stored name, or null.
  const char* refusalFor(const std::string& name, bool nameGiven) const;
  int nextRestored(Filter& filter, Crc32& crc);
  void compareEntry(FILE* existing, Filter& filter, int32_t size, Crc32& crc);
  void settle(DecodedEntry& entry, const RecordEntry* expected, bool sameLine);
  void place(DecodedEntry& entry, bool verified, bool sameLine);
  void dropUnverified(DecodedEntry& entry, const std::string& why);
  void checkPayloadEnd(uint32_t headerCrc, size_t entryCount);
  void reportTruncation(uint32_t headerCrc);
  bool settleWithRecordFurtherOn(uint32_t headerCrc, const char* damage);
  void printTotals(int32_t total);
  void fail(const std::string& name, const std::string& why) {
    reportProblem(name, why);
    ++failed_;
  }

  FILE* archive_;
  const std::string& archiveName_;
  const std::vector<std::string>& outputNames_;
  ReadMode mode_;
  PayloadCoder* coder_ = nullptr;
  int64_t payloadStart_ = 0;
  int64_t available_ = 0;
  bool recordAtEnd_ = false;  // the record was found from the end: each entry is checked at once
  int64_t newerRecordStart_ = -1;  // where an intact record of a newer version ends the archive
  IntegrityRecord record_;
  std::vector<DecodedEntry> waiting_;  // decoded while the record is not known yet
  bool cutShort_ = false;  // the payload needs bytes the archive does not hold: nothing more is decoded
  int extracted_ = 0, identical_ = 0, differ_ = 0, verified_ = 0, unverified_ = 0, failed_ = 0;
};

int ReadRun::run() {
  setUpModels(archive_, archiveName_);
  int64_t headerPosition = streamPosition(archive_);
  for (int c; (c = getcUnlocked(archive_)) != 0x1A;)
    if (c == EOF) failRun("Archive " + archiveName_ + " is incomplete");
  payloadStart_ = streamPosition(archive_);
  const uint32_t headerCrc = crcOfRange(archive_, 0, payloadStart_);
  int64_t recordStart = 0;
  const RecordStatus endStatus = findIntegrityRecordAtEnd(archive_, payloadStart_, record_, &recordStart);
  recordAtEnd_ = endStatus == RecordStatus::Valid;
  if (endStatus == RecordStatus::NewerVersion) newerRecordStart_ = recordStart;
  // A flipped size digit or name byte would otherwise be extracted under a wrong name.
  if (recordAtEnd_ && record_.headerCrc != headerCrc)
    failRun(archiveName_ + ": damaged header: it does not match the archive's integrity record");
  available_ = (recordAtEnd_ ? recordStart : fileLength(archive_)) - payloadStart_;

  seekStream(archive_, payloadStart_);
  BitPredictor predictor;
  PayloadCoder coder(CoderMode::Decode, archive_, predictor, available_);
  coder_ = &coder;
  int64_t coderPosition = streamPosition(archive_);
  seekStream(archive_, headerPosition);

  int32_t total = 0;
  size_t index = 0;
  bool headerDamaged = false;
  while (const char* line = readLine(archive_)) {
    int32_t size = 0;
    std::string storedName;
    const bool parsed = parseEntryLine(line, &size, &storedName);
    // The total stays that of the entries before a damaged one, never a wrapped sum.
    const int32_t totalWith = static_cast<int32_t>(uint32_t(total) + uint32_t(size));
    if (!parsed || totalWith < 0) {
      fail(archiveName_, "damaged header, entry " + std::to_string(index + 1));
      headerDamaged = true;
      break;
    }
    total = totalWith;
    bool nameGiven = mode_ == ReadMode::ExtractOrCompare && index < outputNames_.size();
    std::string name = nameGiven ? outputNames_[index] : storedName;
    printEntryLine(size, storedName, name);
    headerPosition = streamPosition(archive_);
    seekStream(archive_, coderPosition);
    progressFileBegins(name, size);
    restoreEntry(index++, name, size, nameGiven);
    if (cutShort_) break;
    coderPosition = streamPosition(archive_);
    seekStream(archive_, headerPosition);
  }
  if (!cutShort_ && mode_ == ReadMode::ExtractOrCompare && index < outputNames_.size())
    std::printf("No more files to extract\n");
  if (cutShort_ || coder.overran()) {
    reportTruncation(headerCrc);
  } else if (headerDamaged) {
    for (DecodedEntry& entry : waiting_) dropUnverified(entry, "the archive's header is damaged");
  } else {
    if (recordAtEnd_ && index != record_.entries.size())
      fail(archiveName_, "damaged: its integrity record lists " + std::to_string(record_.entries.size()) +
                             " files, its header " + std::to_string(index));
    checkPayloadEnd(headerCrc, index);
  }

  printTotals(total);
  std::fclose(archive_);
  // Testing promises more than extracting: that every file was verified.
  return failed_ > 0 || unverified_ > 0 ? 1 : 0;
}

// "%lld -> %ld" with the archive size and the total, the rate, and what became of the files.
void ReadRun::printTotals(int32_t total) {
  long long archiveSize = fileLength(archive_);
  std::printf("%lld -> %ld", archiveSize, static_cast<long>(total));
  printRate(archiveSize, total);
  const std::pair<int, const char*> counts[] = {{extracted_, "extracted"}, {identical_, "identical"},
                                                {differ_, differ_ == 1 ? "differs" : "differ"},
                                                {verified_, "verified"}, {unverified_, "not verified"},
                                                {failed_, "failed"}};
  for (auto& [count, word] : counts)
    if (count > 0) std::printf(", %d %s", count, word);
  std::printf("\n");
}

const char* ReadRun::refusalFor(const std::string& name, bool nameGiven) const {
  // A stored name is trusted only inside the current directory; a name typed by the user is theirs.
  if (nameGiven) return nullptr;
  if (isUnsafeStoredName(name) || passesThroughSymbolicLink(name)) return "unsafe name";
  if (isSymbolicLink(name)) return "not written: a symbolic link of that name is in the way";
  return nullptr;
}

ReadRun::Target ReadRun::chooseTarget(const std::string& name, bool nameGiven, DecodedEntry& entry, FILE** existing) {
  if (mode_ == ReadMode::Test) return Target::Discard;
  // A stored name that leads to anything but a regular file (a pipe, a device, a directory) is
  // not even opened: an open can wait for ever or have effects of its own.
  const char* refusal = nullptr;
  if (!nameGiven && isSpecialFile(name)) {
    refusal = "not a regular file";
  } else if ((*existing = std::fopen(name.c_str(), "rb")) != nullptr) {
    useLargeBuffer(*existing);
    return Target::Compare;
  } else {
    refusal = refusalFor(name, nameGiven);
  }
  if (refusal) {
    reportProblem(name, refusal);
    return Target::Skip;
  }
  createParentDirectories(name);
  entry.output = std::make_unique<StagedFile>(name);
  if (!entry.output->stream()) {
    reportSystemError(name, "cannot create");
    entry.output.reset();
    return Target::Skip;
  }
  useLargeBuffer(entry.output->stream());
  return Target::Write;
}

void ReadRun::restoreEntry(size_t index, const std::string& name, int32_t size, bool nameGiven) {
  DecodedEntry entry;
  entry.index = index;
  entry.name = name;
  FILE* existing = nullptr;
  Target target = chooseTarget(name, nameGiven, entry, &existing);
  // The text transform's scratch file goes beside the file being written.
  setScratchDirectory(target == Target::Write ? directoryOf(name) : systemTemporaryDirectory());

  const int type = decodeTypeByte(*coder_);
  cutShort_ = coder_->overran();
  std::unique_ptr<Filter> filter = makeFilter(type, *coder_);
  filter->decodedSize = size;
  if (recordAtEnd_ && index < record_.entries.size()) filter->expectedDictionaryCrc = record_.entries[index].dictionaryCrc();
  Crc32 crc;
  if (target == Target::Compare) {
    compareEntry(existing, *filter, size, crc);
    std::fclose(existing);
  } else {
    FILE* out = entry.output ? entry.output->stream() : nullptr;
    for (int32_t p = 0; p < size && !cutShort_ && filter->failure.empty(); ++p) {
      showProgress(p);
      int restored = nextRestored(*filter, crc);
      if (out) putcUnlocked(restored, out);
    }
  }
  clearProgress();
  if (cutShort_) {
    std::printf(recordAtEnd_ ? "damaged\n" : "truncated\n");
    return;  // the staged output goes with entry
  }
  entry.crc = crc.value();
  entry.dictionaryCrc = filter->dictionaryContentCrc();
  entry.bytesRead = coder_->bytesRead();

  if (!filter->failure.empty()) {
    std::printf("failed\n");
    fail(name, "cannot be restored: " + filter->failure);
    return;
  }
  if (target == Target::Skip) {
    std::printf("skipped    \n");
    ++failed_;
    return;
  }
  // Set on the staged file, so that it is in place with its time and mode or not at all.
  if (entry.output && recordAtEnd_ && index < record_.entries.size()) {
    if (std::optional<FileMetadata> metadata = metadataOf(record_.entries[index]))
      if (!restoreMetadata(entry.output->stream(), *metadata)) reportSystemError(name, "time or mode not restored");
  }
  // Not synced: the archive it comes from is still there if a crash loses it.
  if (entry.output && !entry.output->finish(false)) {
    std::printf("failed\n");
    reportSystemError(name, "cannot write");
    ++failed_;
    return;
  }
  if (recordAtEnd_) {
    settle(entry, index < record_.entries.size() ? &record_.entries[index] : nullptr, true);
  } else {
    if (target != Target::Compare) std::printf("decoded, checked at the end\n");
    waiting_.push_back(std::move(entry));
  }
}

int ReadRun::nextRestored(Filter& filter, Crc32& crc) {
  int restored = filter.decode();
  if (coder_->overran()) cutShort_ = true;
  // A stored stream restores every byte its header size counts (creation checks that), so one
  // that ends first is damaged, or the size is; the rest would only be 0xFF bytes.
  if (restored < 0 && filter.failure.empty()) filter.failure = "damaged: its stream ends before the size in the header";
  crc.add(static_cast<uint8_t>(restored));
  return restored;
}

void ReadRun::compareEntry(FILE* existing, Filter& filter, int32_t size, Crc32& crc) {
  bool differs = false;
  for (int32_t p = 0; p < size && !cutShort_ && filter.failure.empty(); ++p) {
    showProgress(p);
    int fileByte = differs ? -1 : getcUnlocked(existing);
    int restored = nextRestored(filter, crc);
    if (fileByte != restored && !differs) {
      clearProgress();
      std::printf("differ at %d: file=%d archive=%d\n", p, fileByte, restored);
      differs = true;
    }
  }
  if (cutShort_ || !filter.failure.empty()) return;  // said by the caller
  if (!differs && getcUnlocked(existing) != EOF) {
    std::printf("file is longer\n");
    differs = true;
  }
  if (differs) {
    ++differ_;
  } else {
    std::printf("identical  \n");
    ++identical_;
  }
}

// Checks a decoded entry against its record entry and, when it is right, puts it in place.
void ReadRun::settle(DecodedEntry& entry, const RecordEntry* expected, bool sameLine) {
  std::string why;
  if (!expected) {
    why = "damaged: the archive's integrity record has no entry for it";
  } else if (expected->dictionaryCrc() && entry.dictionaryCrc && *expected->dictionaryCrc() != *entry.dictionaryCrc) {
    why = "cannot be restored: the dictionaries in " + dictionaryDirectory() +
          " differ from those the archive was made with";
  } else if (expected->contentCrc != entry.crc) {
    why = "damaged (CRC expected " + hex(expected->contentCrc) + ", found " + hex(entry.crc) + ")";
  }
  if (why.empty()) {
    place(entry, true, sameLine);
    return;
  }
  if (entry.output) entry.output->discard();
  // A comparison has already ended its line.
  if (sameLine && (entry.output || mode_ == ReadMode::Test))
    std::printf(why.rfind("damaged", 0) == 0 ? "damaged\n" : "failed\n");
  fail(entry.name, why);
}

void ReadRun::place(DecodedEntry& entry, bool verified, bool sameLine) {
  const char* result = verified ? "" : ", not verified";
  if (!sameLine) std::printf("%s: ", entry.name.c_str());
  if (mode_ == ReadMode::Test) {
    std::printf(verified ? "verified\n" : "decoded, not verified\n");
    ++(verified ? verified_ : unverified_);
    return;
  }
  if (!entry.output) {
    if (!sameLine) std::printf("compared%s\n", result);  // the comparison said the rest
    return;
  }
  stopIfInterrupted();
  switch (entry.output->moveIntoPlace()) {
    case StagedFile::Placement::Placed:
      std::printf("extracted%s  \n", result);
      ++extracted_;
      return;
    case StagedFile::Placement::TargetExists:
      std::printf("failed\n");
      fail(entry.name, "not written: a file of that name appeared while it was being restored");
      return;
    case StagedFile::Placement::Failed:
      std::printf("failed\n");
      reportSystemError(entry.name, "cannot be put in place");
      ++failed_;
      return;
  }
}

void ReadRun::dropUnverified(DecodedEntry& entry, const std::string& why) {
  if (entry.output) entry.output->discard();
  std::printf("%s: removed\n", entry.name.c_str());
  fail(entry.name, "not kept: " + why + ", so it cannot be verified");
}

// A payload that needs more bytes than the archive holds. Entries decoded before from bytes
// that are all there are what was stored; the one being restored was dropped, and any that read
// past the end are not kept.
void ReadRun::reportTruncation(uint32_t headerCrc) {
  if (recordAtEnd_) {
    fail(archiveName_, "damaged: the payload runs into its integrity record");
    return;
  }
  if (settleWithRecordFurtherOn(headerCrc, "damaged: the payload runs into its integrity record")) return;
  fail(archiveName_, "archive is truncated");
  for (DecodedEntry& entry : waiting_) {
    if (entry.bytesRead <= available_)
      place(entry, false, false);
    else
      dropUnverified(entry, "the archive is truncated");
  }
}

// A payload that did not end at a record (or ran past the file's end) in an archive with bytes
// appended: a record further on still tells which decoded files are right, where none may be
// kept unverified; damage is said of the archive. false when the archive holds no record.
bool ReadRun::settleWithRecordFurtherOn(uint32_t headerCrc, const char* damage) {
  IntegrityRecord found;
  if (!findIntegrityRecordFrom(archive_, payloadStart_, found)) return false;
  if (found.headerCrc != headerCrc) {
    for (DecodedEntry& entry : waiting_) dropUnverified(entry, "the archive's header does not match its integrity record");
    fail(archiveName_, "damaged header: it does not match the archive's integrity record");
    return true;
  }
  fail(archiveName_, damage);
  for (DecodedEntry& entry : waiting_)
    settle(entry, entry.index < found.entries.size() ? &found.entries[entry.index] : nullptr, false);
  return true;
}

// After the last entry: where the payload ended tells whether the record follows it.
void ReadRun::checkPayloadEnd(uint32_t headerCrc, size_t entryCount) {
  const int64_t payloadEnd = payloadStart_ + coder_->bytesRead() - 3;
  if (recordAtEnd_) {
    if (payloadEnd != payloadStart_ + available_) fail(archiveName_, "damaged: the payload does not end where its integrity record begins");
    return;
  }
  const int64_t end = fileLength(archive_);
  if (payloadEnd >= end) {
    reportProblem(archiveName_, "no integrity record (made before kavri verified archives): its contents cannot be verified");
    for (DecodedEntry& entry : waiting_) place(entry, false, false);
    return;
  }
  IntegrityRecord found;
  int64_t recordEnd = 0;
  switch (readIntegrityRecordAt(archive_, payloadEnd, found, &recordEnd)) {
    case RecordStatus::Valid:
      // Entries that failed or were skipped are not waiting: the header's count is what the record must match.
      if (found.headerCrc != headerCrc || found.entries.size() != entryCount) {
        for (DecodedEntry& entry : waiting_) dropUnverified(entry, "the archive's header does not match its integrity record");
        fail(archiveName_, "damaged header: it does not match the archive's integrity record");
        return;
      }
      for (DecodedEntry& entry : waiting_) settle(entry, &found.entries[entry.index], false);
      fail(archiveName_, std::to_string(end - recordEnd) + " unexpected bytes after the end of the archive, not read");
      return;
    case RecordStatus::NewerVersion:
      // Only an intact newer record that ends the archive right after the payload is one; else the
      // version byte itself may be what was damaged.
      if (payloadEnd == newerRecordStart_) {
        reportProblem(archiveName_, "integrity record of a newer kavri: its contents cannot be verified");
      } else {
        fail(archiveName_, "damaged integrity record: its contents cannot be verified");
      }
      for (DecodedEntry& entry : waiting_) place(entry, false, false);
      return;
    case RecordStatus::Damaged:
      fail(archiveName_, "damaged integrity record: its contents cannot be verified");
      for (DecodedEntry& entry : waiting_) place(entry, false, false);
      return;
    case RecordStatus::Absent:
      if (settleWithRecordFurtherOn(headerCrc, "damaged: the payload does not end where its integrity record begins"))
        return;
      // An archive without a record ends at its flush byte. Entries that read the bytes after
      // it decoded them as payload; the others are what was stored, if the payload is intact.
      fail(archiveName_, "unexpected bytes after the payload");
      for (DecodedEntry& entry : waiting_) {
        if (entry.bytesRead <= payloadEnd - payloadStart_)
          place(entry, false, false);
        else
          dropUnverified(entry, "bytes after the payload were read as part of it");
      }
      return;
  }
}

}  // namespace

int createArchive(const std::string& archiveName, char option, const std::vector<std::string>& names) {
  catchInterrupts();
  // Never replace or follow anything that is there, or that appears before the archive is done.
  StagedFile staged(archiveName, NewFileAccess::ReadWrite);
  if (!staged.stream()) failWithSystemError(archiveName, "cannot create");
  FILE* archive = staged.stream();
  useLargeBuffer(archive);
  setScratchDirectory(directoryOf(archiveName));
  std::vector<InputFile> stored;
  int leftOut = writeArchiveHeader(archive, archiveName, option, names, &stored);
  std::rewind(archive);
  int64_t inputBytes = 0;
  for (const InputFile& input : stored) inputBytes += input.size;
  installProgressDisplay(inputBytes);
  CreateRun run(archive, archiveName, stored);
  int32_t total = run.run();
  long long archiveSize = streamPosition(archive);
  // On disk before it takes its name: the archive may be the only copy of its files.
  if (!staged.finish(true)) failWithSystemError(archiveName, "cannot write");
  stopIfInterrupted();  // a signal that came after the last byte still keeps the name free
  switch (staged.moveIntoPlace()) {
    case StagedFile::Placement::Placed:
      break;
    case StagedFile::Placement::TargetExists:
      failRun(archiveName + ": not written: a file of that name appeared while the archive was being made");
    case StagedFile::Placement::Failed:
      failWithSystemError(archiveName, "cannot be put in place");
  }
  std::printf("%ld -> %lld", static_cast<long>(total), archiveSize);
  printRate(archiveSize, total);
  std::printf("\n");
  return leftOut > 0 ? 1 : 0;
}

int readArchive(const std::string& archiveName, const std::vector<std::string>& outputNames, ReadMode mode) {
  catchInterrupts();
  FILE* archive = openFileForReading(archiveName);
  if (!archive) failWithSystemError(archiveName, "cannot open");
  useLargeBuffer(archive);
  // Without a file to write beside, scratch files go where the system keeps them.
  setScratchDirectory(systemTemporaryDirectory());
  if (standardOutputIsTerminal()) installProgressDisplay(readHeaderContents(archiveName).totalSize);
  ReadRun run(archive, archiveName, outputNames, mode);
  return run.run();
}

}  // namespace kavri
