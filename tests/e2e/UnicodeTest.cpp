// Names outside any one code page, from the project to the installed files and back: the
// driver's strings are UTF-8 (its manifest makes that its code page), as the program's are.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>

#include "BuilderSession.h"
#include "Driver.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Polish, Russian and Japanese, and a letter beyond the first plane: no code page holds
// them all.
constexpr char kNames[] = "\u0141\u00F3d\u017A \u0414\u0435\u043C\u043E \u6771\u4EAC \U0001F600";
// The product name is used three ways: as the start of the expected DisplayName, as the name of
// the copied setup program, and as the text looked for in the wizard's welcome text and the
// uninstall confirmation.
constexpr char kProduct[] = "D\u00E9mo \u0141\u00F3d\u017A \u6771\u4EAC";

// Builds a project whose product, manufacturer, file names and shortcut lie outside any one code
// page; one file name also carries '%' and '!' beside a letter beyond the first plane.
Project AnyNames() {
    Project project;
    project.product = kProduct;
    project.manuf = "\u0417\u0430\u0432\u043E\u0434 \u0141\u00F3d\u017A";
    project.version = "2.0";
    // Each pair is a file name and its exact contents, which ExpectInstalled reads back byte for
    // byte; the 3000-byte file checks more than short text.
    project.files = {{"\u0141\u00F3d\u017A.txt", "polish"},
                     {"\u0414\u0435\u043C\u043E.dat", std::string(3000, '\xB6')},
                     {"\u6771\u4EAC.txt", "japanese"},
                     {"\U0001F600 100% !x!.txt", "emoji"},
                     {"\u0417\u0430\u043F\u0443\u0441\u043A.exe", "the application"}};
    // The shortcut names the last file, and only the desktop link is asked for, so the silent test
    // looks for a desktop .lnk alone.
    project.shortCut = "\u0417\u0430\u043F\u0443\u0441\u043A.exe";
    project.startMenu = false;
    project.desktop = true;
    return project;
}

// A folder of the work folder whose name no code page holds, on the second drive.
std::string FolderOutsideTheCodePage(const std::string& test, const std::string& name) {
    // Callers append file names straight to the result, so they rely on it ending with a
    // separator.
    return OnSecondDrive(
        FreshFolder(test + "\\\u0417\u0430\u0433\u0440\u0443\u0437\u043A\u0438 " + name));
}

// Checks every project file's bytes, then that the folder holds exactly those names plus
// Uninstall0.exe; both lists are sorted so FilesIn's order cannot matter.
void ExpectInstalled(const Project& project, const std::string& dest) {
    std::vector<std::string> expected{"Uninstall0.exe"};
    for (const auto& [name, contents] : project.files) {
        EXPECT_EQ(ReadFileBytes(dest + name), contents) << name;
        expected.push_back(name);
    }
    std::vector<std::string> found = FilesIn(dest);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// Polls up to 200 times at 50 ms, about ten seconds, since the folder may still be emptying after
// the uninstaller has exited; then requires it empty.
void ExpectUninstalled(const std::string& dest) {
    for (int i = 0; i < 200 && !FilesIn(dest).empty(); ++i) Sleep(50);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
}

TEST(Unicode, TheBuilderAndTheCommandLineCompilerWriteTheSameSetupOfAnyNames) {
    // Without the tool the test skips rather than fails.
    const char* tool = std::getenv("KOLVANE_COMPILE_TOOL");
    if (!tool || !*tool) GTEST_SKIP() << "KOLVANE_COMPILE_TOOL names no kolvane-compile";
    const CompiledSetup setup = MakeSetup("unicode-compile", AnyNames());
    const std::string fromBuilder = ReadFileBytes(setup.path);
    ASSERT_FALSE(fromBuilder.empty()) << setup.path;

    const std::string cli = FreshFolder("unicode-compile\\cli");
    // Runs the command-line compiler under Linux on the project file the builder wrote, with every
    // path made Unix-style and quoted; status comes back as text, so success is "0".
    const auto [status, errors] = RunLinux(
        cli, ShellQuoted(tool) + " " + ShellQuoted(UnixPath(setup.folder + "My Project.txt")) +
                 " --stub " + ShellQuoted(UnixPath(std::getenv("KOLVANE_PROGRAM"))) +
                 " --drive Z=/ -o " + ShellQuoted(UnixPath(cli + "setup.exe")));
    ASSERT_EQ(status, "0") << errors;
    // EXPECT_TRUE rather than EXPECT_EQ keeps a mismatch from printing both setups' bytes.
    EXPECT_TRUE(ReadFileBytes(cli + "setup.exe") == fromBuilder);

    // The builder shows the project's names as they are.
    Builder builder(setup.folder);
    // The shortcut field shows the files folder joined to the shortcut's name, not the bare name.
    builder.ExpectFields({{BuilderId::EditProduct, kProduct},
                          {BuilderId::EditManuf, AnyNames().manuf},
                          {BuilderId::EditShortCut, setup.files + AnyNames().shortCut}});
    Screenshot(builder.window, "builder-any-names");
}

// The setup is copied under the product's own name into a folder outside the code page and run
// with /S, a log path and /D, all carrying such names.
TEST(Unicode, ASetupStartedFromAFolderOutsideTheCodePageInstallsThereUnattended) {
    const Project project = AnyNames();
    const CompiledSetup setup = MakeSetup("unicode-silent", project);
    const std::string downloads = FolderOutsideTheCodePage("unicode-silent", "\u0141\u00F3d\u017A");
    const std::string program = downloads + kProduct + ".exe";
    WriteFileBytes(program, ReadFileBytes(setup.path));
    const std::string dest = FolderOutsideTheCodePage("unicode-silent", kNames);
    const std::string log = downloads + "\u65E5\u672C.log";
    const std::string entry = std::string(kUninstall) + kTestGuid;
    // Removing any earlier entry first means the registry checks below see only this run's writes.
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, entry);

    // On failure the log's contents are printed with the exit code.
    EXPECT_EQ(RunUnseen(program, "/S /LOG=\"" + log + "\" /D=" + dest), 0u) << ReadFileBytes(log);
    ExpectInstalled(project, dest);
    // DisplayName is the product, a blank and the version: here kProduct followed by " 2.0".
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, entry, "DisplayName"),
              std::string(kProduct) + " 2.0");
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, entry, "Publisher"), project.manuf);
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, entry, "UninstallString"),
              "\"" + dest + "Uninstall0.exe\"");
    // The link's name is the shortcut without its four-character ".exe", plus ".lnk".
    const std::string link = UserShellFolder("Desktop") + "\\" +
                             project.shortCut.substr(0, project.shortCut.size() - 4) + ".lnk";
    EXPECT_EQ(ReadLink(link).target, dest + project.shortCut);

    // A silent uninstall must then take the files, the desktop link and the whole uninstall key.
    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
    ExpectUninstalled(dest);
    EXPECT_FALSE(FileExists(link));
    EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, entry).has_value());
}

TEST(Unicode, TheWizardShowsAndInstallsAnyName) {
    const Project project = AnyNames();
    const CompiledSetup setup = MakeSetup("unicode-wizard", project);
    const std::string downloads = FolderOutsideTheCodePage("unicode-wizard", "\u6771\u4EAC");
    const std::string program = downloads + "setup.exe";
    WriteFileBytes(program, ReadFileBytes(setup.path));
    const std::string dest = FolderOutsideTheCodePage("unicode-wizard", kNames);

    // "/D=" proposes the folder; the field takes no typing.
    Wizard wizard(program, "/D=" + dest);
    // The welcome text must hold the product name unchanged.
    EXPECT_NE(wizard.RichText(WizardId::RichEdit1).find(kProduct), std::string::npos)
        << wizard.RichText(WizardId::RichEdit1);
    Screenshot(wizard.window, "wizard-any-names");
    wizard.Press(WizardId::ButNext);
    wizard.WaitForPage(WizardId::Panel2);
    // The folder page shows the /D folder exactly as passed.
    EXPECT_EQ(wizard.Field(WizardId::EditFolder), dest);
    wizard.Press(WizardId::ButNext);
    wizard.WaitForPage(WizardId::Panel4);
    EXPECT_NE(wizard.RichText(WizardId::RichEditReady).find(dest), std::string::npos)
        << wizard.RichText(WizardId::RichEditReady);
    wizard.Press(WizardId::ButNext);
    wizard.WaitForPage(WizardId::Panel6);
    ExpectInstalled(project, dest);
    // The wizard is closed from its final page by WM_CLOSE and must exit with 0.
    PostMessageA(wizard.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);

    // Started with no arguments, the uninstaller must confirm with the product's name and version
    // before removing the folder's files.
    Wizard uninstaller(dest + "Uninstall0.exe");
    Screenshot(uninstaller.window, "uninstaller-any-names");
    ConfirmUninstall(uninstaller, kProduct, "2.0");
    ExpectUninstalled(dest);
}

TEST(Unicode, AnOlderScriptInTheWesternCodePageOpensWithItsLetters) {
    const std::string folder = FreshFolder("unicode-older");
    const std::string files = FreshFolder("unicode-older\\files");
    WriteFileBytes(files + "a.txt", "alpha");
    // Written before scripts were UTF-8: "Démo", "Café" and "Müller" in code page 1252.
    WriteFileBytes(folder + "My Project.txt",
                   Lines({"Project=My Project", "Folder=" + folder.substr(0, folder.size() - 1),
                          "Product=D\xE9mo", "Version=1", "Manuf=Caf\xE9 M\xFCller", "CountFiles=1",
                          files + "a.txt", "ShortCut=", "start=0", "desktop=0", "startup=0",
                          "Icon=", "ImageSetup=", "ImageSmall=", "License=",
                          "Destination=C:\\D\xE9mo", "Size=", "GUID=", "Format="}));
    // The builder must read the code page 1252 bytes as their letters; the destination comes back
    // with a trailing backslash added.
    Builder builder(folder);
    builder.ExpectFields({{BuilderId::EditProduct, "D\u00E9mo"},
                          {BuilderId::EditManuf, "Caf\u00E9 M\u00FCller"},
                          {BuilderId::EditDestination, "C:\\D\u00E9mo\\"}});
}

// The decoy's name differs only in its third-to-last letter, and it holds an Uninstall0.exe of its
// own that must survive.
TEST(Unicode, TheUninstallerOfAnAccentedFolderDeletesItselfAndNoOtherFoldersFile) {
    Project project;
    project.files = {{"a.txt", "alpha"}};
    project.startMenu = project.desktop = false;
    const CompiledSetup setup = MakeSetup("unicode-cafe", project);
    const std::string dest = OnSecondDrive(FreshFolder("unicode-cafe\\Caf\u00E9 100%"));
    // The folder's name as the console's code page (437) reads the bytes of "é" in code
    // page 1252, and an uninstaller of another product in it.
    const std::string decoy = OnSecondDrive(FreshFolder("unicode-cafe\\Caf\u0398 100%"));
    WriteFileBytes(decoy + "Uninstall0.exe", "another product's uninstaller");
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, std::string(kUninstall) + kTestGuid);

    // ASSERT stops the test before the uninstall step if installing failed.
    ASSERT_EQ(RunUnseen(setup.path, "/S /D=" + dest), 0u);
    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
    ExpectUninstalled(dest);
    // The decoy's uninstaller keeps its exact bytes after the real one has removed itself.
    EXPECT_EQ(ReadFileBytes(decoy + "Uninstall0.exe"), "another product's uninstaller");
}

TEST(Unicode, AnUnattendedSetupTellsANameThatIsNoUnicodeInItsLogAndShowsNoWindow) {
    const CompiledSetup setup = MakeSetup("unicode-surrogate", Project{});
    const std::string log = setup.folder + "setup.log";
    // A lone surrogate, which no UTF-8 holds: the driver's code page cannot pass it.
    const std::wstring commandLine = L"\"" + std::wstring(setup.path.begin(), setup.path.end()) +
                                     L"\" /S /LOG=\"" + std::wstring(log.begin(), log.end()) +
                                     L"\" /D=C:\\x\xD800y";
    // WideCommandLine hands the wide text over as it stands.
    Process process{WideCommandLine{commandLine}};
    // The setup must end with code 1 and, being unattended, report through the log.
    EXPECT_EQ(RunUnseen(process), 1u);
    const std::string logged = ReadFileBytes(log);
    EXPECT_TRUE(logged.starts_with("Error: The name \"")) << logged;
    // The logged name shows the surrogate as U+FFFD, followed by the message that the name is not
    // valid Unicode text.
    EXPECT_TRUE(logged.ends_with(" /D=C:\\x\uFFFDy\" is not valid Unicode text.\r\n")) << logged;
}

}  // namespace
}  // namespace kolvane::e2e
