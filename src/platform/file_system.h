#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace kavri {

// File operations whose safe form differs between systems. Every failure leaves errno set, so
// reportSystemError tells the user why.

enum class NewFileAccess { Write, ReadWrite };

// Creates name and opens it as a binary stream, only if nothing of that name exists: a file or
// link that appeared since an existence test is neither followed nor replaced. Null on failure
// (EEXIST when the name is taken); a file created before the failure is removed again.
FILE* createNewFile(const std::string& name, NewFileAccess access = NewFileAccess::Write);

// Creates "<prefix>XXXXXX" (six random letters and digits) as createNewFile does, drawing names
// until one is free; *path gets the name. Null with errno set when no file could be created.
FILE* createUniqueFile(const std::string& prefix, NewFileAccess access, std::string* path);

// Renames from to to only if nothing of the name to exists, also when something appeared since
// a test: the rename never replaces. false with errno set (EEXIST when to exists). Where the
// system has no such rename and the file system no hard links, the last resort is a test just
// before a plain rename.
bool renameWithoutReplacing(const std::string& from, const std::string& to);

// Writes a stream's buffered bytes and asks the system to put the file's data on disk, so that
// a rename after it never exposes a name whose data was lost in a crash. false with errno set.
bool flushToDisk(FILE* stream);

// Opens an existing file for binary reading. A directory is refused with EISDIR, also where the
// system would open it.
FILE* openFileForReading(const std::string& name);

// Length of an open file in bytes with 64-bit range, found by seeking to its end (the position is
// left there); -1 with errno set when the stream cannot seek.
int64_t fileLength(FILE* stream);

// Stream position and seek from the start with 64-bit range on every system (a long is 32 bits
// on Windows). -1 / false with errno set on failure.
int64_t streamPosition(FILE* stream);
bool seekStream(FILE* stream, int64_t position);

// True when path exists, links followed, as something other than a regular file: a directory,
// and where the system can tell, a pipe, device or socket, whose mere opening may wait for ever
// or have effects of its own.
bool isSpecialFile(const std::string& path);

// True when path exists, links followed, as a directory.
bool isDirectory(const std::string& path);

// Creates one directory; true when it was created or something of that name already exists.
bool createDirectory(const std::string& path);

// True when path itself (not what it leads to) is a symbolic link or, on Windows, any other
// reparse point such as a junction.
bool isSymbolicLink(const std::string& path);

// Makes directory the current directory; false with errno set on failure.
bool changeDirectory(const std::string& directory);

// path made absolute from the current directory (unchanged when it is absolute already, and
// when the current directory cannot be found).
std::string absolutePath(const std::string& path);

// True when both open streams are the same file on disk (a hard link counts as the same).
bool sameFile(FILE* a, FILE* b);

}  // namespace kavri
