#include "frontend/archive_driver.h"
#include "common/memory_ledger.h"
#include "model/probability_tables.h"

int main(int argc, char** argv) {
  kavri::MemoryLedger::start();
  kavri::buildTables();
  return kavri::runArchiver(argc, argv);
}
