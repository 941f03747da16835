#include "model/adaptive_maps.h"

#include <cassert>
#include <cstring>

#include "model/state_table.h"

namespace kavri {

namespace {
// A HistoryMap's starting probability for each state: from the state's counts, a state that has
// seen only one kind of bit counted as 64 times as sure.
void fillInitialHistoryProbabilities(uint16_t* table) {
  for (int s = 0; s < 256; ++s) {
    int zeros = zeroCount(s), ones = oneCount(s);
    if (zeros == 0) ones *= 64;
    if (ones == 0) zeros *= 64;
    table[s] = static_cast<uint16_t>(((ones + 1) * 65536) / (zeros + ones + 2));
  }
}
}  // namespace

HistoryMap::HistoryMap() : table_(256) { fillInitialHistoryProbabilities(table_.data()); }

// count HistoryMaps book count * (512 + 64) bytes; kStride * count - 32 entries book as much.
static_assert(HistoryMapBank::kStride * 2 == 256 * 2 + 64);
HistoryMapBank::HistoryMapBank(int count)
    : table_((assert(count >= 1 && count <= kMaxMaps), static_cast<size_t>(count) * kStride - 32)) {
  for (int i = 0; i < count; ++i) fillInitialHistoryProbabilities(table_.data() + static_cast<size_t>(i) * kStride);
}

RefineMap::RefineMap(int contexts) : contexts_(contexts), table_(static_cast<size_t>(contexts) * 33) {
  // Every context starts alike: fill the first and copy it, in address order.
  uint16_t* first = table_.data();
  for (int j = 0; j < 33; ++j) first[j] = static_cast<uint16_t>(logistic((j - 16) * 128) * 16);
  for (int cx = 1; cx < contexts; ++cx) std::memcpy(first + static_cast<size_t>(cx) * 33, first, 33 * sizeof(uint16_t));
}

}  // namespace kavri
