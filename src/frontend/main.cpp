/*
 * Starts the memory ledger and builds the model tables before any command runs.
 */
#include "common/memory_ledger.h"
#include "frontend/kavri_command.h"
#include "model/probability_tables.h"

int main(int argc, char** argv) {
  kavri::MemoryLedger::start();
  kavri::buildTables();
  return kavri::runCommandLine(argc, argv);
}
