// Archives that come from outside: damaged or crafted headers and payloads. Whatever they hold, a
// run writes nothing outside its current directory, replaces no file that exists, and ends with a
// message. The basic unsafe names, a payload cut after a few bytes and a noise payload are covered
// by the end-to-end tests; these go further.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/kavri_runner.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::randomBytes;
using testing::RunResult;
using testing::runKavri;
using testing::ScratchDirectory;

// The payload of an archive kavri made of the given files, from its 0x1A on, without the
// integrity record (which would not match a crafted header).
std::string payloadOf(const std::vector<std::pair<std::string, std::string>>& files) {
  ScratchDirectory dir;
  std::vector<std::string> args = {"a.kv"};
  for (auto& [name, bytes] : files) {
    dir.write(name, bytes);
    args.push_back(name);
  }
  EXPECT_EQ(runKavri(dir.path(), args).status, 0);
  std::string archive = testing::withoutIntegrityRecord(dir.read("a.kv"));
  return archive.substr(archive.find('\x1a'));
}

// Every regular file and link below root with its bytes (a link by its target), so that a run
// can be shown to have changed nothing but what it was allowed to.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink())
      files[relative] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      files[relative] = testing::readFile(it->path().string());
    else
      files[relative] = "(directory)";
  }
  return files;
}

TEST(HostileArchive, SizesThatAreNoThirtyTwoBitSizeAreADamagedHeader) {
  // Several would come out as small positive sizes if they were cut to 32 bits (2^32 + 7 as 7);
  // each is a damaged header, so the entry after it is never reached.
  const std::string payload = payloadOf({{"f", "payload"}});
  const char* sizes[] = {"2147483648", "4294967303", "-4294967289", "18446744073709551623", "99999999999999999999999",
                         "-1", "", "12x", "0x10", " -7"};
  for (const char* size : sizes) {
    ScratchDirectory dir;
    dir.write("h.kv", std::string("kavri -0\r\n") + size + "\tx\r\n7\ty\r\n" + payload);
    RunResult r = runKavri(dir.path(), {"h.kv"});
    EXPECT_EQ(r.status, 1) << size;
    EXPECT_EQ(r.err, "h.kv: damaged header, entry 1\n") << size;
    EXPECT_EQ(r.out.find("\ty"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("x"));
    EXPECT_FALSE(dir.exists("y"));
  }
}

TEST(HostileArchive, SizesThatAddUpPastTwoGigabytesAreADamagedHeader) {
  // Each size fits in 32 bits, their total does not: the second entry is the damage, and the
  // summary counts the first one only, not a wrapped total.
  const std::string payload = payloadOf({{"f", "payload"}});
  ScratchDirectory dir;
  dir.write("h.kv", std::string("kavri -0\r\n7\tf\r\n2147483647\tg\r\n") + payload);
  RunResult r = runKavri(dir.path(), {"-t", "h.kv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("h.kv: damaged header, entry 2\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(" -> 7 ("), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\tg"), std::string::npos) << r.out;
}

TEST(HostileArchive, HeadersThatAreNotWhole) {
  // Entry lines and payload bytes, but no 0x1A anywhere.
  std::string noise = randomBytes(300, 4);
  for (char& c : noise)
    if (c == '\x1a') c = 'z';
  struct Case {
    std::string archive;
    std::string message;
  } cases[] = {
      {"kavri -0", "h.kv: not a kavri file\n"},  // no line end before the end
      {"kavri -\x1a" "0\r\n7\tx\r\n\x1a", "h.kv: not a kavri file\n"},  // 0x1A inside the first line
      {"\xef\xbb\xbfkavri -0\r\n\x1a", "h.kv: not a kavri file\n"},  // anything in front
      {"kavri -0\r\n7\tx\r\n" + noise, "Archive h.kv is incomplete\n"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    dir.write("h.kv", c.archive);
    RunResult r = runKavri(dir.path(), {"h.kv"});
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(dir.exists("x"));
    EXPECT_EQ(dir.read("h.kv"), c.archive);
  }
}

TEST(HostileArchive, PayloadEndingAtTheMarkerIsTruncated) {
  // No payload byte at all: the first file already needs bytes that are not there.
  ScratchDirectory dir;
  dir.write("h.kv", "kavri -0\r\n20000\tfirst\r\n0\tempty\r\n3\tprog.exe\r\n\x1a");
  RunResult r = runKavri(dir.path(), {"h.kv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "h.kv: archive is truncated\n");
  EXPECT_FALSE(dir.exists("first"));
  EXPECT_FALSE(dir.exists("empty"));
  EXPECT_FALSE(dir.exists("prog.exe"));
}

TEST(HostileArchive, SizeAboveWhatATextStreamHoldsIsDamage) {
  // The text stream ends before the header's size: neither 2 GB of 0xFF bytes nor exit 0, in
  // extraction, comparison and test mode alike, and the next file is still restored.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "The house by the river was quiet in the evening light.\n";
  const std::string payload = payloadOf({{"story.txt", text}, {"after", "tail bytes"}});
  // 2147483647 leaves no room for the next entry in the 2 GB total: then it is the only one.
  for (const char* entries : {"2147483647\tstory.txt\r\n", "5000\tstory.txt\r\n10\tafter\r\n"}) {
    for (const char* mode : {"", "-t", "compare"}) {
      const std::string size = std::string(entries).substr(0, 4);
      ScratchDirectory dir;
      dir.write("h.kv", "kavri -0\r\n" + std::string(entries) + payload);
      if (std::string(mode) == "compare") dir.write("story.txt", text);
      std::vector<std::string> args = {"h.kv"};
      if (*mode == '-') args.insert(args.begin(), mode);
      RunResult r = runKavri(dir.path(), args);
      EXPECT_EQ(r.status, 1) << size << mode << "\n" << r.out << r.err;
      EXPECT_NE(r.err.find("story.txt: cannot be restored: damaged: its stream ends before the size in the header\n"),
                std::string::npos)
          << size << mode << "\n" << r.err;
      if (std::string(mode) == "compare") {
        EXPECT_EQ(dir.read("story.txt"), text);
      } else {
        EXPECT_FALSE(dir.exists("story.txt")) << size << mode;
      }
      if (*mode == '\0' && size == "5000") {
        EXPECT_EQ(dir.read("after"), "tail bytes");
      }
    }
  }
}

TEST(HostileArchive, FilteredStreamCutShortOrReplacedByNoise) {
  // The x86 filter's decoder then reads a header and operands that were never written.
  std::string code;
  for (int i = 0; i < 400; ++i) code += std::string("\xe8") + static_cast<char>(i) + std::string("\x01\x00\x00\x90", 4);
  std::string payload = payloadOf({{"prog.exe", code}, {"after", "tail bytes"}});
  for (size_t cut : {size_t{1}, size_t{6}, payload.size() / 2}) {
    for (bool noise : {false, true}) {
      ScratchDirectory dir;
      std::string damaged = payload.substr(0, cut) + (noise ? randomBytes(payload.size(), static_cast<unsigned>(cut)) : "");
      dir.write("h.kv", "kavri -0\r\n" + std::to_string(code.size()) + "\tprog.exe\r\n10\tafter\r\n" + damaged);
      RunResult r = runKavri(dir.path(), {"h.kv"});
      // Cut short, or (as no record follows it) ending before the last byte of the file.
      EXPECT_EQ(r.status, 1) << cut << noise;
      EXPECT_TRUE(r.err.find("h.kv: archive is truncated\n") != std::string::npos ||
                  r.err.find("h.kv: unexpected bytes after the payload\n") != std::string::npos)
          << r.err;
      if (!noise) {
        EXPECT_FALSE(dir.exists("after"));
      }
    }
  }
}

TEST(HostileArchive, RandomPayloadsUnderCraftedNamesWriteOnlyInside) {
  // Noise decodes to any type byte and any filter stream; names aim everywhere they should not.
  ScratchDirectory root;
  fs::create_directories(root.file("work/real"));
  fs::create_directories(root.file("outside"));
  root.write("outside/victim", "outside bytes");
  root.write("work/existing", "kept bytes");
  ASSERT_EQ(symlink("../outside", root.file("work/link").c_str()), 0);
  ASSERT_EQ(symlink("../../outside", root.file("work/real/deep").c_str()), 0);
  ASSERT_EQ(symlink("../outside/victim", root.file("work/victimlink").c_str()), 0);
  const std::string names[] = {"existing",      "link/new",        "link/victim",  "real/deep/new", "victimlink",
                               "../outside/new", "../outside/victim", "real/../../outside/new", root.file("outside/new"),
                               "real",          "fresh.exe",       "fresh"};
  std::string header = "kavri -0\r\n";
  for (const std::string& name : names) header += "300\t" + name + "\r\n";
  header += "\x1a";
  auto before = snapshot(root.path());
  for (unsigned seed = 1; seed <= 6; ++seed) {
    root.write("work/h.kv", header + randomBytes(400 * seed, seed));
    RunResult r = runKavri(root.file("work"), {"h.kv"});
    EXPECT_EQ(r.status, 1) << r.err;
    // Names of files that exist (also through a link) are compared, which only reads them. The
    // noise may end the run early (the archive is truncated): only the entries it reached count.
    for (const char* unsafe : {"link/new", "real/deep/new", "../outside/new", "real/../../outside/new"}) {
      if (r.out.find(std::string("\t") + unsafe + ": ") == std::string::npos) continue;
      EXPECT_NE(r.err.find(std::string(unsafe) + ": unsafe name\n"), std::string::npos) << unsafe << "\n" << r.err;
    }
    fs::remove(root.file("work/fresh.exe"));
    fs::remove(root.file("work/fresh"));
    fs::remove(root.file("work/h.kv"));
    EXPECT_EQ(snapshot(root.path()), before) << seed;
  }
}

TEST(HostileArchive, StoredNamesOfWhatIsNoRegularFileAreNeitherReadNorWritten) {
  // Opening a pipe waits for a writer and opening a device can have effects of its own, so a stored
  // name that leads to one is skipped rather than compared. A helper opens the pipe's other end, so
  // that a run that does open it goes on (and fails the test) instead of waiting for ever.
  ScratchDirectory dir;
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  fs::create_directory(dir.file("folder"));
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0);
  const std::string names[] = {"pipe", "folder", "zero", "/dev/null"};
  std::string header = "kavri -0\r\n";
  for (const std::string& name : names) header += "7\t" + name + "\r\n";
  dir.write("h.kv", header + payloadOf({{"a", "1234567"}, {"b", "1234567"}, {"c", "1234567"}, {"d", "1234567"}}));
  std::string release = "(cd '" + dir.path() + "' && timeout 10 sh -c 'exec 3>pipe' </dev/null >/dev/null 2>&1 &);";
  // The helper ends once the pipe has a reader, which kavri should never have been.
  auto releaseHelper = [&] { close(open(dir.file("pipe").c_str(), O_RDONLY | O_NONBLOCK)); };
  RunResult r = runKavri(dir.path(), {"h.kv"}, "", release);
  releaseHelper();
  EXPECT_EQ(r.status, 1);
  for (const std::string& name : names) {
    EXPECT_NE(r.err.find(name + ": not a regular file\n"), std::string::npos) << name << "\n" << r.err;
    EXPECT_NE(r.out.find("\t" + name + ": skipped    \n"), std::string::npos) << r.out;
  }
  EXPECT_EQ(r.out.find("differ"), std::string::npos) << r.out;

  // A name given on the command line is the user's choice and is compared as before.
  RunResult given = runKavri(dir.path(), {"h.kv", "folder"}, "", release);
  releaseHelper();
  EXPECT_NE(given.out.find("7\tpipe -> folder: differ at 0: file=-1"), std::string::npos) << given.out;
}

}  // namespace
}  // namespace kavri
