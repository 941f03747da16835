/*
 * Checks CRC-32 against well-known values, and that adding bytes singly to Crc32 gives the same
 * result as crc32Of over the whole block.
 */
#include "common/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace kavri {
namespace {

TEST(Crc32, KnownValuesAndBlockEqualsBytes) {
  EXPECT_EQ(crc32Of("", 0), 0u);
  EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
  std::string text = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(crc32Of(text.data(), text.size()), 0x414FA339u);
  Crc32 bytewise;
  for (char c : text) bytewise.add(static_cast<uint8_t>(c));
  EXPECT_EQ(bytewise.value(), 0x414FA339u);
}

}  // namespace
}  // namespace kavri
