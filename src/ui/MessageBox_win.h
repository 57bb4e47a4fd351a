#pragma once
#include <functional>
#include <string>

namespace kolvane {

enum class MessageKind { Plain, Information, Warning, Error, Question };
// YesNoDefaultNo: Yes and No with No as the default, for a question whose Yes may cost
// the user something.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoDefaultNo, RetryCancel };
enum class MessageResult { Ok, Cancel, Yes, No, Retry };

// A modal box owned by the active window. Boxes of a kind carry the kind's standard
// caption ("Information", "Warning", "Error", "Confirm"); a plain box carries the
// application title.
MessageResult ShowMessageBox(const std::string& text, MessageKind kind,
                             MessageButtons buttons = MessageButtons::Ok);

// How boxes speak from now on: the captions of the kinds, and whether they read right to left.
struct MessageBoxLook {
    std::string information = "Information";
    std::string warning = "Warning";
    std::string error = "Error";
    std::string confirm = "Confirm";
    bool rightToLeft = false;
};
void SetMessageBoxLook(MessageBoxLook look);

// From now on every box goes to `sink` instead of the screen, which answers it: for a
// run with no one at the keyboard.
using MessageSink =
    std::function<MessageResult(const std::string& text, MessageKind kind, MessageButtons buttons)>;
void RedirectMessageBoxes(MessageSink sink);
bool RedirectingMessageBoxes();

}  // namespace kolvane
