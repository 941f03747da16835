#pragma once
#include <cstdio>
#include <vector>

#include "frontend/input_collection.h"

namespace kavri {

// Creates a new archive holding only its readable header: the line "kavri -<option>", one entry
// line "<size>\t<stored name>" per readable input and the byte 0x1A. Files that cannot be
// opened, names that cannot be stored in a header line and the archive itself are reported and
// left out. Returns the inputs written, in header order. Exits with status 1 when the archive
// cannot be created or written, or when the sizes reach 2 GB.
std::vector<InputFile> writeArchiveHeader(const char* archiveName, char option, const std::vector<InputFile>& inputs);

// Reads the first line and checks it; returns the option digit, or exits with status 1 after
// "<archive>: not a kavri file".
char readArchiveHeaderLine(FILE* archive, const char* archiveName);

}  // namespace kavri
