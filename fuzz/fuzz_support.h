#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "coder/payload_coder.h"
#include "common/memory_ledger.h"
#include "model/probability_tables.h"

namespace kavri::fuzzing {

// What the program does before it creates its BitPredictor, once per fuzzing process, for an
// option digit: 1 is the smallest at which every model takes part.
inline void startModels(char option) {
  MemoryLedger::setMem(65536 << (option - '0'));
  buildTables();
}

// A coder for filters that read their stream from tmp: it is never asked for a byte. The models
// are started at option 1 on first use.
inline PayloadCoder& idleCoder() {
  struct Setup {
    FILE* unused = std::fopen("/dev/null", "wb");
    BitPredictor predictor;
    PayloadCoder coder{CoderMode::Encode, unused, predictor};
  };
  static Setup* setup = [] {
    startModels('1');
    return new Setup;
  }();
  return setup->coder;
}

// A stream in memory that reads back the given bytes and then EOF, and takes up to room more
// bytes when written; closed with the object.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size, size_t room = 0) : buffer_(size + room + 1) {
    stream_ = fmemopen(buffer_.data(), buffer_.size(), "w+b");
    if (!stream_) std::abort();
    if (size) std::fwrite(data, 1, size, stream_);
    std::fflush(stream_);
    std::rewind(stream_);
  }
  ~MemoryFile() { std::fclose(stream_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  FILE* stream() const { return stream_; }

 private:
  std::vector<uint8_t> buffer_;
  FILE* stream_;
};

// Ends the process with a message libFuzzer keeps as the reason for the crash.
[[noreturn]] inline void violated(const char* what) {
  std::fprintf(stderr, "kavri fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace kavri::fuzzing
