#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/jpeg_model.h"
#include "common/memory_ledger.h"
#include "model/predictor_state_stepper.h"
#include "model/probability_tables.h"
#include "model/weight_mixer.h"
#include "support/kavri_runner.h"

namespace kavri::testing {

// What the JPEG model did on one call, and the decoder state it left.
struct JpegCall {
  int32_t position;
  int bitIndex;
  int result;
  int inputs;  // inputs added to the predictor's mixer
  int jpegMode;
  int mcuPos;
  int mcuColumn;
  int huffBits;
  uint32_t huffCode;
};

// Bytes of a committed fixture.
inline std::string jpegFixture(const std::string& name) {
  std::string bytes = readFile(std::string(KAVRI_SOURCE_DIR) + "/tests/model/fixtures/" + name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// Offsets of the marker segments of a JPEG file, found by walking its headers.
struct JpegLayout {
  size_t frameHeader = 0;  // 0xFF of SOF0
  size_t scanHeader = 0;   // 0xFF of SOS
  size_t scanData = 0;     // first entropy-coded byte
  size_t endOfImage = 0;   // 0xFF of the final EOI
  std::vector<size_t> dhtSegments;
  size_t app0 = 0;
};

inline JpegLayout jpegLayout(const std::string& jpeg) {
  JpegLayout layout;
  size_t i = 2;
  while (i + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[i]) == 0xFF) {
    int marker = static_cast<uint8_t>(jpeg[i + 1]);
    size_t length = static_cast<uint8_t>(jpeg[i + 2]) * 256u + static_cast<uint8_t>(jpeg[i + 3]);
    if (marker == 0xE0) layout.app0 = i;
    if (marker == 0xC0) layout.frameHeader = i;
    if (marker == 0xC4) layout.dhtSegments.push_back(i);
    if (marker == 0xDA) {
      layout.scanHeader = i;
      layout.scanData = i + 2 + length;
      break;
    }
    i += 2 + length;
  }
  layout.endOfImage = jpeg.rfind("\xff\xd9");
  return layout;
}

// Drives a fresh JpegModel the way the BitPredictor does: after each coded bit the predictor
// state moves on, the mixer is cleared, and the model is called once.
class JpegModelHarness {
 public:
  // Over a fresh history of MEM * 8 bytes.
  JpegModelHarness()
      : stepper_(static_cast<uint32_t>(MemoryLedger::mem()) * 8), model_(stepper_.state()), mixer_(8, 1, 1, 0) {}

  JpegModel& model() { return model_; }

  // Takes one coded bit and calls the model once, as the predictor does.
  JpegCall bit(int b) {
    stepper_.takeBit(b);
    mixer_.learn(b);
    int result = model_.predict(mixer_);
    const JpegParser& d = model_.parser();
    const PredictorState& s = stepper_.state();
    return JpegCall{s.position, s.bitIndex, result, mixer_.inputCount(), d.jpegMode(),
                    d.mcuPos(), d.mcuColumn(), d.huffBits(), d.huffCode()};
  }

  // Codes the bytes most significant bit first; when calls is given, appends one record per call.
  void feed(const std::string& bytes, std::vector<JpegCall>* calls = nullptr) {
    for (char c : bytes) {
      for (int i = 7; i >= 0; --i) {
        JpegCall call = bit((static_cast<uint8_t>(c) >> i) & 1);
        if (calls) calls->push_back(call);
      }
    }
  }

 private:
  StateStepper stepper_;
  JpegModel model_;
  WeightMixer mixer_;
};

// Every test starts a fresh history (state()); the model objects are made per test.
using JpegTest = FreshStateTest;

}  // namespace kavri::testing
