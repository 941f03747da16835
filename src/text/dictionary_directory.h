#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kavri {

// The folder new archives take their dictionaries from, unless a test has pointed it elsewhere:
// "Lexavorn/" beside the running executable if it exists, else "../share/kavri/Lexavorn/" from
// the executable's directory if that exists, else the first. Always ends with the platform's
// separator; relative to the current directory when the executable's directory is unknown.
const std::string& dictionaryDirectory();

// Points the dictionary directory at dir (a separator is appended when missing); an empty
// string returns to the default. For tests.
void setDictionaryDirectory(const std::string& dir);

// Short dictionaries are the names whose first 10 characters are "vyk-short-".
bool isShortDictionaryName(std::string_view name);

// The language part a stream records for a dictionary file name ("vyk-en.dic" -> "en",
// "vyk-short-en.dic" -> "en").
std::string_view languagePartOf(std::string_view name);

// True when name can only denote a file directly inside the dictionary directory: no '/' or
// '\\', no "..", and no byte below 0x21. Language parts come from archives being read, so every
// dictionary file is opened only under a name that passes this test.
bool isSafeDictionaryFileName(std::string_view name);

// dictionaryDirectory() + name: where discovery found a dictionary of that (lowered) name.
std::string dictionaryPath(std::string_view name);

// "vyk-" + part + ".dic" and "vyk-short-" + part + ".dic" in the first of the two folders above
// that holds the file (in dictionaryDirectory() when neither does): the files a stream's
// language parts name. The part is not checked here; openDictionaryFile refuses paths whose
// file name is not safe.
std::string mainDictionaryPath(std::string_view languagePart);
std::string shortDictionaryPath(std::string_view languagePart);

// The same, every folder that holds the file, in the order above (one path, as above, when none
// does): the copies an extraction may choose from.
std::vector<std::string> mainDictionaryPaths(std::string_view languagePart);
std::vector<std::string> shortDictionaryPaths(std::string_view languagePart);

// Opens path for binary reading when it is one of the two folders above (or the test's folder)
// followed by a safe file name (a zero byte counts as unsafe too); null otherwise or when the
// open fails.
FILE* openDictionaryFile(std::string_view path);

}  // namespace kavri
