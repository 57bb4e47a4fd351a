// The product's own program runs from the destination while the setup replaces its files or
// the uninstaller deletes them: the run names it and closes it, and the final page offers to
// start it again. A program elsewhere is never closed, whatever it holds.
#include <gtest/gtest.h>

#include "Driver.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

const std::string kEntry =
    std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid;
constexpr char kHolderClass[] = "KolvaneHolder";

std::string HolderBytes() {
    return ReadFileBytes(KOLVANE_HOLDER_PROGRAM);
}

// How many windows of the holder show, in whichever process.
int HolderWindows() {
    int count = 0;
    EnumWindows(
        [](HWND window, LPARAM counted) {
            char name[64] = {};
            GetClassNameA(window, name, sizeof name);
            if (IsWindowVisible(window) && std::string(name) == kHolderClass)
                ++*reinterpret_cast<int*>(counted);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// The product: its program, which holds its own file while it runs, and a text file; each
// version's bytes its own (behind a program's image, bytes change nothing of how it runs).
Project Version(const std::string& version) {
    Project project;
    project.product = "Holder";
    project.version = version;
    project.files = {{"App.exe", HolderBytes() + "version " + version},
                     {"a.txt", "a of " + version}};
    project.shortCut = "App.exe";
    project.startMenu = false;
    project.desktop = false;
    return project;
}

// The earlier version installed into a fresh folder, its program running from there.
struct RunningEarlierVersion {
    explicit RunningEarlierVersion(const std::string& name)
        : dest(OnSecondDrive(FreshFolder(name + "\\dest"))),
          later(MakeSetup(name + "-2", Version("2.0"))) {
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
        EXPECT_EQ(RunUnseen(MakeSetup(name + "-1", Version("1.0")).path, "/S /D=" + dest), 0u);
        program.emplace(dest + "App.exe");
        program->WaitForWindow(kHolderClass);
    }
    ~RunningEarlierVersion() {
        EndProcessesRunning(dest + "App.exe");
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
    }
    void ExpectVersion(const std::string& version) const {
        for (const auto& [name, contents] : Version(version).files)
            EXPECT_EQ(ReadFileBytes(dest + name) == contents, true) << name << " of " << version;
    }

    std::string dest;
    CompiledSetup later;
    std::optional<Process> program;
};

// No leaves the program running, and its file gets Retry and Cancel as before; the next
// "Install" asks again, and Yes closes it.
TEST(ProgramsInUse, TheWizardClosesTheProgramOnYesAndItsFinalPageStartsItAgain) {
    RunningEarlierVersion earlier("in-use-wizard");
    Wizard wizard(earlier.later.path, "/D=" + earlier.dest);
    while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
    const std::string question = "These programs use files that Setup must replace:\r\nApp.exe (" +
                                 earlier.dest + "App.exe)\r\n\r\nClose them now?";
    MessageBoxSeen box = wizard.PressForBox(WizardId::ButNext);
    EXPECT_EQ(box.caption, "Confirm");
    EXPECT_EQ(box.text, question);
    Press(box, IDNO);
    box = WaitForMessageBox(wizard.process);
    EXPECT_TRUE(box.text.starts_with("Cannot create file \"" + earlier.dest + "App.exe\"."))
        << box.text;
    Press(box, IDCANCEL);
    Press(WaitForMessageBox(wizard.process));  // undone
    wizard.WaitForPage(WizardId::Panel4);
    EXPECT_TRUE(earlier.program->Running());
    earlier.ExpectVersion("1.0");

    box = wizard.PressForBox(WizardId::ButNext);
    EXPECT_EQ(box.text, question);
    Screenshot(box.window, "programs-in-use");
    Press(box, IDYES);
    EXPECT_EQ(earlier.program->WaitForExit(), 0u);
    wizard.WaitForPage(WizardId::Panel6);
    ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
    earlier.ExpectVersion("2.0");

    const HWND restart = wizard[WizardId::CheckRestart];
    EXPECT_TRUE(IsVisible(restart));
    EXPECT_TRUE(IsChecked(restart));
    EXPECT_EQ(Text(restart), "Start the programs Setup closed again.");
    Screenshot(wizard.window, "final-page-restart");
    // "Execute application." is ticked too, and starts the same program: it starts once.
    EXPECT_TRUE(IsChecked(wizard[WizardId::CheckExecute]));
    wizard.Press(WizardId::ButNext);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    const HWND startedAgain = WaitForAnyWindow(kHolderClass);
    ASSERT_NE(startedAgain, nullptr);
    Process again(ProcessOf(startedAgain));
    EXPECT_EQ(lstrcmpiA(again.ExecutablePath().c_str(), (earlier.dest + "App.exe").c_str()), 0)
        << again.ExecutablePath();
    Sleep(1000);  // a second copy would show by now
    EXPECT_EQ(HolderWindows(), 1);
}

TEST(ProgramsInUse, AnUnattendedUpgradeClosesTheProgramUnlessToldNotTo) {
    RunningEarlierVersion earlier("in-use-silent");
    const std::string log = OnSecondDrive(FreshFolder("in-use-silent\\logs")) + "setup.log";

    EXPECT_EQ(RunUnseen(earlier.later.path,
                        "/S /NOCLOSEAPPLICATIONS /LOG=" + log + " /D=" + earlier.dest),
              2u);
    EXPECT_TRUE(earlier.program->Running());
    earlier.ExpectVersion("1.0");
    EXPECT_EQ(ReadFileBytes(log).find("These programs"), std::string::npos) << ReadFileBytes(log);

    DeleteFileA(log.c_str());
    EXPECT_EQ(RunUnseen(earlier.later.path, "/S /LOG=" + log + " /D=" + earlier.dest), 0u);
    EXPECT_EQ(earlier.program->WaitForExit(), 0u);
    earlier.ExpectVersion("2.0");
    EXPECT_EQ(ReadFileBytes(log),
              "Information: These programs use files that Setup must replace:\r\nApp.exe (" +
                  earlier.dest + "App.exe)\r\nThey were asked to close; 1 of 1 did.\r\n");
}

TEST(ProgramsInUse, TheUninstallerClosesTheProgramAndRemovesEverything) {
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        RunningEarlierVersion earlier(silent ? "in-use-uninstall" : "in-use-uninstall-wizard");
        const std::string uninstaller = earlier.dest + "Uninstall0.exe";
        if (silent) {
            EXPECT_EQ(RunUnseen(uninstaller, "/S"), 0u);
        } else {
            Wizard wizard(uninstaller);
            Press(wizard.PressForBox(WizardId::ButNext));
            MessageBoxSeen box = WaitForMessageBox(wizard.process);
            EXPECT_EQ(box.text,
                      "These programs use files of Holder that must be deleted:\r\nApp.exe (" +
                          earlier.dest + "App.exe)\r\n\r\nClose them now?");
            Press(box, IDYES);
            box = WaitForMessageBox(wizard.process);
            EXPECT_EQ(box.text, "Uninstall Successful.");
            Press(box);
            EXPECT_EQ(wizard.process.WaitForExit(), 0u);
        }
        EXPECT_EQ(earlier.program->WaitForExit(), 0u);
        for (int i = 0; i < 200 && !FilesIn(earlier.dest).empty(); ++i) Sleep(50);
        EXPECT_EQ(FilesIn(earlier.dest), std::vector<std::string>{});
        EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, kEntry).has_value());
    }
}

// A program outside the destination that holds one of its files is none of the product's:
// it is not asked to close, and the file gets Retry, which works once the user closed it.
TEST(ProgramsInUse, AProgramOutsideTheDestinationIsNotClosedAndRetryWorks) {
    RunningEarlierVersion earlier("in-use-outside");
    earlier.program.reset();  // ends it
    const std::string elsewhere = OnSecondDrive(FreshFolder("in-use-outside\\elsewhere"));
    WriteFileBytes(elsewhere + "App.exe", HolderBytes());
    Process outside(elsewhere + "App.exe", "\"" + earlier.dest + "a.txt\"");
    outside.WaitForWindow(kHolderClass);

    Wizard wizard(earlier.later.path, "/D=" + earlier.dest);
    while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
    MessageBoxSeen inUse = wizard.PressForBox(WizardId::ButNext);
    EXPECT_TRUE(inUse.text.starts_with("Cannot create file \"" + earlier.dest + "a.txt\"."))
        << inUse.text;
    EXPECT_TRUE(outside.Running());
    EXPECT_EQ(ReadFileBytes(earlier.dest + "a.txt"), "a of 1.0");
    PostMessageA(outside.WaitForWindow(kHolderClass), WM_CLOSE, 0, 0);
    EXPECT_EQ(outside.WaitForExit(), 0u);
    Press(inUse, IDRETRY);
    wizard.WaitForPage(WizardId::Panel6);
    ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
    earlier.ExpectVersion("2.0");
    EXPECT_FALSE(IsVisible(wizard[WizardId::CheckRestart]));
    SendMessageA(wizard[WizardId::CheckExecute], BM_CLICK, 0, 0);
    wizard.Press(WizardId::ButNext);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
}

}  // namespace
}  // namespace kolvane::e2e
