#include "model/memory_ledger.h"
#include "model/probability_tables.h"

int main() {
  kavri::MemoryLedger::start();
  kavri::buildTables();
  return 0;
}
