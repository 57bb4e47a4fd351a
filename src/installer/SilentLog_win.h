#pragma once
// Where the messages of an unattended run go: a log file, or nowhere.
#include <string>

#include "ui/MessageBox_win.h"

namespace kolvane {

// Appends each message to `logFile` (none when empty), one line each with its kind, and
// gives the answer that changes the least: OK to a notice or a confirmation asked for
// by the switches, No to a question, Cancel to an offer to retry.
MessageSink SilentLog(const std::string& logFile);

// Appends one message to `logFile` as SilentLog does, in any run: for what a run notes
// without asking anyone. Nothing when `logFile` is empty.
void AppendToLog(const std::string& logFile, MessageKind kind, const std::string& text);

}  // namespace kolvane
