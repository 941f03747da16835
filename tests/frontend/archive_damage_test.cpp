// Damaged, truncated and extended archives: whatever happened to the bytes, a run either restores
// a file exactly or leaves nothing under its name, and it never reports success for a file it
// could not verify as restored (only an archive without a record has nothing to verify against).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "support/kavri_runner.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::randomBytes;
using testing::RunResult;
using testing::runKavri;
using testing::ScratchDirectory;
using testing::withoutIntegrityRecord;

struct Member {
  std::string name;
  std::string bytes;
};

const std::vector<Member>& members() {
  static const std::vector<Member> files = {{"first.bin", randomBytes(2000, 21)}, {"second.bin", randomBytes(3000, 22)}};
  return files;
}

// An archive of the members at option 0, made once.
const std::string& archive() {
  static const std::string bytes = [] {
    ScratchDirectory dir;
    std::vector<std::string> args = {"a.kv"};
    for (const Member& m : members()) {
      dir.write(m.name, m.bytes);
      args.push_back(m.name);
    }
    EXPECT_EQ(runKavri(dir.path(), args).status, 0);
    return dir.read("a.kv");
  }();
  return bytes;
}

size_t payloadStart() { return archive().find('\x1a') + 1; }
size_t recordStart() { return withoutIntegrityRecord(archive()).size(); }

// The archive as a later kavri with record version 2 would write it: intact, the record's CRC
// made anew over the changed version byte.
std::string withNewerRecord() {
  std::string bytes = archive();
  bytes[recordStart() + 7] = 2;
  const size_t crcAt = bytes.size() - 8;
  uint32_t crc = crc32Of(bytes.data() + recordStart(), crcAt - recordStart());
  for (int i = 0; i < 4; ++i) bytes[crcAt + i] = static_cast<char>(crc >> (24 - 8 * i));
  return bytes;
}

std::string flipped(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
  return bytes;
}

// Names the members' files that a run left in dir, checking each is exact, and that nothing else
// (a staging file, a partial output) is there.
std::vector<std::string> exactFilesIn(const ScratchDirectory& dir) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    const Member* member = nullptr;
    for (const Member& m : members())
      if (m.name == name) member = &m;
    EXPECT_NE(member, nullptr) << "left behind: " << name;
    if (!member) continue;
    EXPECT_EQ(dir.read(name), member->bytes) << name << " was left with wrong bytes";
    found.push_back(name);
  }
  return found;
}

TEST(ArchiveDamage, EveryDamageIsReportedAndLeavesNoWrongFile) {
  using Files = std::vector<std::string>;
  const Files both = {"first.bin", "second.bin"};
  struct Case {
    const char* what;
    std::function<std::string()> archive;
    int status;
    std::string message;  // on standard error, the archive being "d.kv"
    Files left;           // the members that must come out (exactly); any other must not
    int testStatus = -1;  // of test mode, when it differs from status
  } cases[] = {
      {"intact", [] { return archive(); }, 0, "", both},
      {"cut in the header", [] { return archive().substr(0, payloadStart() - 3); }, 1, "Archive d.kv is incomplete\n", {}},
      {"cut at the payload's start", [] { return archive().substr(0, payloadStart()); }, 1,
       "d.kv: archive is truncated\n", {}},
      {"cut in the second file", [] { return archive().substr(0, recordStart() - 100); }, 1,
       "d.kv: archive is truncated\n", {"first.bin"}},
      // Without the record an archive cannot be checked: one cut by just its last payload bytes
      // looks whole (the decoder may then need no byte more than a whole one).
      {"last byte cut", [] { return archive().substr(0, archive().size() - 1); }, 1,
       "d.kv: damaged integrity record: its contents cannot be verified\n", both},
      {"cut inside the record", [] { return archive().substr(0, recordStart() + 10); }, 1,
       "d.kv: damaged integrity record: its contents cannot be verified\n", both},
      {"record cut off", [] { return withoutIntegrityRecord(archive()); }, 0,
       "d.kv: no integrity record (made before kavri verified archives): its contents cannot be verified\n", both,
       1},
      {"payload byte flipped", [] { return flipped(archive(), recordStart() - 50); }, 1,
       "second.bin: damaged (CRC expected ", {"first.bin"}},
      {"record byte flipped", [] { return flipped(archive(), recordStart() + 20); }, 1,
       "d.kv: damaged integrity record: its contents cannot be verified\n", both},
      // A flipped version byte reads like a newer record; the record's own CRC tells them apart.
      {"record version byte flipped", [] { return flipped(archive(), recordStart() + 7); }, 1,
       "d.kv: damaged integrity record: its contents cannot be verified\n", both},
      {"record of a newer version", [] { return withNewerRecord(); }, 0,
       "d.kv: integrity record of a newer kavri: its contents cannot be verified\n", both, 1},
      {"bytes appended", [] { return archive() + "12345"; }, 1,
       "d.kv: 5 unexpected bytes after the end of the archive, not read\n", both},
      {"bytes appended to an archive without record", [] { return withoutIntegrityRecord(archive()) + "12345"; }, 1,
       "d.kv: unexpected bytes after the payload\n", {"first.bin"}},
      {"name byte flipped", [] { return flipped(archive(), 12); }, 1,
       "d.kv: damaged header: it does not match the archive's integrity record\n", {}},
      {"size digit changed", [] {
         std::string bytes = archive();
         bytes[10] = bytes[10] == '2' ? '3' : '2';  // "2000\tfirst.bin"
         return bytes;
       }, 1, "d.kv: damaged header: it does not match the archive's integrity record\n", {}},
      // Bytes appended as well: the record is then looked for where the payload ends, which the
      // damage moves; the record further on still decides.
      {"size digit changed, bytes appended", [] {
         std::string bytes = archive() + "12345";
         bytes[10] = bytes[10] == '2' ? '3' : '2';
         return bytes;
       }, 1, "d.kv: damaged header: it does not match the archive's integrity record\n", {}},
      {"payload byte flipped, bytes appended", [] { return flipped(archive(), recordStart() - 50) + "12345"; }, 1,
       "second.bin: damaged (CRC expected ", {"first.bin"}},
  };
  ASSERT_EQ(archive().substr(10, 5), "2000\t");
  for (const Case& c : cases) {
    ScratchDirectory source, out;
    source.write("d.kv", c.archive());
    RunResult r = runKavri(out.path(), {source.file("d.kv")});
    std::string message = c.message;
    if (size_t at = message.find("d.kv"); at != std::string::npos) message.replace(at, 4, source.file("d.kv"));
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << c.what << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out.find("failed"), std::string::npos) << c.what << "\n" << r.out;
    }
    EXPECT_EQ(exactFilesIn(out), c.left) << c.what << "\n" << r.out << r.err;

    // Test mode reads the same way, writes nothing, and agrees on the status.
    ScratchDirectory quiet;
    RunResult t = runKavri(quiet.path(), {"-t", source.file("d.kv")});
    EXPECT_EQ(t.status, c.testStatus >= 0 ? c.testStatus : c.status) << c.what << " (test mode)\n" << t.err;
    EXPECT_TRUE(fs::is_empty(quiet.path())) << c.what;
  }
}

TEST(ArchiveDamage, ComparisonCountsDifferencesAndStillVerifies) {
  ScratchDirectory dir;
  for (const Member& m : members()) dir.write(m.name, m.bytes);
  dir.write("d.kv", archive());
  dir.write("second.bin", "other bytes");
  RunResult r = runKavri(dir.path(), {"d.kv"});
  EXPECT_EQ(r.status, 0) << r.err;  // a difference from a file on disk is no failure
  EXPECT_NE(r.out.find(", 1 identical, 1 differs\n"), std::string::npos) << r.out;
  // The archive's own damage is: the compared bytes were not what was stored.
  dir.write("d.kv", flipped(archive(), recordStart() - 50));
  dir.write("second.bin", members()[1].bytes);
  RunResult damaged = runKavri(dir.path(), {"d.kv"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("second.bin: damaged (CRC expected "), std::string::npos) << damaged.err;
  EXPECT_EQ(dir.read("second.bin"), members()[1].bytes);
}

TEST(ArchiveDamage, TestModeWritesNothingAndNeedsAnArchive) {
  ScratchDirectory dir;
  dir.write("d.kv", archive());
  RunResult r = runKavri(dir.path(), {"-t", "d.kv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2000\tfirst.bin: verified\n3000\tsecond.bin: verified\n"), std::string::npos) << r.out;
  EXPECT_FALSE(dir.exists("first.bin"));
  RunResult missing = runKavri(dir.path(), {"-t", "none.kv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "none.kv: cannot open: No such file or directory\n");
  EXPECT_FALSE(dir.exists("none.kv"));
}

}  // namespace
}  // namespace kavri
