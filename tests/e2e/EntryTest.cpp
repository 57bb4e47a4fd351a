// The entry in the list of installed programs as package managers read it: every value
// with its type, a reinstall over it, and the quiet uninstall command it names.
#include <gtest/gtest.h>

#include <cstdio>

#include "Driver.h"
#include "SetupMaker.h"
#include "support/RegistryTree_win.h"

namespace kolvane::e2e {
namespace {

using testing_support::ReadTree;
using testing_support::RegistryTree;

// The key under which the system lists installed programs; kEntry is this test's product key
// beneath it.
constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string kEntry = std::string(kUninstall) + "\\" + kTestGuid;

// The expected bytes include the terminating null, so the comparison checks that the stored string
// carries its terminator.
RegistryTree::Value String(const std::string& text) { return {REG_SZ, text + '\0'}; }

RegistryTree::Value Dword(uint32_t number) {
    // The four bytes of the number in memory order, as REG_DWORD data is compared byte for byte.
    return {REG_DWORD, std::string(reinterpret_cast<const char*>(&number), sizeof number)};
}

std::string Today() {
    SYSTEMTIME today;
    GetLocalTime(&today);
    char text[16];
    // Eight digits, year then zero-padded month and day; the 16-byte buffer leaves room for the
    // terminator.
    std::snprintf(text, sizeof text, "%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    return text;
}

// The files' sizes together, in KiB rounded up.
uint32_t KiBOf(const std::string& folder, const std::vector<std::string>& names) {
    uint64_t bytes = 0;
    for (const std::string& name : names) bytes += ReadFileBytes(folder + name).size();
    // Rounds up, so data.bin's 3000 bytes alone give (3000 + 1023) / 1024 = 3 KiB and any partial
    // KiB counts as a whole one.
    return static_cast<uint32_t>((bytes + 1023) / 1024);
}

Project TwoFiles() {
    Project project;
    project.product = "Demo";
    project.version = "2.4";
    project.manuf = "Acme";
    project.files = {{"App.exe", "MZ app"}, {"data.bin", std::string(3000, 'd')}};
    project.shortCut = "App.exe";
    project.startMenu = false;
    project.desktop = false;
    return project;
}

TEST(Entry, HoldsEveryValueAReinstallLeavesNoneOfTheOldAndItsQuietCommandRemovesAll) {
    Project first = TwoFiles();
    Project second = TwoFiles();
    // "beta" has no numeric parts, so the second expected entry has no VersionMajor or
    // VersionMinor.
    second.version = "beta";
    second.manuf = "";
    // Without a publisher or shortcut, Publisher is absent and DisplayIcon falls back to the
    // uninstaller.
    second.shortCut = "";
    const CompiledSetup firstSetup = MakeSetup("entry-first", first);
    const CompiledSetup secondSetup = MakeSetup("entry-second", second);
    const std::string dest = OnSecondDrive(FreshFolder("entry\\dest"));
    // dest ends in a backslash; folder drops it, and that form is passed to /D= and expected as
    // InstallLocation.
    const std::string folder = dest.substr(0, dest.size() - 1);
    // Removes any entry left by an earlier run before the snapshots, so the final comparisons show
    // the uninstall removed this test's entry.
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
    const auto machineBefore = ReadTree(HKEY_LOCAL_MACHINE, kUninstall);
    const auto userBefore = ReadTree(HKEY_CURRENT_USER, kUninstall);
    const std::string uninstaller = dest + "Uninstall0.exe";
    const std::string uninstallCommand = "\"" + uninstaller + "\"";
    const std::string quiet = uninstallCommand + " /S";

    // RunUnseen returns -1 when a window showed, so 0 means a silent install that succeeded.
    ASSERT_EQ(RunUnseen(firstSetup.path, "/S /D=" + folder), 0u);
    RegistryTree expected;
    expected.values = {{"DisplayName", String("Demo 2.4")},
                       {"UnInstallString", String(uninstallCommand)},
                       {"QuietUninstallString", String(quiet)},
                       {"DisplayVersion", String("2.4")},
                       {"Publisher", String("Acme")},
                       {"InstallLocation", String(folder)},
                       {"DisplayIcon", String(dest + "App.exe,0")},
                       {"EstimatedSize", Dword(KiBOf(dest, {"App.exe", "data.bin", "Uninstall0.exe"}))},
                       {"InstallDate", String(Today())},
                       {"VersionMajor", Dword(2)},
                       {"VersionMinor", Dword(4)},
                       {"NoModify", Dword(1)},
                       {"NoRepair", Dword(1)},
                       {"Language", Dword(1033)}};
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kEntry), expected);

    // Another version without a publisher, a version number or a program to show.
    ASSERT_EQ(RunUnseen(secondSetup.path, "/S /D=" + folder), 0u);
    // The reinstall must replace the entry as a whole: values from the first install that the
    // second no longer writes must be gone.
    expected.values = {{"DisplayName", String("Demo beta")},
                       {"UnInstallString", String(uninstallCommand)},
                       {"QuietUninstallString", String(quiet)},
                       {"DisplayVersion", String("beta")},
                       {"InstallLocation", String(folder)},
                       {"DisplayIcon", String(uninstaller + ",0")},
                       {"EstimatedSize", Dword(KiBOf(dest, {"App.exe", "data.bin", "Uninstall0.exe"}))},
                       {"InstallDate", String(Today())},
                       {"NoModify", Dword(1)},
                       {"NoRepair", Dword(1)},
                       {"Language", Dword(1033)}};
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kEntry), expected);

    // As a package manager runs it: the command exactly as the entry holds it.
    const std::optional<std::string> command = RegistryString(HKEY_LOCAL_MACHINE, kEntry, "QuietUninstallString");
    ASSERT_TRUE(command.has_value());
    // The command is passed whole, with no separate program path, so its quoted first part must
    // name the uninstaller.
    Process quietRun(CommandLine{*command});
    EXPECT_EQ(RunUnseen(quietRun), 0u);
    // Polls up to 200 × 50 ms, 10 seconds, so file removal may finish after the process ends.
    for (int i = 0; i < 200 && !FilesIn(dest).empty(); ++i) Sleep(50);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
    // Both hives must match the snapshots taken before installing, so the uninstall left no key
    // behind and removed none of another program.
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), machineBefore);
    EXPECT_EQ(ReadTree(HKEY_CURRENT_USER, kUninstall), userBefore);
}

}  // namespace
}  // namespace kolvane::e2e
