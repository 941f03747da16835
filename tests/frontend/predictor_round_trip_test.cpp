#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/image_builders.h"
#include "support/kavri_runner.h"

namespace kavri {
namespace {

using testing::randomBytes;
using testing::readFile;
using testing::RunResult;
using testing::runKavri;
using testing::ScratchDirectory;

struct Member {
  std::string name;
  std::string bytes;
};

// Members of different kinds, so every mixing path the data can reach runs, and the models
// carry over from one member into the next.
std::vector<Member> mixedMembers() {
  std::string text;
  const char* words[] = {"predictor ", "context ", "the ", "of ", "bucket ", "slot ", "and ", "mixer\n"};
  for (uint32_t i = 0; text.size() < 30000; ++i) text += words[(i * 5 + (i >> 2) + (i >> 7)) % 8];

  // A block of noise seen three times: long matches inside otherwise unpredictable data.
  std::string block = randomBytes(3000, 11);
  std::string repeated = block + block + randomBytes(500, 12) + block;

  // Instruction-like bytes with prefixes and relative calls, stored under the x86 filter.
  std::string code;
  const unsigned char pieces[][6] = {{0x66, 0x8B, 0x45, 0xF8, 0x90, 0x90}, {0xE8, 0x10, 0x20, 0x00, 0x00, 0x90},
                                     {0x0F, 0xB6, 0x4D, 0x08, 0x67, 0x8B}, {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10}};
  std::string noise = randomBytes(4000, 13);
  for (size_t i = 0; i < 4000; ++i) {
    const unsigned char* piece = pieces[(static_cast<unsigned char>(noise[i]) >> 3) % 4];
    code.append(reinterpret_cast<const char*>(piece), 6);
  }

  return {{"words.txt", text},        {"noise.bin", randomBytes(12000, 14)}, {"repeated.bin", repeated},
          {"zeros.dat", std::string(9000, '\0')}, {"code.exe", code}, {"tiny", "a"}};
}

// The payload bytes the driver reports for each member, in order.
std::vector<long> memberSizes(const std::string& out) {
  std::vector<long> sizes;
  std::regex figure(" -> +([0-9]+)   \n");
  for (std::sregex_iterator it(out.begin(), out.end(), figure), end; it != end; ++it) sizes.push_back(std::stol((*it)[1]));
  return sizes;
}

TEST(PredictorRoundTrip, SeveralKindsOfFilesInOneArchiveAtOptions0To5) {
  const std::vector<Member> members = mixedMembers();
  for (const char* option : {"-0", "-1", "-5"}) {
    ScratchDirectory work;
    std::vector<std::string> args = {option, "a.kv"};
    for (const Member& m : members) {
      work.write(m.name, m.bytes);
      args.push_back(m.name);
    }
    RunResult created = runKavri(work.path(), args);
    ASSERT_EQ(created.status, 0) << created.err;

    std::vector<long> sizes = memberSizes(created.out);
    ASSERT_EQ(sizes.size(), members.size()) << created.out;
    EXPECT_LT(sizes[0], static_cast<long>(members[0].bytes.size() / 8)) << option << " text";
    EXPECT_LT(sizes[1], static_cast<long>(members[1].bytes.size() * 102 / 100)) << option << " noise";
    EXPECT_LT(sizes[2], static_cast<long>(members[2].bytes.size() * 70 / 100)) << option << " repeated block";
    EXPECT_LT(sizes[3], 60) << option << " zeros";
    EXPECT_LT(sizes[4], static_cast<long>(members[4].bytes.size() / 6)) << option << " code";

    ScratchDirectory out;
    RunResult extracted = runKavri(out.path(), {work.file("a.kv")});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    for (const Member& m : members) EXPECT_EQ(out.read(m.name), m.bytes) << option << " " << m.name;
  }
}

// With a second thread the mixing and coding run behind the models on it; the archive must not
// show it, at any option, across members of every kind (image and JPEG paths included) and with
// members that end inside a batch of bits handed over.
TEST(PredictorRoundTrip, EveryThreadCountWritesTheSameArchive) {
  std::vector<Member> members = mixedMembers();
  std::string bmp = testing::bmpHeader<std::string>(64, 48, testing::bmpStride(64) * 48);
  for (int i = 0; i < 64 * 48 * 3; ++i) bmp.push_back(static_cast<char>((i % 192) ^ (i / 192)));
  members.push_back({"picture.bmp", bmp});
  members.push_back({"photo.jpg", readFile(std::string(KAVRI_SOURCE_DIR) + "/tests/model/fixtures/colour_420.jpg")});
  members.push_back({"empty", ""});
  for (const char* option : {"-0", "-2", "-5"}) {
    ScratchDirectory work;
    for (const Member& m : members) work.write(m.name, m.bytes);
    std::string first;
    for (const char* threads : {"1", "2", "3"}) {
      std::vector<std::string> args = {option, "-T", threads, std::string("t") + threads + ".kv"};
      for (const Member& m : members) args.push_back(m.name);
      RunResult created = runKavri(work.path(), args);
      ASSERT_EQ(created.status, 0) << created.err;
      std::string archive = work.read(std::string("t") + threads + ".kv");
      if (first.empty())
        first = archive;
      else
        EXPECT_TRUE(archive == first) << option << " -T " << threads;
    }
    ScratchDirectory out;
    RunResult extracted = runKavri(out.path(), {work.file("t2.kv")});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    for (const Member& m : members) EXPECT_EQ(out.read(m.name), m.bytes) << option << " " << m.name;
  }
}

}  // namespace
}  // namespace kavri
