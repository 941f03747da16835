#pragma once

namespace kavri {

// The program: reads the command line, prints help, the version or a listing, or hands a
// create, extract, compare or test run to the driver. Returns the exit status; a bad command
// line is said on standard error with the usage text after it, status 1.
int runCommandLine(int argc, char** argv);

}  // namespace kavri
