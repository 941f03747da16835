#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "filter/dictionary_filter.h"
#include "text/transform_harness.h"
#include "text/vyk_state.h"

namespace kavri {
namespace {

using testing_support::ScratchDirectory;
using testing_support::visible;

struct Decoded {
  std::string restored;
  bool ended = false;  // decode() returned -1
  int consumed = 0;
  std::string printed;
};

// Decodes a stream from a temporary file as the round-trip check does, up to n bytes.
Decoded decodeStream(const std::string& stream, size_t n) {
  Decoded result;
  FILE* tmp = std::tmpfile();
  std::fwrite(stream.data(), 1, stream.size(), tmp);
  std::rewind(tmp);
  testing_support::UnusedCoder unused;
  ::testing::internal::CaptureStdout();
  {
    DictionaryFilter filter(unused.coder());
    filter.tmp = tmp;
    for (size_t i = 0; i < n; ++i) {
      int d = filter.decode();
      if (d < 0) {
        result.ended = true;
        break;
      }
      EXPECT_LT(d, 256);
      result.restored.push_back(static_cast<char>(d));
    }
    result.consumed = filter.consumed;
  }
  result.printed = ::testing::internal::GetCapturedStdout();
  std::fclose(tmp);
  return result;
}

std::string bigEndian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A stream with the given header bytes, name fields (when the dictionary bit is set), body and
// side stream; the total length is right.
std::string stream(int header1, int header2, const std::string& names, const std::string& body,
                   const std::string& side = "") {
  std::string s = std::string(1, static_cast<char>(header1)) + static_cast<char>(header2) + names + body + side +
                  bigEndian(static_cast<uint32_t>(side.size()));
  return bigEndian(static_cast<uint32_t>(s.size() + 4)) + s;
}

const std::string EN_MAIN("\x00\x00\x02" "en", 5);  // active pair 0, no short list, main "en"

class DamagedStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"vyk-en.dic", "vyk-short-en.dic", "vyk-nat.dic"})
      scratch.copyFixture(std::string("dictionaries/") + name, std::string("dicts/") + name);
    setDictionaryDirectory(scratch.file("dicts"));
  }
  ScratchDirectory scratch;
};

TEST_F(DamagedStreamTest, CorruptionMessages) {
  struct Case {
    const char* name;
    std::string stream, restored, printed;
  } cases[] = {
      {"valid", stream(0x4B, 0x20, EN_MAIN, "ab\x7F\x80"), "abTown", ""},
      {"codeword beyond the words", stream(0x4B, 0x20, EN_MAIN, "ab\xC5\x80 cd"), "ab", "File is corrupted!\n"},
      {"four-byte codeword ending in class 2", stream(0x4B, 0x20, EN_MAIN, "ab\xF0\xE0\xC0\xC0"), "ab",
       "error\nFile is corrupted!\n"},
      {"codeword cut by the end", stream(0x4B, 0x20, EN_MAIN, "ab\xC0"), "ab", "File is corrupted!\n"},
      {"missing dictionary", stream(0x4B, 0x20, std::string("\x00\x00\x02" "xy", 5), "ab"), "",
       "Can't open dictionary " + scratch.file("dicts/vyk-xy.dic") + "\n"},
      {"side stream too short", stream(0x2B, 0, "", "a b c", std::string(1, '\0')), "a",
       "File is corrupted! (RangeCoder)\n"},
  };
  for (const Case& c : cases) {
    Decoded d = decodeStream(c.stream, 100);
    EXPECT_EQ(visible(d.restored), visible(c.restored)) << c.name;
    EXPECT_TRUE(d.ended) << c.name;
    EXPECT_EQ(d.printed, c.printed) << c.name;
  }
  // A damaged stream stops only its own file.
  std::string good = stream(0x4B, 0x20, EN_MAIN, "ab\x7F\x80");
  Decoded next = decodeStream(good, 6);
  EXPECT_EQ(next.restored, "abTown");
  EXPECT_EQ(next.consumed, static_cast<int>(good.size()));
}

// Language parts come from the archive: one that climbs out of the dictionary directory names
// a dictionary that cannot be opened, even where such a file exists.
TEST_F(DamagedStreamTest, LanguagePartsStayInTheDictionaryDirectory) {
  scratch.copyFixture("dictionaries/vyk-en.dic", "dicts/vyk-../en.dic");
  scratch.copyFixture("dictionaries/vyk-en.dic", "vyk-outside.dic");
  for (const std::string& part : {std::string("../en"), std::string("../../vyk-outside"), std::string("e\x01n", 3)}) {
    std::string names = std::string("\x00\x00", 2) + static_cast<char>(part.size()) + part;
    Decoded d = decodeStream(stream(0x4B, 0x20, names, "ab\x80"), 10);
    EXPECT_EQ(d.restored, "") << part;
    EXPECT_EQ(d.printed.rfind("Can't open dictionary ", 0), 0u) << part << ": " << d.printed;
  }
}

// Random and damaged streams end every file quietly: no crash, no hang, no byte out of range,
// whatever the header, names, codewords or side stream say.
TEST_F(DamagedStreamTest, RandomStreams) {
  std::vector<std::string> valid;
  for (const std::string& text :
       {std::string("The old harbour town sits at the mouth of a wide river,\nwhere the water turns from brown\r\n"
                    "to green as it meets the sea. For most of the year the streets are quiet.\n"),
        std::string("\x90\x01 binary and TEXT, (mixed) \x7F\x06 in\n one\n  file\xFF\xFE", 48)}) {
    testing_support::Transformed t = testing_support::transform(scratch, text);
    ASSERT_TRUE(t.roundTrips(text));
    valid.push_back(t.stream);
  }
  const std::vector<std::string> nameFields = {"", std::string("\x00\x00\x02" "en", 5), std::string("\x01\x00\x03nat", 6),
                                               std::string("\x00\x02" "en\x02" "en", 7), std::string("\x07\x00\x00", 3)};
  std::mt19937 random(2024);
  auto randomBytes = [&random](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(random() & 255));
    return s;
  };
  for (int trial = 0; trial < 400; ++trial) {
    std::string s;
    switch (trial % 4) {
      case 0:
        s = randomBytes(random() % 200);
        break;
      case 1: {  // a well-formed frame around random contents
        int header1 = static_cast<int>(random() & 0xFF);
        std::string names = (header1 & 0x40) ? nameFields[random() % nameFields.size()] : "";
        s = stream(header1, static_cast<int>(random() & 0xFF), names, randomBytes(random() % 300), randomBytes(random() % 12));
        break;
      }
      case 2: {  // a valid stream with a few bytes changed
        s = valid[random() % valid.size()];
        for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) s[random() % s.size()] = static_cast<char>(random());
        break;
      }
      default: {  // a valid stream cut or extended
        s = valid[random() % valid.size()];
        s = (random() & 1) ? s.substr(0, random() % s.size()) : s + randomBytes(random() % 20);
        break;
      }
    }
    Decoded d = decodeStream(s, 4 * s.size() + 64);
    EXPECT_LE(d.restored.size(), 4 * s.size() + 64);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "trial " << trial << ": " << visible(s);
      break;
    }
  }
}

}  // namespace
}  // namespace kavri
