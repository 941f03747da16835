#pragma once

namespace kavri {

// Prints the usage text on standard output.
void printUsage();

// The option character of the command line: the second character of a first argument that
// begins with '-' (a byte below 32 or from 128 up reads as a space), or '0' without an option.
// Sets *consumed to the number of arguments the option took (0 or 1).
char optionCharacter(int argc, char** argv, int* consumed);

}  // namespace kavri
