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

// Stands for the copy of the setup that the user started, and that started the wizard's
// copy with an administrator's rights: what that copy is handed to start, it receives here.
// Wine grants the rights at once, so the driver marks the wizard's copy as that copy would.
class StartingCopy {
  public:
    StartingCopy() { CreatePipe(&read_, &write_, nullptr, 1 << 16); }
    ~StartingCopy() {
        CloseHandle(read_);
        if (write_) CloseHandle(write_);
    }
    std::string Mark() const {
        return " /elevated:" + std::to_string(GetCurrentProcessId()) + "." +
               std::to_string(reinterpret_cast<uintptr_t>(write_));
    }
    // What was handed over, once the wizard's copy has ended.
    std::string HandedOver() {
        CloseHandle(std::exchange(write_, nullptr));
        std::string received;
        char piece[4096];
        DWORD read = 0;
        while (ReadFile(read_, piece, sizeof piece, &read, nullptr) && read > 0)
            received.append(piece, read);
        return received;
    }

  private:
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
};

// No leaves the program running, and its file gets Retry and Cancel as before; the next
// "Install" asks again, and Yes closes it. The final page offers to start it again only
// where a copy with the user's own rights can do it: the one the user started.
TEST(ProgramsInUse, TheWizardClosesTheProgramOnYesAndStartsItAgainOnlyWithTheUsersRights) {
    for (const bool startedByUser : {true, false}) {
        SCOPED_TRACE(startedByUser ? "a copy with the user's rights" : "run as administrator");
        RunningEarlierVersion earlier(startedByUser ? "in-use-wizard" : "in-use-wizard-admin");
        const std::string log =
            OnSecondDrive(FreshFolder(startedByUser ? "in-use-wizard\\logs" : "in-use-wizard-admin\\logs")) +
            "setup.log";
        StartingCopy startingCopy;
        Wizard wizard(earlier.later.path, "/LOG=" + log + " /D=" + earlier.dest +
                                              (startedByUser ? startingCopy.Mark() : ""));
        while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
        const std::string question =
            "These programs use files that Setup must replace:\r\nApp.exe (" + earlier.dest +
            "App.exe)\r\n\r\nClose them now?";
        MessageBoxSeen box = wizard.PressForBox(WizardId::ButNext);
        EXPECT_EQ(box.caption, "Confirm");
        EXPECT_EQ(box.text, question);
        if (startedByUser) {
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
        }
        Press(box, IDYES);
        EXPECT_EQ(earlier.program->WaitForExit(), 0u);
        wizard.WaitForPage(WizardId::Panel6);
        ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
        earlier.ExpectVersion("2.0");

        const HWND restart = wizard[WizardId::CheckRestart];
        EXPECT_EQ(IsVisible(restart), startedByUser);
        const bool noted = ReadFileBytes(log).find("are not started again") != std::string::npos;
        EXPECT_EQ(noted, !startedByUser) << ReadFileBytes(log);
        if (startedByUser) {
            EXPECT_TRUE(IsChecked(restart));
            EXPECT_EQ(Text(restart), "Start the programs Setup closed again.");
            Screenshot(wizard.window, "final-page-restart");
        }
        // Not "Execute application.": what is handed over is the closed program alone.
        SendMessageA(wizard[WizardId::CheckExecute], BM_CLICK, 0, 0);
        wizard.Press(WizardId::ButNext);
        EXPECT_EQ(wizard.process.WaitForExit(), 0u);
        EXPECT_EQ(startingCopy.HandedOver(),
                  startedByUser ? earlier.dest + "App.exe" + std::string(1, '\0') : "");
        EXPECT_EQ(HolderWindows(), 0);  // nothing was started by the wizard's copy itself
    }
}

// A program that holds none of the product's files is the user's own business, wherever it
// runs from: inside the destination, or from a folder whose name is outside ASCII, where a
// comparison of bytes would cut a letter in two.
TEST(ProgramsInUse, ProgramsThatHoldNoneOfTheProductsFilesAreLeftAlone) {
    const std::string base = OnSecondDrive(FreshFolder("in-use-unrelated"));
    const std::string dest = base + "dest\\";
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
    std::vector<std::unique_ptr<Process>> others;
    for (const std::string& folder :
         {dest, base + "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9\\",
          base + "x\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9\\"}) {
        CreateDirectoryA(folder.c_str(), nullptr);
        WriteFileBytes(folder + "Tool.exe", HolderBytes());
        others.push_back(std::make_unique<Process>(folder + "Tool.exe"));
        others.back()->WaitForWindow(kHolderClass);
    }
    const struct {
        const char* what;
        std::string program;
        std::string arguments;
    } runs[] = {
        {"install", MakeSetup("in-use-unrelated-1", Version("1.0")).path, "/S /D=" + dest},
        {"upgrade", MakeSetup("in-use-unrelated-2", Version("2.0")).path, "/S /D=" + dest},
        {"uninstall", dest + "Uninstall0.exe", "/S"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        EXPECT_EQ(RunUnseen(run.program, run.arguments), 0u);
        for (const auto& other : others) EXPECT_TRUE(other->Running());
    }
    for (int i = 0; i < 200 && FilesIn(dest).size() > 1; ++i) Sleep(50);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"Tool.exe"});
    EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, kEntry).has_value());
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
              "Information: Installed: 1.0, replaced by 2.0 (" + earlier.dest +
                  ")\r\nInformation: These programs use files that Setup must replace:\r\nApp.exe (" +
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
