#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace kavri {

// Writes a new archive's readable header into archive (a new, empty stream): the line
// "kavri -<option>", one entry line "<size>\t<name>" per file to store (names from the list,
// or from standard input when the list is empty) and the byte 0x1A. A name that is missing,
// unreadable, not a regular file (left out without being opened) or cannot be stored in a header
// line is reported and left out; the return value counts them. Ends the run with status 1 when
// the sizes reach 2 GB or the header cannot be written.
int writeArchiveHeader(FILE* archive, const std::string& archiveName, char option, const std::vector<std::string>& names);

// Reads the first line and checks it; returns the option digit, or ends the run with status 1
// after "<archive>: not a kavri file".
char readArchiveHeaderLine(FILE* archive, const std::string& archiveName);

}  // namespace kavri
