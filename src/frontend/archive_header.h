#pragma once
#include <cstdio>

namespace kavri {

// Creates a new archive holding only its readable header: the line "kavri -<option>", one entry
// line "<size>\t<name>" per readable file (names from the list, or from standard input when the
// list is empty) and the byte 0x1A. Files that cannot be opened, and names that cannot be stored
// in a header line, are reported and left out. Exits with status 1 when the archive cannot be
// created or written, or when the sizes reach 2 GB.
void writeArchiveHeader(const char* archiveName, char option, int nameCount, char** names);

// Reads the first line and checks it; returns the option digit, or exits with status 1 after
// "<archive>: not a kavri file".
char readArchiveHeaderLine(FILE* archive, const char* archiveName);

}  // namespace kavri
