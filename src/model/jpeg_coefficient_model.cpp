/*
 * Turns the JPEG decoder's position into one probability per bit. predict first teaches the bit
 * just coded to the states chosen on the previous call, then hashes the decoder state into
 * contexts and finds their elements in one shared table, or steps down inside those elements
 * between refreshes. The mapped states are mixed and refined into a single input for the caller.
 * State offsets and the refresh phase carry over from call to call, so the parser must have taken
 * in the bit before predict runs.
 */
#include "model/jpeg_coefficient_model.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "model/hashing.h"
#include "model/jpeg_parser.h"
#include "common/memory_ledger.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"
#include "model/state_table.h"

namespace kavri {

namespace {

// Row-major position (row x 8 + column) of each zigzag index of a block.
constexpr uint8_t kZigzagToNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                          12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                          35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                          58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Cuts one coordinate out of each natural position: position 8, at zigzag index 2, gives column 8
// & 7 = 0 and row 8 >> 3 = 1.
constexpr std::array<uint8_t, 64> zigzagPart(int shift, int mask) {
  std::array<uint8_t, 64> part{};
  for (int k = 0; k < 64; ++k) part[k] = static_cast<uint8_t>((kZigzagToNatural[k] >> shift) & mask);
  return part;
}
constexpr std::array<uint8_t, 64> kZigzagColumn = zigzagPart(0, 7);  // horizontal frequency
constexpr std::array<uint8_t, 64> kZigzagRow = zigzagPart(3, 7);     // vertical frequency

}  // namespace

// MEM must be a power of two, since MEM - 1 serves as the mask that keeps element numbers inside
// the table.
JpegCoefficientModel::JpegCoefficientModel(const PredictorState& state)
    : state_(state),
      elementMask_(static_cast<uint32_t>(MemoryLedger::mem()) - 1),
      coefStates_(static_cast<size_t>(MemoryLedger::mem()) * ELEMENT_SIZE),
      coefHashes_(CONTEXTS),
      statePointers_(CONTEXTS),
      coefMixer_(32, 800, 4, 0),
      codeRefiner_(1024),
      coefRefiner_(65536) {}

// The low hash bits choose the bucket and a 16-bit fold of the hash tells its elements apart, so
// contexts that agree in both share an element. Whether the element is found, claimed or replaced,
// it ends up at the front, which is why the returned offset depends on the bucket alone.
uint32_t JpegCoefficientModel::findElement(uint32_t h) {
  const uint32_t check = ((h >> 16) ^ h) & 0xFFFF;
  // The factor 8 starts each bucket at a multiple of 8 elements, so different buckets do not
  // overlap.
  const uint32_t first = (h * 8) & elementMask_;
  uint8_t* bucket = coefStates_.data() + static_cast<size_t>(first) * ELEMENT_SIZE;
  const uint32_t front = first * ELEMENT_SIZE + 2;

  for (int j = 0; j < BUCKET_ELEMENTS; ++j) {
    uint8_t* e = bucket + j * ELEMENT_SIZE;
    if (e[2] == 0) {  // an empty element is claimed
      // The check written here matches in the test below, so a claimed element takes the same move
      // to the front as a found one.
      e[0] = static_cast<uint8_t>(check);
      e[1] = static_cast<uint8_t>(check >> 8);
    }
    if ((e[0] | (e[1] << 8)) == static_cast<int>(check)) {
      if (j > 0) {
        uint8_t found[ELEMENT_SIZE];
        std::memcpy(found, e, ELEMENT_SIZE);
        // Shifting elements 0 to j - 1 up by one overwrites element j, hence the copy taken first.
        std::memmove(bucket + ELEMENT_SIZE, bucket, static_cast<size_t>(j) * ELEMENT_SIZE);
        std::memcpy(bucket, found, ELEMENT_SIZE);
      }
      return front;
    }
  }
  // Not found: drop the last element, or the one before it when the last has the higher priority.
  const int victim = bucket[7 * ELEMENT_SIZE + 2] > bucket[6 * ELEMENT_SIZE + 2] ? 6 : 7;
  // With victim 7, elements 0 to 6 move to 1 to 7; with victim 6, elements 0 to 5 move and element
  // 7 stays. Clearing the front then makes the new context start from state 0 throughout its tree.
  std::memmove(bucket + ELEMENT_SIZE, bucket, static_cast<size_t>(victim) * ELEMENT_SIZE);
  std::memset(bucket, 0, ELEMENT_SIZE);
  bucket[0] = static_cast<uint8_t>(check);
  bucket[1] = static_cast<uint8_t>(check >> 8);
  return front;
}

// Each hash begins with its own number, 1 to 19, because the contexts share one table and equal
// values in different contexts should lead to different elements.
void JpegCoefficientModel::hashContexts(const JpegParser& decoder, uint32_t partialCode, int coef, int component) {
  const int mcuPos = decoder.mcuPos();
  const int zigzag = mcuPos & 63;
  // Groups positions by 16 and marks the first block with 128: position 20 gives 1 | 128 = 129,
  // position 84 gives 5. After a further shift by 4 the first block still stands apart, as 8
  // against 0 to 2.
  const uint32_t mpos = static_cast<uint32_t>(mcuPos < 64 ? (mcuPos >> 4) | 128 : mcuPos >> 4);
  const uint32_t mcuSize = static_cast<uint32_t>(decoder.mcuSize());
  const uint32_t position = static_cast<uint32_t>(mcuPos);
  const uint32_t coefficient = static_cast<uint32_t>(coef);
  const uint32_t runSize1 = static_cast<uint32_t>(decoder.runSize1());
  const uint32_t runSize2 = static_cast<uint32_t>(decoder.runSize2());
  const uint32_t runSize3 = static_cast<uint32_t>(decoder.runSize3());
  const uint32_t sizeSum3 = static_cast<uint32_t>(decoder.sizeSum3());
  const uint32_t lastCodeHash = decoder.lastCodeHash();
  const uint32_t column = static_cast<uint32_t>(decoder.mcuColumn());
  const uint32_t comp = static_cast<uint32_t>(component);
  const uint32_t previousMcu = static_cast<uint32_t>(decoder.coefHistoryAt(-static_cast<int32_t>(mcuSize)));
  // One MCU row is mcuWidth * mcuSize summary bytes back: 100 MCUs of 384 coefficients make 38400.
  // The accessor masks the index, so a distance beyond the ring wraps to a nearer byte.
  const uint32_t mcuRowUp =
      static_cast<uint32_t>(decoder.coefHistoryAt(-static_cast<int32_t>(static_cast<uint32_t>(decoder.mcuWidth()) * mcuSize)));

  uint32_t* hash = coefHashes_.data();
  // position >> 2 joins four neighbouring coefficients, while the capped zigzag index keeps
  // indices 0 to 3 of a block apart.
  hash[0] = combineHash(1, partialCode, position >> 2, static_cast<uint32_t>(std::min(3, zigzag)));
  hash[1] = combineHash(2, partialCode, mpos >> 4, previousMcu);
  hash[2] = combineHash(3, partialCode, mpos >> 4, mcuRowUp);
  hash[3] = combineHash(4, partialCode, static_cast<uint32_t>(scaledLog(static_cast<int>(sizeSum3 & 0xFFFF))), coefficient);
  hash[4] = combineHash(5, partialCode, coefficient, column >> 3);
  hash[5] = combineHash(6, partialCode, coefficient, column >> 1);
  hash[6] = combineHash(7, partialCode, runSize1, mpos);
  hash[7] = combineHash(8, partialCode, runSize1, runSize2);
  hash[8] = combineHash(9, partialCode, runSize1, runSize2, runSize3);
  hash[9] = combineHash(10, partialCode, static_cast<uint32_t>(decoder.sizeSum() >> 4), position);
  hash[10] = combineHash(11, partialCode, mpos, static_cast<uint32_t>(decoder.coefHistoryAt(-1)));
  hash[11] = combineHash(12, partialCode, static_cast<uint32_t>(decoder.dcValue()));
  hash[12] = combineHash(13, partialCode, runSize1, coefficient);
  hash[13] = combineHash(14, partialCode, runSize1, runSize2, coefficient);
  hash[14] = combineHash(15, partialCode, position >> 3, sizeSum3 >> 3);
  hash[15] = combineHash(16, partialCode, lastCodeHash);
  hash[16] = combineHash(17, partialCode, coefficient, lastCodeHash);
  hash[17] = combineHash(18, partialCode, kZigzagColumn[zigzag], comp);
  hash[18] = combineHash(19, partialCode, kZigzagRow[zigzag], comp);
}

bool JpegCoefficientModel::predict(const JpegParser& decoder, MixerInputs& mixer) {
  const int bit = state_.lastBit;
  uint8_t* states = coefStates_.data();

  // This must come before the offsets change and before findElement reorders buckets, since the
  // offsets still name the states that predicted this bit. Before the first full prediction there
  // are none to update.
  if (statePointersSet_) {
    for (int i = 0; i < CONTEXTS; ++i) {
      uint8_t& state = states[statePointers_[i]];
      state = static_cast<uint8_t>(nextState(state, bit));
    }
  }
  coefMixer_.learn(bit);

  const int mcuPos = decoder.mcuPos();
  const uint32_t huffCode = decoder.huffCode();
  const int huffBits = decoder.huffBits();
  // The partial code with a leading 1 (codes and their extra bits stay below 32 bits).
  const uint32_t partialCode = huffCode | (huffBits < 32 ? 1u << huffBits : 0u);
  // The phase runs 0, 1, 2 and back to 0 because an element holds states for only three successive
  // bits. A new code restarts it early, as its contexts no longer describe the old code.
  if (++refreshPhase_ > 2 || huffBits == 0) refreshPhase_ = 0;
  if ((mcuPos >> 6) >= JpegParser::MAX_BLOCKS) return false;
  const int component = decoder.blockComponent(mcuPos >> 6);
  const int coef = component * 64 + (mcuPos & 63);
  // With components 0 to 3, coef spans 0 to 255, which is as far as the index of coefRefiner_
  // reaches: 255 | 255 * 256 = 65535.
  if (coef < 0 || coef > 255) return false;

  if (refreshPhase_ == 0) {
    hashContexts(decoder, partialCode, coef, component);
    // The buckets lie anywhere in the table: asking for all of them before the first search lets
    // their misses overlap instead of coming one after another.
    for (int i = 0; i < CONTEXTS; ++i) prefetchElementBucket(coefHashes_[i]);
  }

  coefMixer_.addInput(128);
  // After a refresh the next bit reads the state after 0 or after 1, the one after that the
  // state after the two bits: bytes 3..5 lie under a 0, bytes 6..8 under a 1.
  const uint32_t lastCodeBit = huffCode & 1;
  for (int i = 0; i < CONTEXTS; ++i) {
    if (refreshPhase_ == 0) {
      statePointers_[i] = findElement(coefHashes_[i]);
    } else if (refreshPhase_ == 1) {
      // From byte 2, a last bit of 1 leads to byte 6, and a 0 after that leads to byte 7; the bits
      // 0 and 1 lead to bytes 3 and 5.
      statePointers_[i] += 1 + 3 * lastCodeBit;
    } else {
      statePointers_[i] += 1 + lastCodeBit;
    }
    coefMaps_[i].learn(bit);
    const int p = coefMaps_[i].predict(states[statePointers_[i]]);
    coefMixer_.addInput(logit(p >> 4));
  }
  statePointersSet_ = true;

  mixer.addInput(logit(refinedOutput(bit, partialCode, coef, mcuPos)));
  return true;
}

// Each stage learns the bit just coded before it is asked about the coming one, and each refiner
// works on the output of the stage before it.
int JpegCoefficientModel::refinedOutput(int bit, uint32_t partialCode, int coef, int mcuPos) {
  coefMixer_.selectWeightSet(0, 1);
  // coef runs up to 255 in a range of 64: components 1..3 share sets with the MCU position.
  coefMixer_.selectWeightSet(coef, 64);
  coefMixer_.selectWeightSet(mcuPos, 640);
  const int mixed = coefMixer_.mixOutput();

  codeRefiner_.learn(bit);
  // The leading 1 of partialCode survives this mask only while the code has fewer than 10 bits;
  // longer codes are told apart by their last 10 bits alone.
  const int byCode = codeRefiner_.refine(mixed, static_cast<int>(partialCode & 1023));
  coefRefiner_.learn(bit);
  return coefRefiner_.refine(byCode, static_cast<int>(partialCode & 255) | coef * 256);
}

}  // namespace kavri
