/*
 * Hands the arguments after the program name to runDictionaryBuilder, whose result becomes the
 * exit status.
 */
#include <string>
#include <vector>

#include "tools/dictionary_builder.h"

int main(int argc, char** argv) {
  return kavri::runDictionaryBuilder(std::vector<std::string>(argv + 1, argv + argc));
}
