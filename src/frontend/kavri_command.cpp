#include "frontend/kavri_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "frontend/archive_driver.h"
#include "frontend/archive_listing.h"
#include "frontend/command_line.h"
#include "frontend/integrity_record.h"
#include "frontend/version.h"
#include "model/map_scheduler.h"
#include "platform/file_system.h"
#include "platform/run_end.h"
#include "platform/standard_streams.h"

namespace kavri {

namespace {

int refuse(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n\n%s", message.c_str(), usageText());
  return 1;
}

void printVersion() {
  std::printf("kavri %s\narchive format %d, integrity record version %d\n", programVersion, archiveFormatVersion,
              static_cast<int>(kRecordVersion));
}

// -q: standard output goes nowhere until the exit report, which every run prints.
void beQuiet() {
  if (!silenceStandardOutput()) return;
  std::atexit(restoreStandardOutput);  // registered after the report, so it runs before it
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  ParsedCommandLine parsed = parseCommandLine(argc, argv);
  if (!parsed.error.empty()) return refuse(parsed.error);
  const Options& options = parsed.options;
  if (options.mode == RunMode::Help) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  if (options.mode == RunMode::Version) {
    printVersion();
    return 0;
  }
  if (options.archive.empty()) {
    if (options.mode == RunMode::List || options.mode == RunMode::Test) return refuse("No archive name given");
    std::fputs(usageText(), stdout);  // an option alone, as in every earlier version
    return 0;
  }
  if (options.quiet) beQuiet();
  if (options.threads > 0) setModelThreads(options.threads);  // the archive bytes never depend on it

  std::string archive = options.archive;
  if (isDirectory(archive)) failRun(archive + ": is a directory, not an archive");
  if (!options.directory.empty()) {
    archive = absolutePath(archive);  // the archive name is taken from where kavri was started
    if (!changeDirectory(options.directory)) failWithSystemError(options.directory, "cannot work in this directory");
  }
  if (options.mode == RunMode::List) return listArchive(archive);
  if (options.mode == RunMode::Test) return readArchive(archive, {}, ReadMode::Test);
  // Only a missing archive is created; any other failure to read it is reported as it is.
  if (FILE* probe = std::fopen(archive.c_str(), "rb")) {
    std::fclose(probe);
    return readArchive(archive, options.names, ReadMode::ExtractOrCompare);
  }
  if (errno != ENOENT) failWithSystemError(archive, "cannot open");
  return createArchive(archive, options.optionDigit, options.names);
}

}  // namespace kavri
