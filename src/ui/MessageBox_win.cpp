#include "ui/MessageBox_win.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "package/Utf8.h"
#include "package/WideText_win.h"
#include "ui/Application_win.h"

namespace kolvane {

namespace {

struct KindStyle {
    const std::string* caption;  // nullptr: the application title
    UINT icon;
};

MessageBoxLook& Look() {
    static MessageBoxLook look;
    return look;
}

KindStyle StyleOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return {&Look().information, MB_ICONINFORMATION};
        case MessageKind::Warning:
            return {&Look().warning, MB_ICONWARNING};
        case MessageKind::Error:
            return {&Look().error, MB_ICONERROR};
        case MessageKind::Question:
            return {&Look().confirm, MB_ICONQUESTION};
        case MessageKind::Plain:
            break;
    }
    return {nullptr, 0};
}

UINT ButtonsFlag(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::OkCancel:
            return MB_OKCANCEL;
        case MessageButtons::YesNo:
            return MB_YESNO;
        case MessageButtons::YesNoDefaultNo:
            return MB_YESNO | MB_DEFBUTTON2;
        case MessageButtons::RetryCancel:
            return MB_RETRYCANCEL;
        case MessageButtons::Ok:
            break;
    }
    return MB_OK;
}

// A box shows nothing readable of a text longer than some 32,000 characters, and a word
// longer than a path can be (such as a path written into a script by mistake) runs off the
// screen. A reader needs the ends of both: the start of what was wrong and the system's
// reason. Texts of ordinary length, long paths included, are shown as they are.
constexpr size_t kLongestWord = MAX_PATH;
constexpr size_t kWordEnds = 40;
constexpr size_t kLongestText = 2000;
constexpr std::string_view kCut = "...";

bool InsideLetter(std::string_view text, size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// Cut between letters, never inside one's UTF-8 bytes.
std::string EndsOf(std::string_view text, size_t keep, std::string_view cut) {
    size_t headEnd = keep;
    while (headEnd > 0 && InsideLetter(text, headEnd)) --headEnd;
    size_t tailStart = text.size() - keep;
    while (InsideLetter(text, tailStart)) ++tailStart;
    return std::string(text.substr(0, headEnd)).append(cut).append(text.substr(tailStart));
}

std::string Readable(std::string_view text) {
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        const size_t wordEnd = std::min(text.find_first_of(" \r\n", at), text.size());
        const std::string_view word = text.substr(at, wordEnd - at);
        shown += word.size() > kLongestWord ? EndsOf(word, kWordEnds, kCut) : std::string(word);
        const size_t next = std::min(text.find_first_not_of(" \r\n", wordEnd), text.size());
        shown += text.substr(wordEnd, next - wordEnd);
        at = next;
    }
    if (shown.size() <= kLongestText) return shown;
    return EndsOf(shown, (kLongestText - kCut.size() - 2) / 2, " ... ");
}

MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

}  // namespace

void SetMessageBoxLook(MessageBoxLook look) {
    Look() = std::move(look);
}

void RedirectMessageBoxes(MessageSink sink) {
    Sink() = std::move(sink);
}
bool RedirectingMessageBoxes() {
    return static_cast<bool>(Sink());
}

MessageResult ShowMessageBox(const std::string& text, MessageKind kind, MessageButtons buttons) {
    if (Sink()) return Sink()(text, kind, buttons);
    const KindStyle style = StyleOf(kind);
    const std::string caption = style.caption ? *style.caption : App().Title();
    const UINT direction = Look().rightToLeft ? MB_RTLREADING | MB_RIGHT : 0;
    switch (MessageBoxW(GetActiveWindow(), Wide(Utf8ForDisplay(Readable(text))).c_str(),
                        Wide(caption).c_str(),
                        style.icon | ButtonsFlag(buttons) | direction | MB_TASKMODAL)) {
        case IDCANCEL:
            return MessageResult::Cancel;
        case IDYES:
            return MessageResult::Yes;
        case IDNO:
            return MessageResult::No;
        case IDRETRY:
            return MessageResult::Retry;
        default:
            return MessageResult::Ok;
    }
}

}  // namespace kolvane
