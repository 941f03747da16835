// Mixer kernels per instruction set, and one coded bit of the full mixer at the predictor's size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/aligned_array.h"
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

}  // namespace
}  // namespace kavri

int main(int argc, char** argv) {
  using namespace kavri;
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
