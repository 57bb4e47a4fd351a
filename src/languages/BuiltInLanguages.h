#pragma once
// The languages the program carries, built from the language files of src/languages:
// English first, then the others, each file without its comments and ended by a form feed,
// compressed as one zstd frame.
#include <string_view>

namespace kolvane {

std::string_view CompressedLanguageTable();

}  // namespace kolvane
