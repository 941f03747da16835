#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/input_collection.h"

namespace kavri {

// Writes a new archive's readable header into archive (a new, empty stream): the line
// "kavri -<option>", one entry line "<size>\t<stored name>" per file to store (the inputs
// collectInputs finds for names) and the byte 0x1A. An input that is missing, unreadable, not a
// regular file (left out without being opened), the archive itself, or whose name cannot be
// stored in a header line is reported and left out; the return value counts the failures among
// them. *written gets the inputs stored, in header order, with their sizes. Ends the run with
// status 1 when the sizes reach 2 GB or the header cannot be written.
int writeArchiveHeader(FILE* archive, const std::string& archiveName, char option, const std::vector<std::string>& names,
                       std::vector<InputFile>* written);

// Parses an entry line: the size in decimal (leading white space and a plus sign allowed), then a
// TAB and the name, or the end of the line and an empty name. false for anything else, a size
// above 2147483647 or a negative one: the header is damaged.
bool parseEntryLine(const char* line, int32_t* size, std::string* name);

// Reads the first line and checks it; returns the option digit, or ends the run with status 1
// after "<archive>: not a kavri file".
char readArchiveHeaderLine(FILE* archive, const std::string& archiveName);

}  // namespace kavri
