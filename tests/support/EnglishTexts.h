#pragma once
// The program's English texts, as the built-in table holds them, for tests of what a page or
// a box says.
#include "languages/LanguageCatalogue.h"
#include "languages/Texts.h"

namespace kolvane {

inline const LanguageCatalogue& BuiltInLanguages() {
    static const LanguageCatalogue catalogue = LanguageCatalogue::BuiltIn();
    return catalogue;
}

inline const Texts& EnglishTexts() {
    static const Texts texts(BuiltInLanguages().English(), BuiltInLanguages().English());
    return texts;
}

}  // namespace kolvane
