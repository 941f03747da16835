// Images, a 1-bit page and a record table stored in one archive with other files, then compared
// and extracted: the decoder must follow the raster, bilevel and record models bit for bit.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/image_builders.h"
#include "support/kavri_runner.h"

namespace kavri {
namespace {

using testing::randomBytes;
using testing::RunResult;
using testing::runKavri;
using testing::ScratchDirectory;
using testing::TiffEntry;

// The header keeps the sign of height, while rows are counted by its absolute value: -20 still
// gives 20 rows. Bytes past 3 * width in a row are padding and stay zero. The others follow a
// slope, so byte 1 of row 2 is 1 * 5 + 2 * 3 = 11. Width must not be negative, because the
// comparison is unsigned.
std::string bmp24(int32_t width, int32_t height) {
  const uint32_t stride = testing::bmpStride(width);
  const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  std::string f = testing::bmpHeader<std::string>(width, height, stride * rows);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < stride; ++x) f += static_cast<char>(x < 3u * width ? (x * 5 + y * 3) & 0xFF : 0);
  return f;
}

std::string tiff(uint32_t width, uint32_t height, uint32_t samples) {
  // Tag, type, count and value, in the ascending tag order TIFF asks for. Tag 273 says where the
  // pixels start: 8 bytes of file header, 2 for the entry count, 9 entries of 12 and 4 for the
  // next directory's offset, 122 in all. Adding an entry means changing that 9 too.
  const std::vector<TiffEntry> entries = {{256, 4, 1, width},   {257, 4, 1, height},  {258, 3, 1, 8},
                                          {259, 3, 1, 1},       {262, 3, 1, samples == 1 ? 1u : 2u},
                                          {273, 4, 1, 8 + 2 + 9 * 12 + 4},           {277, 3, 1, samples},
                                          {278, 4, 1, height},  {279, 4, 1, width * height * samples}};
  std::string f = testing::tiffHeader<std::string>(entries);
  for (uint32_t i = 0; i < width * height * samples; ++i) f += static_cast<char>((i % (width * samples)) * 3 + i / (width * samples));
  return f;
}

// 1728 pixels wide, rows of 216 bytes: blocks of "print" on white.
std::string faxPage(int rows) {
  std::mt19937 random(11);
  std::string page(static_cast<size_t>(rows) * 216, '\0');
  // Print covers the first 10 of every 16 rows and 7 of every 9 bytes in them; the gaps stay zero.
  // ANDing two random values leaves a bit set about one time in four.
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 216; ++x)
      if (y % 16 < 10 && x % 9 < 7) page[static_cast<size_t>(y) * 216 + x] = static_cast<char>(random() & random());
  return page;
}

std::string recordTable(int records) {
  static const char* names[] = {"ALVAREZ", "CHEN", "DUBOIS", "OKAFOR", "PETROV", "GUPTA"};
  std::mt19937 random(3);
  std::string table;
  for (int i = 0; i < records; ++i) {
    char line[64];
    // Each row comes to 27 bytes, well inside the buffer: names have at most 7 letters and amounts
    // at most 5 digits before the point, so no field outgrows its width and the records stay
    // equally long.
    std::snprintf(line, sizeof line, "%06d %-8s %5u.%02u %c\n", 1000 + i, names[random() % 6],
                  static_cast<unsigned>(random() % 50000), static_cast<unsigned>(random() % 100),
                  static_cast<char>('A' + random() % 4));
    table += line;
  }
  return table;
}

TEST(ImageAndRecordArchive, RoundTripsBesideOtherFiles) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"notes.txt", std::string(200, 'x') + "some text between the images\n"},
      {"narrow.bmp", bmp24(5, 40)},
      {"topdown.bmp", bmp24(7, -20)},
      {"gray.tif", tiff(64, 48, 1)},
      {"rgb.tif", tiff(40, 30, 3)},
      {"page.raw", faxPage(40)},
      {"table.txt", recordTable(600)},
      {"noise.bin", randomBytes(3000, 5)},
  };
  for (const char* option : {"-0", "-1"}) {
    SCOPED_TRACE(option);
    ScratchDirectory work;
    std::vector<std::string> args = {option, "a.kv"};
    for (auto& [name, bytes] : files) {
      work.write(name, bytes);
      args.push_back(name);
    }
    RunResult c = runKavri(work.path(), args);
    ASSERT_EQ(c.status, 0) << c.err;
    for (const char* announcement : {"narrow.bmp: BMP 8x40 ", "topdown.bmp: BMP 8x-20 ", "gray.tif: TIFF 64x48x1 ",
                                     "rgb.tif: TIFF 40x30x3 "})
      EXPECT_NE(c.out.find(announcement), std::string::npos) << announcement << "\n" << c.out;

    RunResult same = runKavri(work.path(), {"a.kv"});
    EXPECT_EQ(same.status, 0);
    // The decoder finds the same headers, so its lines carry the announcements too.
    size_t identical = 0;
    // One such line per stored file is expected, so the count catches a file that was passed over
    // as well as one that differs.
    for (size_t at = same.out.find("identical  \n"); at != std::string::npos; at = same.out.find("identical  \n", at + 1))
      ++identical;
    EXPECT_EQ(identical, files.size()) << same.out;
    EXPECT_NE(same.out.find("rgb.tif: TIFF 40x30x3 identical"), std::string::npos) << same.out;

    ScratchDirectory out;
    ASSERT_EQ(runKavri(out.path(), {work.file("a.kv")}).status, 0);
    for (auto& [name, bytes] : files) EXPECT_EQ(out.read(name), bytes) << name;
  }
}

}  // namespace
}  // namespace kavri
