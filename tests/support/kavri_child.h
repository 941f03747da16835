#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/kavri_runner.h"

namespace kavri::testing {

// A kavri run in the background whose standard input and output the test holds, so that it can
// act at a chosen point of the run (after a given line of output, or while kavri waits for a
// name) instead of after a guessed time. Standard error goes to a file.
class KavriChild {
 public:
  KavriChild(const std::string& directory, const std::vector<std::string>& args);
  ~KavriChild();  // a run still going is killed
  KavriChild(const KavriChild&) = delete;
  KavriChild& operator=(const KavriChild&) = delete;

  void write(const std::string& bytes);
  void closeInput();
  // Closes the test's end of standard output, as a reader that stops early does.
  void closeOutput();
  // Reads standard output until text has appeared in it; false when the output ended first.
  bool waitForOutput(const std::string& text);
  void signal(int number);
  // Closes the input, reads the rest of the output and waits for the end. status is the exit
  // status, or -1 when a signal ended the process.
  RunResult finish();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string out_;
  ScratchDirectory io_;
};

}  // namespace kavri::testing
