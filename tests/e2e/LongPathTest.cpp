// A destination of some 300 characters: installing and uninstalling, unattended and through
// the wizard, put and remove every file, the uninstaller and the entry, and leave nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Driver.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

const std::string kEntry =
    std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid;

// Past 260 characters only the wide calls reach a file.
std::optional<std::string> LongFileBytes(const std::string& path) {
    HANDLE file = CreateFileW(testing_support::LongPathForm(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes(static_cast<size_t>(GetFileSize(file, nullptr)), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

Project TwoFiles() {
    Project project;
    project.files = {{"App.exe", "MZ app"}, {"readme.txt", "read me"}};
    project.startMenu = project.desktop = false;
    return project;
}

// A folder of the work folder some 300 characters long (run-e2e.sh names it), emptied of
// what an earlier run left; and the same folder through a drive of its own, from which the
// uninstaller can start: no program starts from a path that long.
struct DeepFolder {
    DeepFolder() {
        for (const std::string& name : FilesIn(path))
            DeleteFileW(testing_support::LongPathForm(path + name).c_str());
    }
    const std::string path = std::string(std::getenv("KOLVANE_E2E_WORK")) + "\\" +
                             std::getenv("KOLVANE_E2E_DEEP_FOLDER") + "\\";
    const std::string drive = std::string(std::getenv("KOLVANE_E2E_DEEP_DRIVE")) + "\\";
};

void ExpectInstalled(const std::string& dest, const Project& project) {
    for (const auto& [name, contents] : project.files)
        EXPECT_EQ(LongFileBytes(dest + name), contents) << name;
    const std::optional<std::string> uninstaller = LongFileBytes(dest + "Uninstall0.exe");
    ASSERT_TRUE(uninstaller.has_value());
    EXPECT_EQ(uninstaller->substr(0, 3), "MZU");
    EXPECT_TRUE(RegistryValues(HKEY_LOCAL_MACHINE, kEntry).has_value());
}

// The uninstaller goes once it has ended.
void ExpectRemoved(const std::string& dest) {
    for (int i = 0; i < 200 && !FilesIn(dest).empty(); ++i) Sleep(50);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
    EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, kEntry).has_value());
}

// The program a command of the entry starts, and its arguments.
std::pair<std::string, std::string> SplitCommand(const std::string& command) {
    if (!command.starts_with('"')) return {command, ""};
    const size_t end = command.find('"', 1);
    return {command.substr(1, end - 1), command.substr(std::min(command.size(), end + 2))};
}

// The entry's commands name the uninstaller through the folder's short form, which the list
// of installed programs can start: it is run as the list runs it.
TEST(LongPath, UnattendedInstallAndUninstallByTheEntrysCommand) {
    const Project project = TwoFiles();
    const CompiledSetup setup = MakeSetup("long-silent", project);
    const DeepFolder dest;
    ASSERT_GT((dest.path + "Uninstall0.exe").size(), 300u);
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);

    EXPECT_EQ(RunUnseen(setup.path, "/S /D=" + dest.path.substr(0, dest.path.size() - 1)), 0u);
    ExpectInstalled(dest.path, project);
    const std::optional<std::string> quiet =
        RegistryString(HKEY_LOCAL_MACHINE, kEntry, "QuietUninstallString");
    const std::optional<std::string> plain =
        RegistryString(HKEY_LOCAL_MACHINE, kEntry, "UninstallString");
    ASSERT_TRUE(quiet && plain);
    const auto [program, arguments] = SplitCommand(*quiet);
    EXPECT_EQ(SplitCommand(*plain).first, program);
    EXPECT_LT(program.size(), size_t{MAX_PATH}) << program;
    EXPECT_TRUE(program.ends_with("\\Uninstall0.exe")) << program;
    EXPECT_EQ(arguments, "/S");
    EXPECT_EQ(RunUnseen(program, arguments), 0u);
    ExpectRemoved(dest.path);
}

TEST(LongPath, InstallAndUninstallThroughTheWizard) {
    const Project project = TwoFiles();
    const CompiledSetup setup = MakeSetup("long-wizard", project);
    const DeepFolder dest;
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
    {
        Wizard wizard(setup.path, "/D=" + dest.path.substr(0, dest.path.size() - 1));
        while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
        Click(wizard[WizardId::ButNext]);
        wizard.WaitForPage(WizardId::Panel6);
        ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
        SendMessageA(wizard[WizardId::CheckExecute], BM_SETCHECK, BST_UNCHECKED, 0);
        wizard.Press(WizardId::ButNext);
        EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    }
    ExpectInstalled(dest.path, project);

    Wizard uninstall(dest.drive + "Uninstall0.exe");
    Press(uninstall.PressForBox(WizardId::ButNext));  // the question
    MessageBoxSeen done = WaitForMessageBox(uninstall.process);
    EXPECT_EQ(done.text, "Uninstall Successful.");
    Press(done);
    EXPECT_EQ(uninstall.process.WaitForExit(), 0u);
    ExpectRemoved(dest.path);
}

}  // namespace
}  // namespace kolvane::e2e
