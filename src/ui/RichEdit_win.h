#pragma once
// A rich-text box that is filled by appending at its end. The character and paragraph
// format set here apply to the text appended afterwards, as a caret format would.
#include <windows.h>
// After windows.h, which it needs.
#include <richedit.h>

#include <string>
#include <string_view>

#include "ui/Control_win.h"

namespace kolvane {

enum class Alignment { Left, Centre };

class RichEdit : public Control {
  public:
    // `framed` boxes get a sunken edge and a vertical scroll bar; the others blend into
    // their page. Every box is read-only.
    void Create(HWND parent, ControlId id, Bounds bounds, COLORREF background, bool framed = false);
    // Keeps the text's own formats: the box's font is not set again.
    void ApplyScale(UINT dpi, HFONT font) override;
    // Its paragraphs read right to left instead, set with SetRightToLeft.
    bool MirrorsWithLayout() const override { return false; }

    void SetFontSize(int points);
    void SetBoldBlack();
    void SetAlignment(Alignment alignment);
    // First-line indent, and the indent of the paragraph's following lines relative to
    // its first line, both in points.
    void SetIndent(int points);
    void SetOffset(int points);
    // The typeface of the text appended afterwards.
    void SetFace(std::wstring_view face);
    // Paragraphs appended afterwards read right to left, and what is left-aligned aligns right.
    void SetRightToLeft();

    void Append(std::string_view text);
    void Clear();
    // Replaces the text of line `line` (0-based) only; a line that does not exist is
    // not created.
    void ReplaceLine(int line, std::string_view text);
    // The text of line `line` (0-based), without its break; empty when it does not exist.
    std::string Line(int line) const;

  private:
    void SetMargins(UINT dpi);

    CHARFORMAT2W character_{};
    PARAFORMAT2 paragraph_{};
    bool rightToLeft_ = false;
};

}  // namespace kolvane
