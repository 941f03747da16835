#pragma once

namespace kavri {

// A new archive is removed when the run that creates it ends before it is complete: a payload cut
// short by a failure would otherwise be read back later as stored files, without a word.
//
// From this call on, any exit removes archiveName (which must stay valid) and says so on
// standard error, "<archive>: not completed, removed". Runs before the exit report.
void removeArchiveAtExit(const char* archiveName);

// The archive is complete, or is to be kept as it is: exit leaves it alone.
void keepArchive();

}  // namespace kavri
