/*
 * Turns the messages of an unattended run into lines at the end of a log file and into fixed
 * answers. AppendToLog formats one line as "Kind: text" and AppendLine opens the file anew for
 * each line, creating it when missing, so lines from earlier runs stay. The sink that SilentLog
 * returns keeps its own copy of the file name and logs each message before it answers.
 */
#include "installer/SilentLog_win.h"

#include <windows.h>

#include "package/WideFiles_win.h"

namespace kolvane {

namespace {

// Plain, and any value the switch does not list, is written as "Message".
const char* KindName(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information: return "Information";
        case MessageKind::Warning: return "Warning";
        case MessageKind::Error: return "Error";
        case MessageKind::Question: return "Question";
        case MessageKind::Plain: break;
    }
    return "Message";
}

void AppendLine(const std::string& logFile, const std::string& line) {
    HANDLE file = OpenPath(logFile, FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    // A log that cannot be opened loses the line without a word, and the run goes on.
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

void AppendToLog(const std::string& logFile, MessageKind kind, const std::string& text) {
    // A Warning of "disk full" appends "Warning: disk full" and CRLF.
    if (!logFile.empty()) AppendLine(logFile, std::string(KindName(kind)) + ": " + text + "\r\n");
}

MessageSink SilentLog(const std::string& logFile) {
    return [logFile](const std::string& text, MessageKind kind, MessageButtons buttons) {
        AppendToLog(logFile, kind, text);
        switch (buttons) {
            case MessageButtons::YesNo:
            case MessageButtons::YesNoDefaultNo: return MessageResult::No;
            case MessageButtons::RetryCancel: return MessageResult::Cancel;  // no one can free the file
            // Any other set of buttons, OK alone included, is answered with Ok.
            default: return MessageResult::Ok;
        }
    };
}

}  // namespace kolvane
