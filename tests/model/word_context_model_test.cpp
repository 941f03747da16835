#include "model/word_context_model.h"

#include <gtest/gtest.h>

#include <string>

#include "common/memory_ledger.h"
#include "model/predictor_state_stepper.h"
#include "model/probability_tables.h"
#include "model/weight_mixer.h"

namespace kavri {
namespace {

class WordContextModelTest : public testing::FreshStateTest {
 protected:

  // Codes the bytes, calling the model after every bit as the general path does.
  void code(WordContextModel& model, const std::string& bytes) {
    for (unsigned char c : bytes) {
      codeByte(c, [&] {
        mixer_.learn(state().lastBit);
        model.predict(mixer_);
        ASSERT_EQ(mixer_.inputCount(), 6 * WordContextModel::SLOT_COUNT);
      });
    }
  }

  WeightMixer mixer_{6 * WordContextModel::SLOT_COUNT, 1, 1, 0};
};

TEST_F(WordContextModelTest, BooksItsMapAndTheUnusedTable) {
  int64_t before = MemoryLedger::booked();
  int64_t mapBytes;
  {
    HashedContextMap map(static_cast<uint32_t>(MemoryLedger::mem()) * 32, WordContextModel::SLOT_COUNT);
    mapBytes = MemoryLedger::booked() - before;
  }
  WordContextModel model(state());
  EXPECT_EQ(MemoryLedger::booked() - before, mapBytes + 4 * MemoryLedger::mem() + 64);
}

TEST_F(WordContextModelTest, WordsFoldAcrossCaseAndPunctuation) {
  WordContextModel small(state()), capitals(state());
  code(small, "the word");
  code(capitals, "The WORD");
  EXPECT_EQ(small.wordHash(0), capitals.wordHash(0));
  EXPECT_EQ(small.wordHash(1), capitals.wordHash(1));
  EXPECT_EQ(small.wordHash(0), uint32_t('w') * 1052 * 1052 * 1052 + 'o' * 1052 * 1052 + 'r' * 1052 + 'd');

  // A comma and a full stop end the word alike, and more non-letters change nothing.
  code(small, ",");
  code(capitals, ". \n");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(small.wordHash(i), capitals.wordHash(i)) << i;
  EXPECT_EQ(small.letterHash(), capitals.letterHash());
  EXPECT_EQ(small.wordHash(0), 0u);
  EXPECT_EQ(small.wordHash(1), (uint32_t('w') * 1052 * 1052 * 1052 + 'o' * 1052 * 1052 + 'r' * 1052 + 'd') * 3);
  EXPECT_EQ(small.wordHash(2), ((uint32_t('t') * 1052 + 'h') * 1052 + 'e') * 3 * 5);
}

TEST_F(WordContextModelTest, LettersAreAToZFoldedAndEveryByteFrom128) {
  const struct {
    int byte;
    uint32_t wordHash;
  } cases[] = {{'@', 0},   {'A', 'a'}, {'Z', 'z'},   {'[', 0},   {'`', 0},   {'a', 'a'},  {'z', 'z'},
               {'{', 0},   {127, 0},   {128, 128},   {200, 200}, {255, 255}, {'0', 0},    {'\n', 0}};
  WordContextModel model(state());
  for (const auto& c : cases) {
    code(model, std::string(" ") + static_cast<char>(c.byte));
    EXPECT_EQ(model.wordHash(0), c.wordHash) << c.byte;
  }
}

TEST_F(WordContextModelTest, SlotsOfAShortText) {
  WordContextModel model(state());
  code(model, "ab cd\nef gh\nij");
  // The last byte start: after "j" at position 14; the line began after the line feed at 11 and
  // the one before after the line feed at 5.
  uint32_t ab = uint32_t('a') * 1052 + 'b', cd = uint32_t('c') * 1052 + 'd';
  uint32_t ef = uint32_t('e') * 1052 + 'f', gh = uint32_t('g') * 1052 + 'h';
  uint32_t ij = uint32_t('i') * 1052 + 'j';
  uint32_t w1 = gh * 3, w2 = ef * 3 * 5, w3 = cd * 3 * 5 * 7, w4 = ab * 3 * 5 * 7 * 11;
  EXPECT_EQ(model.wordHash(3), w3);
  EXPECT_EQ(model.wordHash(4), w4);
  uint32_t h = ij * 271 + 'j';
  uint32_t letters = 0;
  for (char c : std::string("abcdefghij")) letters = letters * 15952 + static_cast<uint32_t>(c);
  uint32_t column = 14 - 11, above = ' ';  // the byte to come is in column 3, as is ' ' in "ef gh"
  const uint32_t expected[WordContextModel::SLOT_COUNT] = {
      h,          ij,          h + w1,         ij + w1 * 17,      h + w2, h + w1 + w2, h + w3, h + w4,
      letters & 0xFFFF, letters & 0xFFFFF, above | column << 8, 'j' | column << 8, above | 'j' << 8, column};
  for (int i = 0; i < WordContextModel::SLOT_COUNT; ++i) EXPECT_EQ(model.slotContext(i), expected[i]) << i;
}

TEST_F(WordContextModelTest, ColumnsAndTheByteAbove) {
  // Before any line feed the column counts from position -2, and the byte above is read at 0.
  WordContextModel first(state());
  code(first, "Q");
  EXPECT_EQ(first.slotContext(13), 3u);
  EXPECT_EQ(first.slotContext(10), 'Q' | 3u << 8);

  // Two line feeds in a row: column 1 after the second, with the second one above.
  SetUp();
  WordContextModel empty(state());
  code(empty, "ab\n\n");
  EXPECT_EQ(empty.slotContext(13), 1u);
  EXPECT_EQ(empty.slotContext(10), '\n' | 1u << 8);

  // A long line keeps column 255, and the byte above stays the one at column 255.
  SetUp();
  WordContextModel longLines(state());
  std::string previous;
  for (int i = 0; i < 300; ++i) previous += static_cast<char>('a' + i % 26);
  code(longLines, "x\n" + previous + "\n");
  for (int i = 0; i < 300; ++i) {
    code(longLines, "#");
    int column = std::min(i + 2, 255);  // the byte after the line feed is in column 1
    ASSERT_EQ(longLines.slotContext(13), static_cast<uint32_t>(column));
    ASSERT_EQ(longLines.slotContext(10) & 255, static_cast<uint32_t>(static_cast<unsigned char>(previous[column - 1]))) << i;
  }
}

TEST_F(WordContextModelTest, AByteStartedOnAnotherPathIsLeftOut) {
  WordContextModel model(state());
  // The call after the last bit of 'a' is skipped, as when another path takes that bit.
  codeByte('a', [&] {
    if (state().bitIndex == 0) return;
    mixer_.learn(state().lastBit);
    model.predict(mixer_);
  });
  code(model, "b");
  EXPECT_EQ(model.wordHash(0), uint32_t('b'));
}

}  // namespace
}  // namespace kavri
