#pragma once

namespace kavri {

// Puts standard input, output and error into binary mode, so that names are read and messages
// written byte for byte as on every other system (Windows would otherwise write LF as CR LF).
// Does nothing where streams carry no line-end translation. On Windows a static initializer of
// this unit also runs it before main, so even the first message is untranslated; the unit is
// linked into the program because the archive header writer calls this before reading names.
void useBinaryStandardStreams();

// True when standard output goes to a terminal (a console on Windows), not to a file or pipe.
bool standardOutputIsTerminal();

// Columns of the terminal standard output goes to; 80 when the system cannot tell.
int terminalColumns();

// Sends everything written to standard output from now on to the null device, until
// restoreStandardOutput; false with errno set when that cannot be arranged.
bool silenceStandardOutput();

// Undoes silenceStandardOutput (nothing when it was not silenced).
void restoreStandardOutput();

}  // namespace kavri
