#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/booked_allocator.h"

namespace kavri {

inline constexpr int MAX_DICTIONARIES = 255;
inline constexpr int SAMPLE_SLOTS_PER_DICTIONARY = 750;  // 150 words of up to 5 charset forms
inline constexpr int SAMPLE_WORDS_PER_DICTIONARY = 150;

// What discovery learns about the dictionaries beside the executable, for the text analysis.
// Its hash index is WordDictionary::hashIndex (shared storage): an entry holds 0 (empty), a
// slot number, or -1 (ambiguous). Slot 0 reads as empty, so the first sample word of the first
// dictionary never hits.
struct DictionarySample {
  std::vector<std::string> names;  // lowered file names in discovery order, at most 255
  bool seen[256] = {};             // bytes in any lower-case line of any dictionary found

  // Slot storage, allocated by discovery and released with releaseDictionarySample().
  BookedVector<uint32_t> slotOffset;
  BookedVector<uint32_t> slotLength;
  BookedVector<uint8_t> slotBytes;
  int wordCounter = 0;  // next slot

  bool allocated() const { return !slotOffset.empty(); }
  const uint8_t* slotWord(int slot) const { return slotBytes.data() + slotOffset[slot]; }
};

// Lists dictionaryDirectory() + "vyk-*.dic" in the byte order of the lowered names (names that
// differ only in case count once), samples the first 150 words of each file (with their pair
// 1..4 forms) into vykState.sample, and rewrites the lower-case charset tables (pairs of
// vykState.dictionary) from each file found, so the last one's stay. A file is opened under its
// lowered name, as loading will open it; one that cannot be opened so, or whose name is not a
// safe dictionary file name, is skipped silently. At most 255 are taken. Allocates the slot
// storage; no dictionary at all is fine.
void discoverDictionaries();

// Frees the slot storage and resets the word counter; names and seen stay.
void releaseDictionarySample();

}  // namespace kavri
