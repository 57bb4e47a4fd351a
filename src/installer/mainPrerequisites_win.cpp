// The prerequisites a setup carries, in the wizard and unattended alike: named on the ready
// page when the run installs them, installed first, and the exit code when one asks for a
// restart.
#include "installer/PrerequisiteTexts.h"
#include "installer/SilentLog_win.h"
#include "installer/main.h"
#include "package/ExeMod.h"

namespace kolvane {

namespace texts = prerequisite_texts;

// A refused downgrade outranks everything; otherwise the code is "restart needed" only when the
// run installed and a prerequisite asked for a restart, and success in every other case.
int TFormInstall::WizardExitCode() const {
    if (failure_ == exit_codes::kDowngradeRefused) return failure_;
    return installed_ && restartNeeded_ ? exit_codes::kRestartNeeded : exit_codes::kSuccess;
}

// Only prerequisites not already present get a line, so a setup whose prerequisites are all
// installed adds nothing to the ready summary.
std::string TFormInstall::PrerequisiteLines() const {
    if (State.NamedLines.empty()) return {};
    std::string lines;
    try {
        for (const CarriedPrerequisite& prerequisite :
             CarriedPrerequisites(State.NamedLines, prerequisiteSystem_))
            if (prerequisite.state != RuntimeState::Present)
                lines += "\r\n" + texts::ReadyLine(Text(), prerequisite.kind->title) + " " +
                         FileVersionText(prerequisite.version);
    } catch (const std::exception&) {
        // A damaged setup says so when "Install" is pressed.
    }
    // Each line already starts with "\r\n", and one more goes in front: one missing prerequisite
    // gives "\r\n\r\n<title line> <version>", a blank line below the summary.
    return lines.empty() ? lines : "\r\n" + lines;
}

void TFormInstall::InstallPrerequisites() {
    if (State.NamedLines.empty()) return;
    // The status line is restored on success and, in the catch, before rethrowing, so the page
    // never keeps a prerequisite's progress text.
    const std::string status = RichEditInstall1.Line(kStatusLine);
    // Progress replaces the status line and repaints at once; notes go to the log.
    const PrerequisiteReport report{[this](const std::string& text) {
                                        RichEditInstall1.ReplaceLine(kStatusLine, text);
                                        RichEditInstall1.Repaint();
                                    },
                                    [this](const std::string& text) {
                                        AppendToLog(Arguments.logFile, MessageKind::Information,
                                                    text);
                                    }};
    const std::vector<CarriedPrerequisite> carried =
        CarriedPrerequisites(State.NamedLines, prerequisiteSystem_);
    try {
        // Each kind returned asked for a restart: its notice goes on the final page and in the
        // log, and restartNeeded_ turns the exit code into kRestartNeeded.
        for (const PrerequisiteKind* kind :
             InstallMissingPrerequisites(carried, Arguments.Scope(), TemporaryFolder(),
                                         prerequisiteSystem_, Text(), report)) {
            RichEditFinal.Append("\r\n\r\n" + texts::RestartNeeded(Text(), kind->title));
            report.note(texts::RestartNeeded(Text(), kind->title));
            restartNeeded_ = true;
        }
    } catch (...) {
        RichEditInstall1.ReplaceLine(kStatusLine, status);
        throw;
    }
    RichEditInstall1.ReplaceLine(kStatusLine, status);
}

}  // namespace kolvane
