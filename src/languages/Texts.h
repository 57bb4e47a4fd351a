#pragma once
// The texts of one language, filled in where they are shown. A key the language lacks shows
// its English text, so a project's own language file never leaves a page blank.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "languages/LanguageFile.h"

namespace kolvane {

using TextValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

class Texts {
  public:
    // Both must outlive the texts.
    Texts(const Language& language, const Language& english)
        : language_(&language), english_(&english) {}

    // The text of `key` with each "{name}" of `values` filled in. In a right-to-left
    // language each value is isolated (U+2068 ... U+2069), so that a path, a version or a
    // file name keeps its own order inside the sentence. A key no language has is a
    // fault of the program: it throws.
    std::string operator()(std::string_view key, TextValues values = {}) const;

    const Language& Current() const { return *language_; }
    bool RightToLeft() const { return language_->rightToLeft; }

  private:
    const Language* language_;
    const Language* english_;
};

// `text` with each "{name}" of `values` replaced by its value, isolated when `isolate`; a
// placeholder without a value stays as it is.
std::string FillPlaceholders(std::string_view text, TextValues values, bool isolate);

}  // namespace kolvane
