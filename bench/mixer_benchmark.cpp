// Mixer kernels per instruction set, one coded bit of the full mixer at the predictor's size, and
// one byte through the whole predictor on real data.
//
// The predictor and its models are sized by the option digit (MEM) when created, so one
// run measures one option: --predictor_option=N (0..9, default 1).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/aligned_array.h"
#include "model/bit_predictor.h"
#include "common/memory_ledger.h"
#include "model/mixer_kernels.h"
#include "model/probability_tables.h"
#include "model/weight_mixer.h"

namespace kavri {
namespace {

constexpr int predictorInputs = 400;
constexpr int predictorWeightSets = 1024;
constexpr int predictorSelections = 4;

void fillRandom(int16_t* values, size_t count, std::mt19937& random, int spread) {
  for (size_t i = 0; i < count; ++i) values[i] = static_cast<int16_t>(static_cast<int>(random() % (2 * spread + 1)) - spread);
}

void weightedSumBench(benchmark::State& state, const MixerKernels* kernels) {
  std::mt19937 random(1);
  AlignedArray<int16_t> x(predictorInputs), w(predictorInputs);
  fillRandom(x.data(), predictorInputs, random, 2047);
  fillRandom(w.data(), predictorInputs, random, 32767);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kernels->weightedSum(x.data(), w.data(), predictorInputs));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * predictorInputs);
}

void adjustWeightsBench(benchmark::State& state, const MixerKernels* kernels) {
  std::mt19937 random(2);
  AlignedArray<int16_t> x(predictorInputs), w(predictorInputs);
  fillRandom(x.data(), predictorInputs, random, 2047);
  fillRandom(w.data(), predictorInputs, random, 16384);
  int err = 1;
  for (auto _ : state) {
    kernels->adjustWeights(x.data(), w.data(), predictorInputs, err);
    err = -err;  // keeps the weights from settling at a saturation bound
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * predictorInputs);
}

// One bit as the predictor runs it: learn, 400 inputs, 4 selections among 1024 weight sets, mix.
void mixerBitBench(benchmark::State& state, const MixerKernels* kernels) {
  buildTables();
  WeightMixer mixer(predictorInputs, predictorWeightSets, predictorSelections, 0, *kernels);
  constexpr int rows = 256;
  std::mt19937 random(3);
  std::vector<int16_t> inputs(static_cast<size_t>(rows) * predictorInputs);
  fillRandom(inputs.data(), inputs.size(), random, 2047);
  std::vector<int> selections(static_cast<size_t>(rows) * predictorSelections), bits(rows);
  for (int& s : selections) s = static_cast<int>(random() % (predictorWeightSets / predictorSelections));
  for (int& b : bits) b = static_cast<int>(random() & 1);
  int row = 0;
  for (auto _ : state) {
    mixer.learn(bits[static_cast<size_t>(row)]);
    const int16_t* x = inputs.data() + static_cast<size_t>(row) * predictorInputs;
    for (int i = 0; i < predictorInputs; ++i) mixer.addInput(x[i]);
    for (int k = 0; k < predictorSelections; ++k)
      mixer.selectWeightSet(selections[static_cast<size_t>(row) * predictorSelections + k], predictorWeightSets / predictorSelections);
    benchmark::DoNotOptimize(mixer.mixOutput());
    row = (row + 1) % rows;
  }
  state.SetItemsProcessed(state.iterations());
}

// Text, x86 code and C++ source from the benchmark corpus, or made-up words when it is missing.
std::vector<uint8_t> predictorData() {
  std::vector<uint8_t> data;
  for (const char* name : {"licenses.txt", "libssp-0.dll", "stl_headers.h"}) {
    std::ifstream file(std::string(KAVRI_CORPUS_DIR) + "/" + name, std::ios::binary);
    data.insert(data.end(), std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  if (data.empty()) {
    std::mt19937 random(4);
    static const char* const words[] = {"the ", "mixer ", "of ", "context ", "weights\n", "and ", "a ", "bit "};
    while (data.size() < (1u << 22))
      for (const char* c = words[random() % 8]; *c; ++c) data.push_back(static_cast<uint8_t>(*c));
  }
  return data;
}

// One byte: BitPredictor.update for each of its 8 bits, as the coder calls it. Bytes are taken in
// file order, so the models see data as they would in an archive (the first iterations also
// build the models' tables).
void predictorByteBench(benchmark::State& state, int option) {
  buildTables();
  MemoryLedger::setMem(65536 << option);
  static const std::vector<uint8_t> data = predictorData();
  BitPredictor predictor;
  size_t next = 0;
  for (auto _ : state) {
    int c = data[next];
    if (++next == data.size()) next = 0;
    for (int i = 7; i >= 0; --i) predictor.update((c >> i) & 1);
    benchmark::DoNotOptimize(predictor.p);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations());
}

// Takes --predictor_option=N out of the arguments.
int takePredictorOption(int& argc, char** argv) {
  int option = 1;
  const char* flag = "--predictor_option=";
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
      option = std::atoi(argv[i] + std::strlen(flag));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return option < 0 || option > 9 ? 1 : option;
}

}  // namespace
}  // namespace kavri

int main(int argc, char** argv) {
  using namespace kavri;
  int option = takePredictorOption(argc, argv);
  benchmark::RegisterBenchmark(("predictorByte/option" + std::to_string(option)).c_str(), predictorByteBench, option);
  for (const MixerKernels& k : availableMixerKernels()) {
    std::string name = k.name;
    benchmark::RegisterBenchmark(("weightedSum/400/" + name).c_str(), weightedSumBench, &k);
    benchmark::RegisterBenchmark(("adjustWeights/400/" + name).c_str(), adjustWeightsBench, &k);
    benchmark::RegisterBenchmark(("mixerBit/400x1024x4/" + name).c_str(), mixerBitBench, &k);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
