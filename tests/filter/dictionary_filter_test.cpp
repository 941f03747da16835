#include "filter/dictionary_filter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/history_buffer.h"
#include "common/memory_ledger.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"
#include "text/vyk_state.h"
#include "text/transform_harness.h"

namespace kavri {
namespace {

using testing_support::ScratchDirectory;
using testing_support::Transformed;
using testing_support::visible;

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The fixture's words, repeated to about size bytes and wrapped at width; every line starts
// with indent. paragraph > 0 puts an empty line after that many lines.
std::string wrapped(size_t size, size_t width, const std::string& lineEnd, const std::string& indent = "",
                    int paragraph = 0) {
  std::vector<std::string> words = wordsOf(testing_support::readFile(testing_support::fixturePath("harbour.txt")));
  std::string text, line = indent;
  int lines = 0;
  for (size_t i = 0; text.size() < size; ++i) {
    const std::string& word = words[i % words.size()];
    if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
      text += line + lineEnd;
      if (paragraph > 0 && ++lines % paragraph == 0) text += lineEnd;
      line = indent;
    }
    if (line.size() > indent.size()) line += ' ';
    line += word;
  }
  return text + line + lineEnd;
}

std::string binaryWithText() {
  std::mt19937 random(11);
  std::string harbour = testing_support::readFile(testing_support::fixturePath("harbour.txt"));
  std::string data;
  for (int block = 0; block < 12; ++block) {
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(random() & 255));
    data += harbour.substr(static_cast<size_t>(block) * 150, 900);
  }
  return data;
}

class DictionaryFilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }
  void SetUp() override { useDictionaries({}); }

  void useDictionaries(const std::vector<std::string>& names) {
    std::string dir = scratch.file("dicts" + std::to_string(++dictionarySet_));
    std::filesystem::create_directories(dir);
    for (const std::string& name : names) scratch.copyFixture("dictionaries/" + name, "dicts" + std::to_string(dictionarySet_) + "/" + name);
    setDictionaryDirectory(dir);
  }

  static int options1(const Transformed& t) { return static_cast<uint8_t>(t.stream[4]); }

  ScratchDirectory scratch;
  int dictionarySet_ = 0;
};

TEST_F(DictionaryFilterTest, RoundTripsOverTexts) {
  std::string harbour = testing_support::readFile(testing_support::fixturePath("harbour.txt"));
  std::string crlfHarbour;
  for (char c : harbour) crlfHarbour += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string longWord = "Before " + std::string(1500, 'x') + "ing and " + std::string(1100, 'Q') + "s after.\n";
  struct Case {
    const char* name;
    std::string text;
    int setBits, clearBits;  // header byte 1
  } cases[] = {
      {"short text", harbour, 0x08, 0x20},
      {"short text with CR LF", crlfHarbour, 0x08, 0x20},
      {"soft-wrapped", wrapped(40000, 72, "\n"), 0x28, 0},
      {"soft-wrapped with CR LF", wrapped(40000, 72, "\r\n"), 0x28, 0},
      {"soft-wrapped, five samples", wrapped(150000, 66, "\n", "", 9), 0x28, 0},
      {"indented", wrapped(54000, 44, "\n", " "), 0x2C, 0},
      {"indented with paragraphs", wrapped(54000, 44, "\n", " ", 7), 0x2C, 0},
      {"indented with CR LF", wrapped(58000, 44, "\r\n", " ", 5), 0x2C, 0},
      {"words over 1023 letters", longWord + harbour, 0x08, 0},
  };
  for (const std::vector<std::string>& dictionaries :
       {std::vector<std::string>{}, {"vyk-en.dic"}, {"vyk-en.dic", "vyk-short-en.dic", "vyk-nat.dic"}}) {
    useDictionaries(dictionaries);
    for (const Case& c : cases) {
      Transformed t = testing_support::transform(scratch, c.text);
      std::string label = std::string(c.name) + " with " + std::to_string(dictionaries.size()) + " dictionaries";
      EXPECT_TRUE(t.roundTrips(c.text)) << label << " consumed " << t.consumed << "/" << t.stream.size();
      EXPECT_EQ(options1(t) & c.setBits, c.setBits) << label;
      EXPECT_EQ(options1(t) & c.clearBits, 0) << label;
      EXPECT_EQ(options1(t) & 0x40, dictionaries.empty() ? 0 : 0x40) << label;
      EXPECT_EQ(t.printed, "") << label;
    }
  }
}

TEST_F(DictionaryFilterTest, BinaryWithTextUsesRawRuns) {
  useDictionaries({"vyk-en.dic"});
  std::string data = binaryWithText();
  Transformed t = testing_support::transform(scratch, data);
  EXPECT_TRUE(t.roundTrips(data));
  EXPECT_EQ(options1(t) & 0x48, 0x40);  // dictionary, not pure text
  // Without a dictionary such a file is no text at all: the stream copies it whole.
  useDictionaries({});
  t = testing_support::transform(scratch, data);
  EXPECT_TRUE(t.roundTrips(data));
  EXPECT_EQ(options1(t), 3);
  EXPECT_EQ(t.body(), data);
}

TEST_F(DictionaryFilterTest, NationalCharsetPair) {
  useDictionaries({"vyk-nat.dic"});
  // Pair 1 spells the dictionary's pair-0 words with 0xA0..0xA3 (lower) and 0x80..0x83 (upper).
  std::string text;
  for (int i = 0; i < 40; ++i) text += "k\xA0t m\xA1ra tor plain and the old harbour town sits by the river, where \xA0\xA1 K\x80T walks quietly.\n";
  Transformed t = testing_support::transform(scratch, text);
  ASSERT_TRUE(t.roundTrips(text)) << visible(t.restored.substr(0, 80));
  ASSERT_EQ(options1(t) & 0x40, 0x40);
  EXPECT_EQ(t.stream[6], 1);  // active pair
  EXPECT_EQ(t.stream[5], 0x20);  // capital conversion
  // The list's words 1, 2, 5 and 7; national letters of literals go back to pair 1; capitals of
  // pair 1 are codeword bytes under capital conversion, so they are escaped.
  EXPECT_EQ(visible(t.body().substr(0, 8)), visible("\x80 \x81 \x84 \x86 "));
  EXPECT_NE(t.body().find("\xA0\xA1 "), std::string::npos);
  EXPECT_NE(t.body().find("\x7Fk\x06\x80\x7Ft walks"), std::string::npos);
}

TEST_F(DictionaryFilterTest, EmptyFileIsRejectedByTheCheck) {
  for (const std::vector<std::string>& dictionaries : {std::vector<std::string>{}, {"vyk-en.dic"}}) {
    useDictionaries(dictionaries);
    Transformed t = testing_support::transform(scratch, "");
    EXPECT_EQ(t.stream.size(), 10u);  // length, header, side length
    EXPECT_EQ(t.consumed, 0);         // decode() is never called, so the check fails
    EXPECT_FALSE(t.roundTrips(""));
  }
}

// Each file starts afresh: an LF at the end of one file does not make the next one start a
// line for the line-start rule, and a letter at its end gives no context to the next one's space.
TEST_F(DictionaryFilterTest, TwoFilesInARow) {
  std::string indented = wrapped(54000, 44, "\n", " ", 7);
  std::string soft = wrapped(40000, 72, "\n");
  std::vector<std::string> texts = {"ends with a line feed\n", " " + indented, "ends in a letter", " " + soft, indented};
  for (const std::string& text : texts) {
    Transformed t = testing_support::transform(scratch, text);
    EXPECT_TRUE(t.roundTrips(text)) << visible(text.substr(0, 20));
  }
}

// The same streams pulled through the payload coder, as extraction does, restore the same bytes,
// one file after the other; the staging file is the decoder's own and goes away with it.
TEST_F(DictionaryFilterTest, ExtractionRestoresWhatTheCheckRestored) {
  useDictionaries({"vyk-en.dic", "vyk-short-en.dic"});
  std::vector<std::string> texts = {"ends with a line feed\n", " " + wrapped(54000, 44, "\n", " ", 7),
                                    wrapped(30000, 70, "\r\n"), binaryWithText()};
  std::vector<Transformed> streams;
  for (const std::string& text : texts) {
    streams.push_back(testing_support::transform(scratch, text));
    ASSERT_TRUE(streams.back().roundTrips(text));
  }
  std::string workDir = scratch.file("work");
  std::filesystem::create_directories(workDir);
  scratch.write("work/vyk_tmpfile", "the user's file");
  std::string payload = scratch.file("payload");

  // Coder and models start from the same state on both sides: the encoding side runs in a copy
  // of this process.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FILE* archive = std::fopen(payload.c_str(), "wb");
    BitPredictor predictor;
    PayloadCoder coder(CoderMode::Encode, archive, predictor);
    for (const Transformed& t : streams)
      for (char c : t.stream) coder.encodeByte(static_cast<uint8_t>(c));
    coder.flush();
    _exit(std::fclose(archive) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  struct WorkingDirectory {
    std::filesystem::path previous = std::filesystem::current_path();
    explicit WorkingDirectory(const std::string& dir) { std::filesystem::current_path(dir); }
    ~WorkingDirectory() { std::filesystem::current_path(previous); }
  };
  std::optional<WorkingDirectory> inWorkDir(std::in_place, workDir);
  FILE* archive = std::fopen(payload.c_str(), "rb");
  BitPredictor predictor;
  PayloadCoder coder(CoderMode::Decode, archive, predictor);
  for (size_t f = 0; f < texts.size(); ++f) {
    std::string restored;
    int consumed;
    {
      DictionaryFilter filter(coder);
      ::testing::internal::CaptureStdout();
      for (size_t i = 0; i < texts[f].size(); ++i) restored.push_back(static_cast<char>(filter.decode()));
      ::testing::internal::GetCapturedStdout();
      consumed = filter.consumed;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(workDir), {}), 2) << "staging file while decoding";
    }
    EXPECT_TRUE(restored == texts[f]) << "file " << f;
    EXPECT_EQ(consumed, static_cast<int>(streams[f].stream.size())) << "file " << f;
  }
  std::fclose(archive);
  inWorkDir.reset();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(workDir), {}), 1);
  EXPECT_EQ(testing_support::readFile(workDir + "/vyk_tmpfile"), "the user's file");
}

}  // namespace
}  // namespace kavri
