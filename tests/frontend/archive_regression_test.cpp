// Pins the exact bytes of archives of small real files: C source, x86 code, a JPEG, a BMP and a
// record table, stored together at options 0, 1 and 5. Speed work must leave every archive
// byte-identical once the integrity record is cut off; a model that changes the format on purpose
// updates the digests here.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/kavri_runner.h"

namespace kavri {
namespace {

using testing::readFile;
using testing::RunResult;
using testing::runKavri;
using testing::ScratchDirectory;

// SHA-256 of a byte string, as hex.
std::string sha256(const std::string& message) {
  // The round constants of the SHA-256 standard, one per round. A single wrong digit changes the
  // digests, which the known digests below would show.
  static constexpr uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  // The starting state set by the standard; each block is added into it, and the final words are
  // the digest.
  std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Valid for n from 1 to 31, as a shift by 32 is undefined for a 32-bit value. The calls below
  // use 2 to 25.
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };

  // Padding is a 0x80 byte, zeros up to 56 modulo 64, and 8 bytes of length, so the total is a
  // multiple of 64. "abc" gets 52 zeros and fills one block; a 56 byte message already has 57 with
  // the marker and runs on to 128.
  std::string padded = message + '\x80';
  while (padded.size() % 64 != 56) padded += '\0';
  // Taken from the message, not from the padded string, and counted in bits: 24 for "abc". The
  // widening comes before the multiplication so that it is done in 64 bits.
  uint64_t bits = static_cast<uint64_t>(message.size()) * 8;
  // Highest byte first, as the standard asks; the cast keeps the low 8 bits of each shift.
  for (int i = 7; i >= 0; --i) padded += static_cast<char>(bits >> (8 * i));

  for (size_t block = 0; block < padded.size(); block += 64) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) {
      w[t] = 0;
      // Reads big-endian words, so "abc" starts with 0x61626380. Without the cast to uint8_t a
      // byte from 0x80 up could be sign-extended where char is signed, and would overwrite the
      // bytes already shifted in.
      for (int j = 0; j < 4; ++j) w[t] = (w[t] << 8) | static_cast<uint8_t>(padded[block + 4 * t + j]);
    }
    // Stretches the 16 message words to 64, each from four earlier ones. The sums rely on unsigned
    // arithmetic wrapping at 32 bits.
    for (int t = 16; t < 64; ++t) {
      uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    // The rounds work on a copy because h is needed unchanged for the addition after them.
    std::array<uint32_t, 8> v = h;
    for (int t = 0; t < 64; ++t) {
      uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
      uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      uint32_t t1 = v[7] + s1 + choice + k[t] + w[t];
      uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
      uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      // The whole right side is built from the old values before it is assigned, so the shift by
      // one place needs no temporaries.
      v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (int i = 0; i < 8; ++i) h[i] += v[i];
  }
  std::string hex;
  char digits[9];
  for (uint32_t word : h) {
    // The zero padding keeps 8 digits a word and 64 in all: 0xff becomes 000000ff. The buffer's
    // ninth byte is for the terminator.
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

// Checks the hash by itself, so that a changed archive digest is not blamed on the archives when
// sha256 is at fault.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Two blocks: the padding no longer fits behind 56 bytes.
  EXPECT_EQ(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

struct Member {
  const char* storedName;  // the extension chooses the filter: ".dll" is coded as x86
  const char* fixture;     // under the source tree
};

// Order and stored names are part of the pinned bytes: both appear in the header, so moving,
// renaming or adding a member changes all three digests.
const std::vector<Member> kMembers = {
    {"sample.c", "tests/filter/fixtures/x86_sample.c"},
    {"sample.dll", "tests/filter/fixtures/x86_sample.bin"},
    {"noise.jpg", "tests/model/fixtures/noise_444.jpg"},
    {"photo.bmp", "tests/frontend/fixtures/small_photo.bmp"},
    {"parts.rec", "tests/frontend/fixtures/parts.rec"},
};

struct PinnedArchive {
  const char* option;
  const char* digest;
};

// Creates one archive per pinned option from the same files, compares its digest, then reads it
// back, so that pinned bytes are also known to decode to the inputs.
TEST(ArchiveRegression, ArchivesOfRealFilesKeepTheirExactBytes) {
  const PinnedArchive pinned[] = {
      {"0", "57a3c48b548f54944373fc24a8ff5b1ac5e54cd09281f1008f1075751b2a183b"},
      {"1", "2601dbdd164f4e5260b3e4fcaeb3333f895a0edcacbc4b2da149e3f57a7dfdfd"},
      {"5", "5251d8e5919d9a797f5b7f77b6620db35ae1f9ac48c3d60112ab1347890b8222"},
  };
  ScratchDirectory dir;
  std::vector<std::string> names;
  for (const Member& m : kMembers) {
    std::string bytes = readFile(std::string(KAVRI_SOURCE_DIR) + "/" + m.fixture);
    // Stops here with the fixture's name; going on with an empty member would only show up as a
    // puzzling digest mismatch.
    ASSERT_FALSE(bytes.empty()) << m.fixture;
    dir.write(m.storedName, bytes);
    names.push_back(m.storedName);
  }
  for (const PinnedArchive& p : pinned) {
    // The option is part of the name (a0.kv, a1.kv, a5.kv), so each run finds no archive there and
    // creates one.
    std::string archive = std::string("a") + p.option + ".kv";
    std::vector<std::string> args = {std::string("-") + p.option, archive};
    args.insert(args.end(), names.begin(), names.end());
    RunResult r = runKavri(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sha256(testing::withoutIntegrityRecord(dir.read(archive))), p.digest) << "archive at option " << p.option;
    // The members are still on disk, so reading the archive back compares them.
    RunResult check = runKavri(dir.path(), {archive});
    ASSERT_EQ(check.status, 0) << check.err;
    size_t identical = 0;
    for (size_t at = check.out.find("identical  \n"); at != std::string::npos; at = check.out.find("identical  \n", at + 1))
      ++identical;
    // A file that differs does not have to fail the run, so the status alone is not enough and the
    // matches are counted.
    EXPECT_EQ(identical, kMembers.size()) << check.out;
  }
}

}  // namespace
}  // namespace kavri
