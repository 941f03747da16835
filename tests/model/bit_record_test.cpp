#include "model/bit_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kavri {
namespace {

int lineOf(const BitRecord& record, const void* p) {
  return static_cast<int>(static_cast<const char*>(p) - reinterpret_cast<const char*>(&record)) / 64;
}

// The lines the mixing thread reads, found element by element: the counts, each input outside
// the deferred places, each selection and each deferral.
uint32_t linesRead(const BitRecord& record, const int16_t* inputs, int inputCount, const int32_t* selections,
                   int selectionCount) {
  uint32_t lines = 0;
  for (const char* p = reinterpret_cast<const char*>(&record); p < reinterpret_cast<const char*>(inputs); ++p)
    lines |= 1u << lineOf(record, p);
  for (int i = 0; i < inputCount; ++i) {
    bool deferred = false;
    for (const DeferredSlots& d : record.deferred()) deferred |= i >= d.offset && i < d.offset + d.kept;
    if (!deferred) lines |= 1u << lineOf(record, inputs + i);
  }
  for (int i = 0; i < selectionCount; ++i) lines |= 1u << lineOf(record, selections + i);
  for (const DeferredSlots& d : record.deferred())
    for (const char* p = reinterpret_cast<const char*>(&d); p < reinterpret_cast<const char*>(&d + 1); ++p)
      lines |= 1u << lineOf(record, p);
  return lines;
}

TEST(BitRecord, ContentLinesAreTheLinesTheMixingThreadReads) {
  struct Case {
    std::vector<int> steps;  // n > 0: n inputs; n < 0: slots of -n deferred
    int selections;
  };
  const Case cases[] = {
      {{}, 0},
      {{32}, 1},                     // the inputs end on a line's last entry
      {{33}, 4},                     // and one past it
      {{1, -16, 1}, 2},              // a deferred place of whole lines between two inputs
      {{5, -3, -16, -16, 7, -2}, 3},  // deferred places side by side
      {{300, -16, -16}, 4},          // the capacity cuts the last place short
      {{BitRecord::kInputCapacity + 10}, 4},
      {{-1, -1, -1, -1, -1, -1, -1, -1}, 0},  // every deferral entry, up to the record's last line
  };
  for (const Case& c : cases) {
    auto record = std::make_unique<BitRecord>();
    // An earlier bit's use, whose counts must not show.
    for (int i = 0; i < 7; ++i) record->deferSlots(2);
    for (int i = 0; i < 4; ++i) record->selectWeightSet(i, 8);
    record->clear();
    for (int n : c.steps) {
      if (n > 0)
        for (int i = 0; i < n; ++i) record->addInput(i);
      else
        record->deferSlots(-n);
    }
    for (int i = 0; i < c.selections; ++i) record->selectWeightSet(i, 8);
    EXPECT_EQ(record->contentLines(),
              linesRead(*record, record->inputs(), record->inputCount(), record->selections(), c.selections))
        << "case with " << c.steps.size() << " steps, " << c.selections << " selections";
  }
}

}  // namespace
}  // namespace kavri
