#include "ui/RichEdit_win.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "package/WideText_win.h"
#include "ui/DisplayScale_win.h"
#include "ui/SystemColours_win.h"

namespace kolvane {

namespace {

constexpr LONG kTwipsPerPoint = 20;

void SelectEnd(HWND box) {
    CHARRANGE end{-1, -1};
    SendMessageW(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
}

// Where line `line` (0-based) of the box lies, without its break; nothing when it does not exist.
std::optional<CHARRANGE> LineRange(HWND box, int line) {
    const LRESULT start = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    if (start < 0) return std::nullopt;
    const LRESULT length = SendMessageW(box, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    return CHARRANGE{static_cast<LONG>(start), static_cast<LONG>(start + length)};
}

}  // namespace

namespace {

// A read-only box keeps the arrow and page keys, which scroll it, and leaves Tab, Enter and
// Esc to the dialog navigation: a box that took them would hold the keyboard for good.
LRESULT CALLBACK ReadOnlyKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) {
    if (message == WM_GETDLGCODE)
        return (DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTARROWS) &
               ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void RichEdit::Create(HWND parent, ControlId id, Bounds bounds, COLORREF background, bool framed) {
    const DWORD style = ES_MULTILINE | ES_READONLY | (framed ? WS_VSCROLL | WS_TABSTOP : 0);
    CreateHandle(parent, id, bounds, RICHEDIT_CLASSW, "", style, framed ? WS_EX_CLIENTEDGE : 0);
    SetWindowSubclass(Handle(), ReadOnlyKeys, 0, 0);
    SendMessageW(Handle(), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(PageColour(background)));
    SetMargins(WindowDpi(parent));

    // The caret format starts as the box's own font: the form's, plain and black.
    character_.cbSize = sizeof character_;
    SendMessageW(Handle(), EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&character_));
    // Only these change; a weight among them would override the bold effect.
    character_.dwMask = CFM_BOLD | CFM_COLOR | CFM_SIZE;
    character_.dwEffects &= ~(CFE_AUTOCOLOR | CFE_BOLD);
    character_.crTextColor = TextColour();
    paragraph_.cbSize = sizeof paragraph_;
    paragraph_.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_OFFSET;
    paragraph_.wAlignment = PFA_LEFT;
}

void RichEdit::SetMargins(UINT dpi) {
    // A little air between the text and the box's edges.
    const int margin = Scaled(6, dpi);
    SendMessageW(Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                 MAKELPARAM(margin, margin));
}

void RichEdit::ApplyScale(UINT dpi, HFONT /*font*/) {
    Place(dpi);
    SetMargins(dpi);
}

void RichEdit::SetFontSize(int points) {
    character_.yHeight = points * kTwipsPerPoint;
}

void RichEdit::SetBoldBlack() {
    character_.dwEffects |= CFE_BOLD;
    character_.crTextColor = TextColour();
}

void RichEdit::SetAlignment(Alignment alignment) {
    const WORD start = rightToLeft_ ? PFA_RIGHT : PFA_LEFT;
    paragraph_.wAlignment = alignment == Alignment::Centre ? PFA_CENTER : start;
}

void RichEdit::SetFace(std::wstring_view face) {
    character_.dwMask |= CFM_FACE;
    const size_t length = std::min(face.size(), std::size(character_.szFaceName) - 1);
    face.copy(character_.szFaceName, length);
    character_.szFaceName[length] = L'\0';
}

void RichEdit::SetRightToLeft() {
    rightToLeft_ = true;
    paragraph_.dwMask |= PFM_RTLPARA;
    paragraph_.wEffects |= PFE_RTLPARA;
    if (paragraph_.wAlignment == PFA_LEFT) paragraph_.wAlignment = PFA_RIGHT;
}

void RichEdit::SetIndent(int points) {
    paragraph_.dxStartIndent = points * kTwipsPerPoint;
}
void RichEdit::SetOffset(int points) {
    paragraph_.dxOffset = points * kTwipsPerPoint;
}

void RichEdit::Append(std::string_view text) {
    HWND box = Handle();
    SelectEnd(box);
    // The paragraph being continued takes the format; the ones the text opens inherit it.
    SendMessageW(box, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&paragraph_));
    SendMessageW(box, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&character_));
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

void RichEdit::Clear() {
    SetText("");
}

void RichEdit::ReplaceLine(int line, std::string_view text) {
    HWND box = Handle();
    std::optional<CHARRANGE> range = LineRange(box, line);
    if (!range) return;
    SendMessageW(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&*range));
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

std::string RichEdit::Line(int line) const {
    const std::optional<CHARRANGE> range = LineRange(Handle(), line);
    if (!range) return {};
    // Room for the terminating zero the box writes.
    std::wstring text(static_cast<size_t>(range->cpMax - range->cpMin) + 1, L'\0');
    TEXTRANGEW wanted{*range, text.data()};
    text.resize(static_cast<size_t>(
        SendMessageW(Handle(), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&wanted))));
    return Narrow(text);
}

}  // namespace kolvane
