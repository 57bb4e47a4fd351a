// Moving between the wizard's pages with its three buttons, and choosing the folder.
#include "builder/Create.h"
#include "installer/ExitCodes.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "ui/Application_win.h"
#include "ui/MessageBox_win.h"
#include "ui/Shell_win.h"

namespace kolvane {

namespace {

// How often a wait for the check looks whether it has ended, between the messages it handles.
constexpr uint32_t kCheckPause = 20;

const char* NextCaptionKey(bool readyPage, bool finalPage) {
    if (readyPage) return "button.install";
    return finalPage ? "button.finish" : "button.next";
}

}  // namespace

TFormInstall::Page TFormInstall::CurrentPage() const {
    if (PanelUninstall.Visible()) return Page::Uninstall;
    const std::pair<const Panel*, Page> pages[] = {
        {&Panel1, Page::Welcome}, {&Panel2, Page::Destination}, {&Panel3, Page::License},
        {&Panel4, Page::Ready},   {&Panel5, Page::Installing},  {&Panel6, Page::Final}};
    for (auto [panel, page] : pages)
        if (panel->Visible()) return page;
    return Page::Welcome;
}

void TFormInstall::ShowPage(Page page) {
    Panel* const panels[] = {&Panel1, &Panel2, &Panel3, &Panel4, &Panel5, &Panel6};
    // The new page shows before the old one goes, so that some page always shows.
    panels[static_cast<size_t>(page)]->SetVisible(true);
    for (size_t i = 0; i < std::size(panels); ++i)
        if (static_cast<Page>(i) != page) panels[i]->SetVisible(false);
    ButNext.SetText(Text()(NextCaptionKey(page == Page::Ready, page == Page::Final)));
    FocusPage(page);
}

void TFormInstall::FocusPage(Page page) {
    // On the license page, the choice that holds: the user moves to the other with the
    // arrow keys, and focus alone accepts nothing.
    if (page == Page::License)
        (RadioButton1.Checked() ? static_cast<Control&>(RadioButton1) : RadioButton2).SetFocus();
    else if (ButNext.Pressable())
        ButNext.SetFocus();
}

bool TFormInstall::ConfirmExit() const {
    return ShowMessageBox(Text()("message.exit"), MessageKind::Information,
                          MessageButtons::YesNo) == MessageResult::Yes;
}

void TFormInstall::EndProgram() {
    FormCreating->ButCloseClick();
}

bool TFormInstall::AwaitIntegrityCheck() {
    if (Arguments.silent || integrity_.Done()) return true;
    const std::string status = RichEditInstall1.Line(kStatusLine);
    RichEditInstall1.ReplaceLine(kStatusLine, Text()("installing.checking"));
    checking_ = true;
    while (!integrity_.Done() && !App().Terminated()) Delay(kCheckPause);
    checking_ = false;
    RichEditInstall1.ReplaceLine(kStatusLine, status);
    return !App().Terminated();
}

bool TFormInstall::EndIfDamaged() {
    if (!AwaitIntegrityCheck()) return true;
    // Without its project a run would not know where to write nor what to delete.
    if (prepared_ && integrity_.Result() != Integrity::Damaged && PackedFilesIntact() &&
        CarriedSignatureIntact())
        return false;
    ShowMessageBox(Text()("message.damaged"), MessageKind::Error);
    failure_ = exit_codes::kDamagedSetup;
    EndProgram();
    return true;
}

void TFormInstall::ShowFinalPage() {
    ShowPage(Page::Final);
    ButBack.SetVisible(false);
    ButCancel.SetVisible(false);
    CheckRestart.SetVisible(OffersToStartClosedPrograms());
    FocusPage(Page::Final);
}

namespace {

// Marks a run for its whole length, also when it stops on an error.
class RunningScope {
  public:
    explicit RunningScope(bool& running) : running_(running) { running_ = true; }
    ~RunningScope() { running_ = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

  private:
    bool& running_;
};

constexpr uint32_t kPauseAfterInstall = 60;

}  // namespace

void TFormInstall::ButNextClick() {
    if (running_ || checking_) return;
    switch (CurrentPage()) {
        case Page::Welcome:
            ShowPage(Page::Destination);
            break;
        case Page::Destination:
            ShowPage(HasLicense() ? Page::License : Page::Ready);
            break;
        case Page::License:
            if (RadioButton1.Checked())
                ShowPage(Page::Ready);
            else if (ConfirmExit())
                EndProgram();
            break;
        case Page::Ready: {
            // The installing page says it while the check of a large setup still runs.
            ShowPage(Page::Installing);
            if (EndIfDamaged()) break;
            RunningScope scope(running_);
            // A run that was undone leaves the choice to the user again: Install, Back or
            // Cancel.
            if (!RunInstallation()) {
                ShowPage(Page::Ready);
                break;
            }
            Delay(kPauseAfterInstall);
            ShowFinalPage();
            break;
        }
        case Page::Installing:
            // Left showing by a run that stopped on an error: nothing was installed.
            if (installed_)
                ShowFinalPage();
            else
                ShowPage(Page::Ready);
            break;
        case Page::Final:
            if (CheckExecute.Checked()) StartInstalledApplication();
            if (CheckRestart.Visible() && CheckRestart.Checked()) StartClosedProgramsAgain();
            EndProgram();
            break;
        case Page::Uninstall: {
            RunningScope scope(running_);
            RunUninstallation();
            break;
        }
    }
}

void TFormInstall::ButBackClick() {
    if (running_ || checking_) return;
    switch (CurrentPage()) {
        case Page::Destination:
            ShowPage(Page::Welcome);
            break;
        case Page::License:
            ShowPage(Page::Destination);
            break;
        case Page::Ready:
            ShowPage(HasLicense() ? Page::License : Page::Destination);
            break;
        case Page::Installing:
            ShowPage(Page::Ready);
            break;
        default:
            break;
    }
}

void TFormInstall::ButCancelClick() {
    if (running_) return;
    if (CurrentPage() == Page::Uninstall || ConfirmExit()) EndProgram();
}

void TFormInstall::ButBrowserClick() {
    const std::optional<std::string> chosen =
        BrowseForFolder(Handle(), Text()("destination.browse_title"), EditFolder.Text());
    if (!chosen) return;
    State.DestFolder = BrowsedDestination(*chosen, State.Project);
    // The drive is the destination's, whatever drive was chosen: the one the setup runs
    // from unless "/D=" named another. A network path given with "/D=" has none.
    if (State.DriveRoot.empty()) State.DriveRoot = SystemDriveRoot();
    EditFolder.SetText(State.DriveRoot + State.DestFolder);
    ShowReadySummary();
}

}  // namespace kolvane
