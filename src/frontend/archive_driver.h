#pragma once

namespace kavri {

// Runs kavri on its command line: creates the named archive if it does not exist, otherwise
// extracts or compares every stored file. Returns the exit status; failures that end the run
// early exit with status 1 from where they happen.
int runArchiver(int argc, char** argv);

}  // namespace kavri
