#include "frontend/command_line.h"

#include <cstdio>

namespace kavri {

void printUsage() {
  std::printf(
      "kavri file archiver\n"
      "\n"
      "To compress: kavri [-option] archive files...  (archive will be created)\n"
      "Or (Windows): dir/b | kavri archive  (file names read from input)\n"
      "To decompress/compare: kavri archive [files...] (defaults to stored names)\n"
      "To view contents: more < archive\n"
      "\n"
      "Options are -0 (default, fast, 18MB) to -9 (slow, 4GB memory, best compression)\n"
      "You can't add/extract single files.  Max total file size is 2GB\n");
}

char optionCharacter(int argc, char** argv, int* consumed) {
  *consumed = 0;
  if (argc < 2 || argv[1][0] != '-') return '0';
  *consumed = 1;
  unsigned char c = static_cast<unsigned char>(argv[1][1]);
  if (c < 32 || c >= 128) c = ' ';
  return static_cast<char>(c);
}

}  // namespace kavri
