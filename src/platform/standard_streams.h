#pragma once

namespace kavri {

// Puts standard input, output and error into binary mode, so that names are read and messages
// written byte for byte as on every other system (Windows would otherwise write LF as CR LF).
// Does nothing where streams carry no line-end translation. On Windows a static initializer of
// this unit also runs it before main, so even the first message is untranslated; the unit is
// linked into the program because the archive header writer calls this before reading names.
void useBinaryStandardStreams();

}  // namespace kavri
