#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace kavri {

// kavri-dict --explain: for each text, what the text analysis makes of it with the dictionaries
// of dictionaryDirectory(): text or not, the main and short dictionary it picks, the sample
// words it found per dictionary, and the share of the text's words of three letters or more
// (the ones the transform looks up, cut and folded as it cuts them) that the picked lists hold.
// Writes to out; a text that cannot be opened or is no regular file is reported on standard
// error. Returns 0, or 1 when a text could not be read.
int explainTexts(const std::vector<std::string>& texts, FILE* out);

}  // namespace kavri
