/*
 * Predicts from hashes of the most recent bytes, up to 14 of them, looked up in one hashed context
 * map and three run tables. mixContexts does a bit's whole work in one call; startByteOfMaps,
 * mixOrderMap and mixRunTables do the same work in pieces. Either way the hashes move on once per
 * byte, before any lookup, and selectWeightSets comes after the order map has been mixed, because
 * it uses the count that leaves in nonEmptyOrders_.
 */
#include "model/general_context_model.h"

#include <algorithm>

#include "common/memory_ledger.h"
#include "model/predictor_state.h"
#include "model/mixer_inputs.h"

namespace kavri {

GeneralContextModel::GeneralContextModel(const PredictorState& state)
    : state_(state),
      orderMap_(static_cast<uint32_t>(MemoryLedger::mem()) * 32, 9),
      runTable1_(static_cast<uint32_t>(MemoryLedger::mem())),
      runTable2_(static_cast<uint32_t>(MemoryLedger::mem())),
      runTable3_(static_cast<uint32_t>(MemoryLedger::mem())) {}

GeneralContextModel::~GeneralContextModel() = default;

void GeneralContextModel::mixContexts(MixerInputs& mixer) {
  const PredictorState& s = state_;
  if (s.bitIndex == 0) {
    // A zero byte still moves the hashes on: each byte enters as its value plus 1.
    uint32_t entering = static_cast<uint32_t>(s.back(1)) + 1;
    // Runs downward so that each hash extends the shorter one as it stood before this byte. Going
    // upward, hash 2 would be built from the new hash 1 and take in the same byte twice.
    for (int i = 14; i >= 1; --i) orderHash_[i] = orderHash_[i - 1] * 257u + entering;
    // Asked for before the order map's contexts are set, which gives the buckets time to arrive
    // before locate reads them.
    runTable1_.prefetch(orderHash_[7]);
    runTable2_.prefetch(orderHash_[10]);
    runTable3_.prefetch(orderHash_[12]);
    for (int i = 0; i <= 6; ++i) orderMap_.setContext(i, orderHash_[i]);
    runTable1_.locate(orderHash_[7], s.back(1));
    // The map's last two contexts take hashes 8 and 14; hashes 7, 10 and 12 go to the run tables
    // instead.
    orderMap_.setContext(7, orderHash_[8]);
    runTable2_.locate(orderHash_[10], s.back(1));
    runTable3_.locate(orderHash_[12], s.back(1));
    orderMap_.setContext(8, orderHash_[14]);
  }

  nonEmptyOrders_ = orderMap_.mixInto(mixer, s.lastBit);
  // The weight-set selection leaves room for eight values, 0 to 7.
  if (nonEmptyOrders_ > 7) nonEmptyOrders_ = 7;
  mixer.addInput(runInput(runTable1_.current(), s.bitIndex, s.partialByte));
  mixer.addInput(runInput(runTable2_.current(), s.bitIndex, s.partialByte));
  mixer.addInput(runInput(runTable3_.current(), s.bitIndex, s.partialByte));

  if (s.bitIndex == 7) prefetchNextByte();
}

void GeneralContextModel::selectWeightSets(MixerInputs& mixer) {
  const PredictorState& s = state_;
  int c1 = s.back(1);
  int c2 = s.back(2);
  mixer.selectWeightSet(c1 + 8, 264);  // sets 0..7 belong to the predictor's other paths
  mixer.selectWeightSet(s.partialByte, 256);
  // The largest index is 7 + 8 * 7 + 64 = 127. With 5 non-empty orders and two bytes of 0x20 it is
  // 5 + 8 + 64 = 77.
  mixer.selectWeightSet(nonEmptyOrders_ + 8 * (c1 >> 5) + (c1 == c2 ? 64 : 0), 128);
  mixer.selectWeightSet(c2, 256);
}

void GeneralContextModel::prefetchNextByte() const {
  prefetchNextOrderBuckets();
  prefetchNextRunTables();
}

// The byte being coded is known but for its last bit: ask for what both outcomes lead to, unless
// the coder knows which it is.
void GeneralContextModel::prefetchNextOrderBuckets() const {
  // After seven bits partialByte is a leading 1 and those bits. For 0110000 it is 176, so highBits
  // is 96; a last bit of 1 makes the byte 97 and entering 98.
  const uint32_t highBits = static_cast<uint32_t>(state_.partialByte - 128) << 1;
  const int possible = state_.possibleLastBits();
  for (uint32_t lastBit = 0; lastBit < 2; ++lastBit) {
    if (!(possible >> lastBit & 1)) continue;
    const uint32_t entering = (highBits | lastBit) + 1;
    // The same step the hashes take at the next byte, worked out without changing them. Context 0
    // is left out, as its hash stays the same.
    for (int i = 1; i <= 6; ++i) orderMap_.prefetchNextByte(i, orderHash_[i - 1] * 257u + entering);
    orderMap_.prefetchNextByte(7, orderHash_[7] * 257u + entering);
    orderMap_.prefetchNextByte(8, orderHash_[13] * 257u + entering);
  }
}

void GeneralContextModel::prefetchNextRunTables() const {
  const uint32_t highBits = static_cast<uint32_t>(state_.partialByte - 128) << 1;
  const int possible = state_.possibleLastBits();
  for (uint32_t lastBit = 0; lastBit < 2; ++lastBit) {
    if (!(possible >> lastBit & 1)) continue;
    const uint32_t entering = (highBits | lastBit) + 1;
    // Hashes 7, 10 and 12 of the next byte grow out of today's 6, 9 and 11.
    runTable1_.prefetch(orderHash_[6] * 257u + entering);
    runTable2_.prefetch(orderHash_[9] * 257u + entering);
    runTable3_.prefetch(orderHash_[11] * 257u + entering);
  }
}

// Call once at the start of a byte, before mixOrderMap and mixRunTables: both read the hashes at
// bit 0 and neither moves them on.
void GeneralContextModel::startByteOfMaps() {
  uint32_t entering = static_cast<uint32_t>(state_.back(1)) + 1;
  for (int i = 14; i >= 1; --i) orderHash_[i] = orderHash_[i - 1] * 257u + entering;
}

void GeneralContextModel::mixOrderMap(InputBuffer& inputs, RandomWords& words) {
  const PredictorState& s = state_;
  if (s.bitIndex == 0) {
    for (int i = 0; i <= 6; ++i) orderMap_.setContext(i, orderHash_[i]);
    orderMap_.setContext(7, orderHash_[8]);
    orderMap_.setContext(8, orderHash_[14]);
  }
  nonEmptyOrders_ = std::min(orderMap_.mixInto(inputs, s.lastBit, words), 7);
  if (s.bitIndex == 7) prefetchNextOrderBuckets();
}

// Touches only the run tables and reads the hashes, leaving the order map and nonEmptyOrders_ to
// mixOrderMap.
void GeneralContextModel::mixRunTables(MixerInputs& mixer) {
  const PredictorState& s = state_;
  if (s.bitIndex == 0) {
    runTable1_.locate(orderHash_[7], s.back(1));
    runTable2_.locate(orderHash_[10], s.back(1));
    runTable3_.locate(orderHash_[12], s.back(1));
  }
  mixer.addInput(runInput(runTable1_.current(), s.bitIndex, s.partialByte));
  mixer.addInput(runInput(runTable2_.current(), s.bitIndex, s.partialByte));
  mixer.addInput(runInput(runTable3_.current(), s.bitIndex, s.partialByte));
  if (s.bitIndex == 7) prefetchNextRunTables();
}

void GeneralContextModel::createX86Map() {
  if (!x86Map_) x86Map_ = std::make_unique<HashedContextMap>(static_cast<uint32_t>(MemoryLedger::mem()) * 2, 12);
}

// Unlike the overload taking MixerInputs, this one does not create the map, so createX86Map must
// have run before.
void GeneralContextModel::mixX86Contexts(InputBuffer& inputs, RandomWords& words) {
  const PredictorState& s = state_;
  if (s.bitIndex == 0)
    for (int i = 0; i < 12; ++i) x86Map_->setContext(i, x86Context(i));
  x86Map_->mixInto(inputs, s.lastBit, words);
}

uint32_t GeneralContextModel::x86Context(int i) const {
  const PredictorState& s = state_;
  // 0x0F is the two-byte opcode escape, 0x66 and 0x67 the operand- and address-size prefixes.
  int p1 = s.back(i + 2);
  int p2 = s.back(i + 3);
  // The two bytes act as base-4 digits, giving 0 to 15: p1 = 0x0F with p2 = 0x66 makes 1 + 8 = 9.
  // That fills bits 0 to 3, below the byte shifted by 4.
  uint32_t flags = (p1 == 0x0F) + 2 * (p1 == 0x66) + 3 * (p1 == 0x67) + 4 * (p2 == 0x0F) + 8 * (p2 == 0x66) +
                   12 * (p2 == 0x67);
  // For i = 0, back(0) is the history entry the coming byte will overwrite.
  return flags | (static_cast<uint32_t>(s.back(i + 1)) << 4) | (static_cast<uint32_t>(s.back(i) & 0xC7) << 12) |
         (static_cast<uint32_t>(i > 4 ? s.back(1) : 0) << 20);
}

// The map is created on first use, so a run that meets no x86 member does not book it here.
void GeneralContextModel::mixX86Contexts(MixerInputs& mixer) {
  if (!x86Map_) x86Map_ = std::make_unique<HashedContextMap>(static_cast<uint32_t>(MemoryLedger::mem()) * 2, 12);
  if (state_.bitIndex == 0)
    for (int i = 0; i < 12; ++i) x86Map_->setContext(i, x86Context(i));
  x86Map_->mixInto(mixer, state_.lastBit);
}

}  // namespace kavri
