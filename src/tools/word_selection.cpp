#include "tools/word_selection.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "text/dictionary_sample.h"
#include "text/word_dictionary.h"

namespace kavri {
namespace {

constexpr size_t MIN_WORD_LENGTH = 3;
constexpr size_t MAX_WORD_LENGTH = 255;
constexpr int SELECTION_ROUNDS = 16;

bool loadable(const std::string& word) { return word.size() >= MIN_WORD_LENGTH && word.size() <= MAX_WORD_LENGTH; }

// The loader's hash index: three probes, a duplicate takes no index, a word finding all three
// entries held by other words is dropped.
class LoadSimulation {
 public:
  enum class Outcome { Taken, Duplicate, Dropped };

  LoadSimulation() : entries_(size_t(1) << WORD_HASH_BITS, -1) {}

  // What loading word would do, without loading it.
  Outcome probe(const std::string& word) const { return find(word).outcome; }

  Outcome load(const std::string& word) {
    Place place = find(word);
    if (place.outcome == Outcome::Taken) {
      entries_[place.entry] = static_cast<int32_t>(words_.size());
      words_.push_back(word);
    }
    return place.outcome;
  }
  size_t taken() const { return words_.size(); }

 private:
  struct Place {
    Outcome outcome;
    uint32_t entry;
  };

  Place find(const std::string& word) const {
    if (!loadable(word)) return {Outcome::Dropped, 0};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(word.data());
    const uint32_t length = static_cast<uint32_t>(word.size());
    const uint32_t hash = wordHash(bytes, static_cast<int>(length));
    static constexpr uint32_t stride[3] = {0, 37, 1369};
    for (uint32_t step : stride) {
      const uint32_t entry = (hash + step * length) & WORD_HASH_MASK;
      if (entries_[entry] < 0) return {Outcome::Taken, entry};
      if (words_[entries_[entry]] == word) return {Outcome::Duplicate, entry};
    }
    return {Outcome::Dropped, 0};
  }

  std::vector<int32_t> entries_;
  std::vector<std::string> words_;
};

struct Candidate {
  const WordCounts::Entry* entry;
  bool loadedBefore;  // a word of the short dictionary loaded first: it takes no index here
};

// Keeps the words whose saving at their place is positive, at most maxWords of them, the
// greatest savings first. Returns the kept words in their order.
std::vector<Candidate> keepSavingWords(const std::vector<Candidate>& order, const CodewordLayout& layout,
                                       size_t firstIndex, size_t maxWords) {
  std::vector<double> saving(order.size(), 0);
  size_t index = firstIndex;
  std::vector<size_t> own;  // positions of the words that take an index here
  size_t alwaysKept = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i].loadedBefore) {
      ++alwaysKept;
      continue;
    }
    const int code = codewordLength(layout, static_cast<int64_t>(index++));
    const double length = static_cast<double>(order[i].entry->word.size());
    saving[i] = code == 0 ? -1 : static_cast<double>(order[i].entry->count) * (length - code);
    if (saving[i] > 0) own.push_back(i);
  }
  if (maxWords > 0) {
    const size_t room = maxWords > alwaysKept ? maxWords - alwaysKept : 0;
    if (own.size() > room) {
      std::stable_sort(own.begin(), own.end(), [&](size_t a, size_t b) { return saving[a] > saving[b]; });
      own.resize(room);
    }
  }
  std::vector<bool> keep(order.size(), false);
  for (size_t i : own) keep[i] = true;
  std::vector<Candidate> kept;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i].loadedBefore || keep[i]) kept.push_back(order[i]);
  }
  return kept;
}

uint32_t sampleEntry(const std::string& word) {
  return wordHash(reinterpret_cast<const uint8_t*>(word.data()), static_cast<int>(word.size())) & WORD_HASH_MASK;
}

// Discovery enters the first 150 words of every dictionary under the first probe of their hash
// alone, and an entry claimed twice, by a word in two dictionaries or by two words, counts for
// none. So this file's first 150 words are the first words in order that claim an entry no one
// has claimed yet (claimed: the other dictionaries' samples); the words passed over follow
// them, and everything else keeps its order.
std::vector<Candidate> keepSamplesApart(const std::vector<Candidate>& order, std::unordered_set<uint32_t> claimed) {
  std::vector<Candidate> result, deferred;
  for (const Candidate& candidate : order) {
    if (result.size() < size_t(SAMPLE_WORDS_PER_DICTIONARY)) {
      if (!claimed.insert(sampleEntry(candidate.entry->word)).second) {
        deferred.push_back(candidate);
        continue;
      }
    }
    result.push_back(candidate);
    if (result.size() == size_t(SAMPLE_WORDS_PER_DICTIONARY)) {
      result.insert(result.end(), deferred.begin(), deferred.end());
      deferred.clear();
    }
  }
  result.insert(result.end(), deferred.begin(), deferred.end());
  return result;
}

// Moves the sample words that keep apart (from claimed and from each other) to the front, at
// most 150, in their order; those the list lacks get entries of their own in storage.
std::vector<Candidate> sampleFirst(const std::vector<Candidate>& order, const std::vector<std::string>& sampleWords,
                                   std::unordered_set<uint32_t> claimed, std::vector<WordCounts::Entry>& storage) {
  std::unordered_map<std::string, size_t> position;
  for (size_t i = 0; i < order.size(); ++i) position.emplace(order[i].entry->word, i);
  std::vector<bool> moved(order.size(), false);
  std::vector<std::string> own;
  std::vector<Candidate> head;
  for (const std::string& word : sampleWords) {
    if (head.size() + own.size() == size_t(SAMPLE_WORDS_PER_DICTIONARY)) break;
    if (word.empty() || word.size() > MAX_WORD_LENGTH || !claimed.insert(sampleEntry(word)).second) continue;
    auto it = position.find(word);
    if (it != position.end()) {
      moved[it->second] = true;
      head.push_back(order[it->second]);
    } else {
      own.push_back(word);
      head.push_back({nullptr, false});
    }
  }
  storage.clear();
  storage.reserve(own.size());
  size_t next = 0;
  for (Candidate& candidate : head) {
    if (candidate.entry) continue;
    storage.push_back({own[next++], 0});
    candidate.entry = &storage.back();
  }
  for (size_t i = 0; i < order.size(); ++i) {
    if (!moved[i]) head.push_back(order[i]);
  }
  return head;
}

}  // namespace

int codewordLength(const CodewordLayout& layout, int64_t index) {
  if (index < 1 || index >= layout.capacity) return 0;
  const int64_t x = index - 1;
  if (x < layout.A) return 1;
  if (x < layout.threeByteStart) return 2;
  if (x < layout.fourByteStart) return 3;
  return 4;
}

std::vector<std::string> selectWords(const WordCounts& counts, const Codewords& codewords,
                                     const SelectionRules& rules) {
  // The short dictionary as the loader takes it, and its sample as discovery takes it.
  LoadSimulation before;
  std::unordered_set<std::string> beforeWords;
  std::unordered_set<uint32_t> claimed;
  for (size_t i = 0; i < rules.loadedBefore.size(); ++i) {
    const std::string& word = rules.loadedBefore[i];
    if (i < size_t(SAMPLE_WORDS_PER_DICTIONARY)) claimed.insert(sampleEntry(word));
    if (!rules.shortDictionary && before.load(word) != LoadSimulation::Outcome::Dropped) beforeWords.insert(word);
  }
  for (const std::string& word : rules.otherSamples) claimed.insert(sampleEntry(word));

  std::vector<Candidate> order;
  for (const WordCounts::Entry& entry : counts.entries()) {
    if (!loadable(entry.word) || entry.count < rules.minCount) continue;
    order.push_back({&entry, !rules.shortDictionary && beforeWords.count(entry.word) > 0});
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const Candidate& a, const Candidate& b) { return a.entry->count > b.entry->count; });

  const size_t firstIndex = before.taken() + 1;
  if (!rules.shortDictionary && !rules.keepAll) {
    for (int round = 0; round < SELECTION_ROUNDS; ++round) {
      std::vector<Candidate> kept = keepSavingWords(order, codewords.layout, firstIndex, rules.maxWords);
      const bool settled = kept.size() == order.size();
      order = std::move(kept);
      if (settled) break;
    }
  } else if (!rules.shortDictionary && rules.maxWords > 0) {
    size_t own = 0, end = 0;
    while (end < order.size() && (order[end].loadedBefore || own++ < rules.maxWords)) ++end;
    order.resize(end);
  }
  std::vector<WordCounts::Entry> sampleStorage;
  if (!rules.sampleWords.empty()) order = sampleFirst(order, rules.sampleWords, claimed, sampleStorage);
  order = keepSamplesApart(order, claimed);

  std::vector<std::string> ordered;
  for (const Candidate& candidate : order) ordered.push_back(candidate.entry->word);
  if (rules.order == WordOrder::ReversedWithinCodeLength && !rules.shortDictionary) {
    const size_t head = std::min(ordered.size(), size_t(SAMPLE_WORDS_PER_DICTIONARY));
    std::vector<std::string> rest(ordered.begin() + long(head), ordered.end());
    std::vector<bool> takesIndex;
    int64_t headIndices = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      const bool takes = !order[i].loadedBefore && loadable(order[i].entry->word);
      if (i < head) {
        headIndices += takes;
      } else {
        takesIndex.push_back(takes);
      }
    }
    rest = orderWithinCodewordLengths(rest, takesIndex, codewords.layout, int64_t(firstIndex) + headIndices,
                                      rules.levels);
    ordered.resize(head);
    ordered.insert(ordered.end(), rest.begin(), rest.end());
  }

  // Every written word must load: alone, and after the short dictionary. Shorter ones are only
  // sample lines, which the loader passes over.
  LoadSimulation alone, after;
  for (const std::string& word : rules.loadedBefore) after.load(word);
  std::vector<std::string> words;
  size_t taken = 0;  // sample lines of one or two letters are not words of a short list's N
  for (size_t i = 0; i < ordered.size(); ++i) {
    if (rules.shortDictionary && rules.maxWords > 0 && taken == rules.maxWords) break;
    const std::string& word = ordered[i];
    if (!loadable(word)) {
      if (i < size_t(SAMPLE_WORDS_PER_DICTIONARY) && word.size() > 0) words.push_back(word);
      continue;
    }
    if (alone.probe(word) != LoadSimulation::Outcome::Taken) continue;
    if (!rules.shortDictionary) {
      if (after.probe(word) == LoadSimulation::Outcome::Dropped) continue;
      after.load(word);
    }
    alone.load(word);
    words.push_back(word);
    ++taken;
  }
  return words;
}

}  // namespace kavri
