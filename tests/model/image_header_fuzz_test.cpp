// Random and mutated BMP and TIFF headers through the image, bilevel and record models, the way
// the predictor calls them. Meant to run under AddressSanitizer and UndefinedBehaviorSanitizer
// (build with -DKAVRI_SANITIZE=ON); the checks here only pin the input counts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/bilevel_image_model.h"
#include "model/model_bit_driver.h"
#include "model/raster_image_model.h"
#include "model/record_model.h"
#include "support/image_builders.h"

namespace kavri {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using testing::ModelBitDriver;
using testing::putLe16;
using testing::putLe32;

using Bytes = std::vector<uint8_t>;

// The raster model on every bit; the general-path models when it hands the bit on.
struct PathModels {
  // All three models watch the same PredictorState, which the driver advances.
  explicit PathModels(const PredictorState& state) : raster(state), bilevel(state), record(state) {}

  RasterImageModel raster;
  BilevelImageModel bilevel;
  RecordModel record;
  // The raster model's share of the inputs for the latest bit, kept so that the test can tell it
  // from the total.
  int rasterInputs = 0;

  // The driver calls this for each bit and hands the result to the test's callback. A row length
  // of 0 means the raster model left the bit to the other two; otherwise they are skipped and add
  // no inputs.
  int predict(WeightMixer& mixer) {
    const int before = mixer.inputCount();
    const int rowBytes = raster.predict(mixer);
    rasterInputs = mixer.inputCount() - before;
    if (rowBytes == 0) {
      bilevel.predict(mixer);
      record.predict(mixer);
    }
    return rowBytes;
  }
};

// Makes one hostile byte sequence per call to next. Every choice comes from the seeded generator,
// so the same seed replays the same rounds.
class HeaderMutator {
 public:
  explicit HeaderMutator(unsigned seed) : random_(seed) {}

  Bytes next() {
    Bytes data;
    switch (draw() % 4) {
      case 0: data = bmpHeader(); break;
      case 1: data = tiffHeader(); break;
      case 2: data = draw() % 2 ? bmpHeader() : tiffHeader(); flipBytes(data); break;
      default: data = noiseWithSignatures(); break;
    }
    // The tail of 0 to 599 bytes stands in for pixels. When it is short, the next round's header
    // arrives while an image may still be running.
    const int tail = static_cast<int>(draw() % 600);
    for (int i = 0; i < tail; ++i) data.push_back(static_cast<uint8_t>(draw() % 4 ? draw() : 0));
    return data;
  }

 private:
  uint32_t field() {
    // Many of these sit at the edges of signed and unsigned ranges or wrap when multiplied:
    // 0xAAAAAAAB * 3 is 1 in 32 bits, and 0x40000000 * 4 is 0.
    static constexpr uint32_t extremes[] = {0,          1,          3,          4,          5,          50,
                                            51,         0xFFFF,     0x10000,    0x2AAAB,    0x3FFFFFFF, 0x40000000,
                                            0x55555555, 0xAAAAAAAB, 0x7FFFFFFC, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFD,
                                            0xFFFFFFFF};
    switch (draw() % 3) {
      case 0: return extremes[draw() % std::size(extremes)];
      case 1: return draw() % 300;
      default: return static_cast<uint32_t>(draw());
    }
  }
  Bytes bmpHeader() {
    Bytes f = {'B', 'M'};
    putLe32(f, field());
    putLe32(f, 0);
    putLe32(f, 54);
    putLe32(f, 40);
    putLe32(f, field());  // width
    putLe32(f, field());  // height
    putLe16(f, 1);
    // Favouring 24 bits per pixel here and no compression below keeps enough headers acceptable
    // for the BMP check at the end of the test.
    putLe16(f, draw() % 2 ? 24 : field());
    putLe32(f, draw() % 4 ? 0 : field());
    for (int i = 0; i < 5; ++i) putLe32(f, field());
    return f;
  }

  // Mostly plausible directories (so that images are accepted too), with fields turned hostile.
  Bytes tiffHeader() {
    Bytes f = {'I', 'I', 42, 0};
    putLe32(f, draw() % 8 ? 8 : field());
    struct Entry {
      uint32_t tag, type, number, value;
    };
    const uint32_t samples = draw() % 2 ? 1 : 3;
    // With these eight entries the directory ends at 8 + 2 + 8 * 12 = 106, before the strip offset
    // of 200. Eight or more extra entries push its end to at least 202, so the pixels then start
    // inside the directory.
    std::vector<Entry> entries = {{256, 3, 1, 1 + draw() % 300},  {257, 4, 1, 1 + draw() % 300},
                                  {258, 3, samples, 8},              {259, 3, 1, 1},
                                  {273, 4, 1, 200},                  {277, 3, 1, samples},
                                  {278, 4, 1, 1 + draw() % 300},  {279, 4, 1, field()}};
    for (Entry& e : entries) {
      // Each field is replaced independently, so an entry can lose its tag, duplicate another one,
      // or pair a sound tag with an absurd count.
      if (draw() % 5 == 0) e.tag = draw() % 2 ? 256 + draw() % 30 : field();
      if (draw() % 5 == 0) e.type = draw() % 2 ? draw() % 6 : field();
      if (draw() % 5 == 0) e.number = field();
      if (draw() % 4 == 0) e.value = field();
    }
    const int extra = static_cast<int>(draw() % 10);
    for (int i = 0; i < extra; ++i) entries.push_back({field(), 3 + draw() % 2, 1, field()});
    // The stated count may exceed the entries written by one or two, or be arbitrary, which sends
    // a reader on into the tail bytes.
    putLe16(f, draw() % 4 ? static_cast<uint32_t>(entries.size()) + draw() % 3 : field());
    for (const Entry& e : entries) {
      putLe16(f, e.tag);
      putLe16(f, e.type);
      putLe32(f, e.number);
      putLe32(f, e.value);
    }
    return f;
  }

  // The data must not be empty, since its size is the divisor; both header builders guarantee
  // that.
  void flipBytes(Bytes& data) {
    const int flips = 1 + static_cast<int>(draw() % 6);
    for (int i = 0; i < flips; ++i) data[draw() % data.size()] = static_cast<uint8_t>(draw());
  }

  Bytes noiseWithSignatures() {
    Bytes data(200 + draw() % 200);
    for (uint8_t& b : data) b = static_cast<uint8_t>(draw());
    const Bytes signatures[] = {{'B', 'M'}, {'I', 'I', 42, 0}, {8, 0, 0, 0}, {54, 0, 0, 0}, {40, 0, 0, 0}};
    for (int i = 0; i < 6; ++i) {
      const Bytes& sig = signatures[draw() % std::size(signatures)];
      // Signatures may overwrite one another. The noise is at least 200 bytes long, so the
      // subtraction cannot wrap and each copy fits.
      size_t at = draw() % (data.size() - sig.size());
      std::copy(sig.begin(), sig.end(), data.begin() + static_cast<long>(at));
    }
    return data;
  }

  uint32_t draw() { return static_cast<uint32_t>(random_()); }

  std::mt19937 random_;
};

TEST(ImageHeaderFuzzTest, HostileHeadersStayInsideEveryTable) {
  // A small history, so the stream wraps around it many times.
  ModelBitDriver driver(1u << 16);
  PathModels models(driver.state());
  HeaderMutator mutator(20261222);
  // Accepted images are announced on stdout, and the capture is what lets the test verify that
  // some were.
  CaptureStdout();
  for (int round = 0; round < 300; ++round) {
    const Bytes data = mutator.next();
    // A failed ASSERT leaves only this callback, so coding goes on with the next bit.
    driver.codeBytes(models, data, [&](int rowBytes) {
      ASSERT_TRUE(models.rasterInputs == 0 || models.rasterInputs == RasterImageModel::kInputs);
      if (models.rasterInputs == 0) {
        ASSERT_EQ(rowBytes, 0);
      } else {
        ASSERT_EQ(rowBytes, models.raster.rowBytes());
      }
      const int expected = models.rasterInputs + (rowBytes == 0 ? BilevelImageModel::kInputs + RecordModel::kInputs : 0);
      ASSERT_EQ(driver.inputsAdded(), expected);
    });
  }
  // Some headers of every kind must have been accepted, or the run proves little.
  const std::string announcements = GetCapturedStdout();
  EXPECT_NE(announcements.find("BMP "), std::string::npos);
  EXPECT_NE(announcements.find("TIFF "), std::string::npos);
}

}  // namespace
}  // namespace kavri
