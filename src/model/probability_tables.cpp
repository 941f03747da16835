/*
 * Builds the lookup tables behind logistic, logit and scaledLog. The logistic table is a
 * compile-time constant, while buildTables allocates the other two and publishes them through the
 * pointers in tables, which stay null until then.
 */
#include "model/probability_tables.h"

#include <cstdlib>

#include "model/state_table.h"

namespace kavri {

namespace {
struct LogisticTable {
  int16_t values[4098];
};

constexpr LogisticTable logisticTableByPoints() {
  LogisticTable table{};
  for (int d = -2049; d <= 2048; ++d) table.values[d + 2049] = static_cast<int16_t>(logisticByPoints(d));
  return table;
}

constexpr LogisticTable kLogistic = logisticTableByPoints();
}  // namespace

constinit const int16_t (&tables::logisticTable)[4098] = kLogistic.values;

namespace {
AlignedArray<uint8_t>* scaledLogStorage = nullptr;
AlignedArray<int16_t>* logitStorage = nullptr;

void releaseTables() {
  delete logitStorage;
  delete scaledLogStorage;
  logitStorage = nullptr;
  scaledLogStorage = nullptr;
  tables::logitTable = nullptr;
  tables::scaledLogTable = nullptr;
}
}  // namespace

void buildTables() {
  if (logitStorage) return;
  initLaggedRandom();

  scaledLogStorage = new AlignedArray<uint8_t>(65536);
  uint8_t* log = scaledLogStorage->data();
  // Running sum whose top byte is the entry: at i = 2 it reaches 272336110, and shifting by 24
  // gives 16.
  uint32_t x = 14155776u;
  for (uint32_t i = 2; i < 65536; ++i) {
    x += 774541002u / (2 * i - 1);
    log[i] = static_cast<uint8_t>(x >> 24);
  }
  tables::scaledLogTable = log;

  logitStorage = new AlignedArray<int16_t>(4096);
  int16_t* table = logitStorage->data();
  int next = 0;
  // Inverts the rising logistic: d = -2047 gives 1 and fills entries 0 and 1; later d that still
  // give 1 fill nothing, until -1984 gives 2.
  for (int d = -2047; d <= 2047; ++d) {
    int v = logisticByPoints(d);
    for (int p = next; p <= v; ++p) table[p] = static_cast<int16_t>(d);
    next = v + 1;
  }
  for (int p = next; p < 4096; ++p) table[p] = 2047;
  tables::logitTable = table;
  std::atexit(releaseTables);
}

}  // namespace kavri
