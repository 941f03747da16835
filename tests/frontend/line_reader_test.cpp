#include "frontend/line_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace kavri {
namespace {

std::vector<std::string> readAll(const std::string& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  std::vector<std::string> lines;
  while (const char* line = readLine(f)) lines.push_back(line);
  std::fclose(f);
  return lines;
}

TEST(LineReader, LineEndsAndStops) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(readAll("a\r\nb\nc"), (Lines{"a", "b"}));
  // Only the CR of CR LF ends a line: a name with a CR in it keeps it.
  EXPECT_EQ(readAll("a\rb\n\n"), (Lines{"a\rb", ""}));
  EXPECT_EQ(readAll("a\r\r\nb\r"), (Lines{"a\r"}));
  EXPECT_EQ(readAll("x\ny\x1az\n"), (Lines{"x"}));
  EXPECT_EQ(readAll(std::string(600, 'q') + "\n"), (Lines{std::string(511, 'q'), std::string(89, 'q')}));
  // A line of exactly the buffer's length is one line, with either line end.
  EXPECT_EQ(readAll(std::string(511, 'q') + "\nz\n"), (Lines{std::string(511, 'q'), "z"}));
  EXPECT_EQ(readAll(std::string(511, 'q') + "\r\nz\n"), (Lines{std::string(511, 'q'), "z"}));
}

}  // namespace
}  // namespace kavri
