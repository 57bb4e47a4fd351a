// Uninstalling: the whole road from the author's builder to the removal, and the
// uninstaller's answers to what it finds.
#include <gtest/gtest.h>

#include "BuilderSession.h"
#include "Driver.h"
#include "MachineState.h"
#include "SetupMaker.h"
#include "WizardSession.h"
#include "builder/CreateIds.h"
#include "support/PendingRenames_win.h"
#include "support/RegistryTree_win.h"

namespace kolvane::e2e {
namespace {

constexpr char kUninstallRoot[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Runs the setup from the second drive through "Install" to its final page, then ends it
// with Finish (its "Execute application." box untouched unless `execute` is off).
void Install(const std::string& setup, bool execute = false) {
    Wizard wizard(OnSecondDrive(setup));
    while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
    Click(wizard[WizardId::ButNext]);
    wizard.WaitForPage(WizardId::Panel6);
    ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
    if (!execute) SendMessageA(wizard[WizardId::CheckExecute], BM_CLICK, 0, 0);
    wizard.Press(WizardId::ButNext);
    wizard.process.WaitForExit();
}

std::vector<std::string> Uninstall(const std::string& command) {
    Wizard wizard(command);
    return ConfirmUninstall(wizard);
}

// The batch file runs once the uninstaller has ended; give it the time to.
bool Vanishes(const std::string& path) {
    for (int i = 0; i < 200 && FileExists(path); ++i) Sleep(50);
    return !FileExists(path);
}

TEST(Uninstall, TheWholeRoadFromTheBuilderToTheRemoval) {
    // The author: three files, one of them the program the links start, an icon, only
    // the desktop link, no file type.
    const std::string folder = FreshFolder("road");
    const std::string files = FreshFolder("road\\files");
    const std::string out = FreshFolder("road\\out");
    const std::string dest = FreshFolder("road\\dest");
    WriteFileBytes(files + "Tool.exe", ReadFileBytes(CopyProgram(FreshFolder("road\\program"))));
    WriteFileBytes(files + "notes.txt", "notes");
    WriteFileBytes(files + "data.bin", std::string(5000, '\x01'));
    WriteFileBytes(files + "setup.ico", Fixture("pictures/setup.ico"));
    std::string guid;
    {
        Builder builder(folder);
        SetText(builder[BuilderId::EditFolder], out.substr(0, out.size() - 1));
        SetText(builder[BuilderId::EditFormat], "");
        SetText(builder[BuilderId::EditDestination], "C:\\road\\dest\\");
        builder.Open(BuilderId::ButInsert);
        ChooseFiles(builder.process, files, "\"Tool.exe\" \"notes.txt\" \"data.bin\"");
        builder.Open(BuilderId::ButShortCut);
        ChooseFiles(builder.process, files, "Tool.exe");
        builder.Open(BuilderId::ButIcon);
        ChooseFiles(builder.process, files, "setup.ico");
        SendMessageA(builder[BuilderId::CheckStart], BM_CLICK, 0, 0);
        builder.Open(BuilderId::ButCompile);
        MessageBoxSeen done = WaitForMessageBox(builder.process);
        EXPECT_EQ(done.text, "Software compiled successful!");
        Press(done);
        Sync(builder.window);
        guid = builder.Field(BuilderId::EditGUID);
    }

    // The user: installs, and Finish starts the installed program.
    const std::string installed = OnSecondDrive(dest);
    Install(out + "My Product.exe", true);
    HWND tool = WaitForAnyWindow("TFormCreating");
    EXPECT_EQ(Process(ProcessOf(tool)).ExecutablePath(), installed + "Tool.exe");
    PostMessageA(tool, WM_CLOSE, 0, 0);
    for (int i = 0; i < 100 && IsWindow(tool); ++i) Sleep(50);
    const std::string link = UserShellFolder("Desktop") + "\\tool.lnk";
    EXPECT_TRUE(FileExists(link));

    // Later, through the list of installed programs.
    const auto command = RegistryString(HKEY_LOCAL_MACHINE, kUninstallRoot + guid, "UnInstallString");
    // Quoted, the path's blanks cannot end the program's name early.
    ASSERT_EQ(command, "\"" + installed + "Uninstall0.exe\"");
    EXPECT_EQ(Uninstall(command->substr(1, command->size() - 2)),
              std::vector<std::string>{"Uninstall Successful."});
    EXPECT_TRUE(Vanishes(installed + "Uninstall0.exe"));
    EXPECT_TRUE(Vanishes(installed + "delexec.bat"));
    for (const char* name : {"Tool.exe", "notes.txt", "data.bin"}) EXPECT_FALSE(FileExists(installed + name)) << name;
    EXPECT_FALSE(FileExists(link));
    EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, kUninstallRoot + guid).has_value());
    // The folder stays, with what the program wrote there after the installation.
    EXPECT_EQ(FilesIn(installed), std::vector<std::string>{"My Project.txt"});
}

Project ThreeFiles(const std::string& destination) {
    Project project;
    project.destination = destination;
    project.files = {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}};
    project.startMenu = false;
    project.desktop = false;
    return project;
}

TEST(Uninstall, AFileDeletedBeforehandIsReportedOnceAndTheRunGoesOn) {
    const CompiledSetup setup = MakeSetup("uninstall-missing", ThreeFiles("C:\\uninstall-missing\\dest"));
    const std::string dest = OnSecondDrive(FreshFolder("uninstall-missing\\dest"));
    Install(setup.path);
    DeleteFileA((dest + "b.txt").c_str());
    EXPECT_EQ(Uninstall(dest + "Uninstall0.exe"),
              (std::vector<std::string>{dest + "b.txt not deleted.", "Uninstall Successful."}));
    EXPECT_TRUE(Vanishes(dest + "Uninstall0.exe"));
    EXPECT_TRUE(Vanishes(dest + "delexec.bat"));
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
}

TEST(Uninstall, CancelInTheConfirmationRemovesNothingAndOkAsksAgain) {
    const CompiledSetup setup = MakeSetup("uninstall-cancel", ThreeFiles("C:\\uninstall-cancel\\dest"));
    const std::string dest = OnSecondDrive(FreshFolder("uninstall-cancel\\dest"));
    Install(setup.path);
    const std::vector<std::string> before = FilesIn(dest);
    Wizard wizard(dest + "Uninstall0.exe");
    for (int ask = 0; ask < 2; ++ask) {
        Press(wizard.PressForBox(WizardId::ButNext), IDCANCEL);
        Sync(wizard.window);
        EXPECT_EQ(wizard.Page(), WizardId::PanelUninstall);
        EXPECT_EQ(wizard.Field(WizardId::ButNext), "Ok");
    }
    PostMessageA(wizard.window, WM_CLOSE, 0, 0);
    wizard.process.WaitForExit();
    EXPECT_EQ(FilesIn(dest), before);
    EXPECT_TRUE(RegistryValues(HKEY_LOCAL_MACHINE, kUninstallRoot + std::string(kTestGuid)).has_value());
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallRoot + std::string(kTestGuid));
}

TEST(Uninstall, AMovedUninstallerDeletesTheSameNamesInItsNewFolderOnly) {
    const CompiledSetup setup = MakeSetup("uninstall-moved", ThreeFiles("C:\\uninstall-moved\\dest"));
    const std::string dest = OnSecondDrive(FreshFolder("uninstall-moved\\dest"));
    const std::string other = OnSecondDrive(FreshFolder("uninstall-moved\\other"));
    Install(setup.path);
    MoveFileA((dest + "Uninstall0.exe").c_str(), (other + "Uninstall0.exe").c_str());
    WriteFileBytes(other + "a.txt", "elsewhere");
    WriteFileBytes(other + "keep.txt", "kept");
    EXPECT_EQ(Uninstall(other + "Uninstall0.exe"),
              (std::vector<std::string>{other + "b.txt not deleted.", other + "c.txt not deleted.",
                                        "Uninstall Successful."}));
    EXPECT_TRUE(Vanishes(other + "Uninstall0.exe"));
    EXPECT_TRUE(Vanishes(other + "delexec.bat"));
    EXPECT_EQ(FilesIn(other), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// For the current user alone, the uninstaller never queues a file for the restart: that
// queue is the machine's.
TEST(Uninstall, FilesInUseForTheUserStayWithTheEntryAndTheUninstallerUntilASecondRunRemovesAll) {
    const CompiledSetup setup =
        MakeSetup("uninstall-in-use", ThreeFiles("C:\\uninstall-in-use\\dest"));
    const std::string dest = OnSecondDrive(FreshFolder("uninstall-in-use\\dest"));
    const std::string log = OnSecondDrive(FreshFolder("uninstall-in-use\\logs")) + "uninstall.log";
    const std::string entry = kUninstallRoot + std::string(kTestGuid);
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        ASSERT_EQ(RunUnseen(OnSecondDrive(setup.path), "/S /CURRENTUSER /D=" + dest), 0u);
        HANDLE held = CreateFileA((dest + "b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const std::string stayed =
            "1 file was not deleted, as programs still use them. Close those programs and run the "
            "uninstaller "
            "again to finish.";
        if (silent) {
            EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S /LOG=" + log), 6u);
            EXPECT_EQ(ReadFileBytes(log),
                      "Information: This program will uninstall Setup My Product from your hard "
                      "drive.\r\nClick OK to continue.\r\nMessage: " +
                          dest + "b.txt not deleted.\r\nMessage: " + stayed + "\r\n");
        } else {
            EXPECT_EQ(Uninstall(dest + "Uninstall0.exe"),
                      (std::vector<std::string>{dest + "b.txt not deleted.", stayed}));
        }
        Sleep(500);  // a batch that deleted the uninstaller would have run by now
        EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"Uninstall0.exe", "b.txt"}));
        EXPECT_TRUE(RegistryValues(HKEY_CURRENT_USER, entry).has_value());
        CloseHandle(held);

        if (silent) {
            EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
        } else {
            EXPECT_EQ(
                Uninstall(dest + "Uninstall0.exe"),
                (std::vector<std::string>{dest + "a.txt not deleted.", dest + "c.txt not deleted.",
                                          "Uninstall Successful."}));
        }
        EXPECT_TRUE(Vanishes(dest + "Uninstall0.exe"));
        EXPECT_TRUE(Vanishes(dest + "delexec.bat"));
        EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
        EXPECT_FALSE(RegistryValues(HKEY_CURRENT_USER, entry).has_value());
    }
}

// For all users, a file still in use is queued to be deleted when the computer restarts:
// the entry goes with everything else, the last message says a restart finishes the job and
// an unattended run ends with code 8.
TEST(Uninstall, AFileInUseForAllUsersGoesAtTheRestartAndTheEntryGoesNow) {
    const CompiledSetup setup =
        MakeSetup("uninstall-restart", ThreeFiles("C:\\uninstall-restart\\dest"));
    const std::string dest = OnSecondDrive(FreshFolder("uninstall-restart\\dest"));
    const std::string log = OnSecondDrive(FreshFolder("uninstall-restart\\logs")) + "uninstall.log";
    const std::string entry = kUninstallRoot + std::string(kTestGuid);
    const testing_support::PendingRenames pending;
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        Install(setup.path);
        HANDLE held = CreateFileA((dest + "b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const std::string restart =
            "Uninstall Successful.\r\n\r\nThese files are still in use and are deleted when the "
            "computer restarts; restart it to finish:\r\n" +
            dest + "b.txt";
        if (silent) {
            DeleteFileA(log.c_str());
            EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S /LOG=" + log), 8u);
            EXPECT_EQ(ReadFileBytes(log),
                      "Information: This program will uninstall Setup My Product from your hard "
                      "drive.\r\nClick OK to continue.\r\nMessage: " +
                          restart + "\r\n");
        } else {
            EXPECT_EQ(Uninstall(dest + "Uninstall0.exe"), std::vector<std::string>{restart});
        }
        EXPECT_TRUE(Vanishes(dest + "Uninstall0.exe"));
        EXPECT_TRUE(Vanishes(dest + "delexec.bat"));
        EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"b.txt"});
        EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, entry).has_value());
        EXPECT_TRUE(pending.QueuedForDeletion(dest + "b.txt"));
        CloseHandle(held);
        // Wine's restart does what the system's start does with the queue.
        char system[MAX_PATH];
        GetSystemDirectoryA(system, MAX_PATH);
        Process wineRestart(std::string(system) + "\\wineboot.exe", "-r");
        EXPECT_EQ(wineRestart.WaitForExit(), 0u);
        EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
    }
}

// Started without the rights, the uninstaller's first copy waits for the one it started
// with them, and runs from the same file. Wine grants the rights at once, so the driver
// starts the second copy as the first would, naming a builder as the first copy: the
// uninstaller stays until that process ends too.
TEST(Uninstall, TheElevatedCopysBatchWaitsForTheCopyThatStartedIt) {
    const CompiledSetup setup = MakeSetup("uninstall-elevated", ThreeFiles("C:\\uninstall-elevated\\dest"));
    const std::string dest = OnSecondDrive(FreshFolder("uninstall-elevated\\dest"));
    Install(setup.path);
    {
        Process firstCopy(CopyProgram(FreshFolder("uninstall-elevated\\first")));
        firstCopy.WaitForWindow("TFormCreating");
        EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S /elevated:" + std::to_string(firstCopy.Id()) + ".0"), 0u);
        Sleep(1000);
        EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"Uninstall0.exe", "delexec.bat"}));
    }
    EXPECT_TRUE(Vanishes(dest + "Uninstall0.exe"));
    EXPECT_TRUE(Vanishes(dest + "delexec.bat"));
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
}

// The file type goes with the installation: an extension another program had comes back
// byte for byte, one that nobody had goes, and the machine is as it was before.
TEST(Uninstall, GivesTheFileTypeBackAsItWasOrRemovesIt) {
    Project project = ThreeFiles("C:\\uninstall-type\\dest");
    project.files.push_back({"App.exe", "MZ app"});
    project.shortCut = "App.exe";
    project.format = "*.Kvt";
    const CompiledSetup setup = MakeSetup("uninstall-type", project);
    const std::string dest = OnSecondDrive(FreshFolder("uninstall-type\\dest"));
    const std::string classes = "Software\\Classes\\";
    // Not a plain string, with values and a key besides its default.
    testing_support::RegistryTree earlier;
    earlier.values[""] = {REG_EXPAND_SZ, std::string("OtherType\0", 10)};
    earlier.values["Content Type"] = {REG_SZ, std::string("text/x\0", 7)};
    earlier.keys["OpenWithProgids"].values["OtherType"] = {REG_NONE, ""};
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an extension of another program" : "a new extension");
        for (const char* key : {"FileMy Product", ".kvt"})
            DeleteRegistryKey(HKEY_LOCAL_MACHINE, classes + key);
        if (existed) testing_support::WriteTree(HKEY_LOCAL_MACHINE, classes + ".kvt", earlier);
        const MachineState before = ReadMachineState(dest);

        ASSERT_EQ(RunUnseen(setup.path, "/S /D=" + dest), 0u);
        EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, ".kvt", ""), "FileMy Product");
        EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, "FileMy Product\\shell\\open\\command", ""),
                  "\"" + LowerAscii(dest + "App.exe") + "\" \"%1\"");
        EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
        EXPECT_TRUE(Vanishes(dest + "Uninstall0.exe"));
        EXPECT_TRUE(Vanishes(dest + "delexec.bat"));
        EXPECT_EQ(Differences(before, ReadMachineState(dest)), std::vector<std::string>{});
    }
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, classes + ".kvt");
}

TEST(Uninstall, LeavesNoUninstallerBehindTimeAfterTime) {
    const CompiledSetup setup = MakeSetup("uninstall-cycles", ThreeFiles("C:\\uninstall-cycles\\dest"));
    const std::string dest = OnSecondDrive(FreshFolder("uninstall-cycles\\dest"));
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        Install(setup.path);
        ASSERT_TRUE(FileExists(dest + "Uninstall0.exe"));
        Uninstall(dest + "Uninstall0.exe");
        EXPECT_TRUE(Vanishes(dest + "Uninstall0.exe"));
        EXPECT_TRUE(Vanishes(dest + "delexec.bat"));
        EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kolvane::e2e
