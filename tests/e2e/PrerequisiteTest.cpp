// A setup that carries a runtime's redistributable: it runs it, quietly and once, only when
// the runtime is missing or older, stops before writing anything when it fails, and never
// takes the runtime away again. The stand-in redistributable records how it was started.
#include <gtest/gtest.h>

#include "Driver.h"
#include "MachineState.h"
#include "SetupMaker.h"
#include "StandInControl.h"
#include "StandInVersion.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

// The product's entry in the list of installed programs; Prepare deletes it under both HKLM and
// HKCU, so no earlier per-machine or per-user installation counts.
const std::string kEntry =
    std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid;
// The log lines checked below begin with this title.
constexpr char kTitle[] = "Microsoft Visual C++ Redistributable (x64)";

// The setup, made once for every test here.
const CompiledSetup& SetupWithPrerequisite() {
    // A function-local static is built once, on the first call, so every test here shares one
    // compiled setup.
    static const CompiledSetup setup = [] {
        Project project;
        project.files = {{"App.exe", "the program"}, {"a.txt", "alpha"}};
        project.shortCut = "App.exe";
        project.startMenu = false;
        project.desktop = true;
        // Declares the prerequisite, pairing the requirement name with the value of
        // KOLVANE_STANDIN_REDISTRIBUTABLE.
        project.namedLines = {std::string("Requires.vcruntime-x64=") +
                              KOLVANE_STANDIN_REDISTRIBUTABLE};
        return MakeSetup("prerequisite", project);
    }();
    return setup;
}

struct StandInStart {
    std::string commandLine;
    std::string program;
    std::string folderAccess;
};

// An absent record gives an empty list, which is what a test reads as "never ran".
std::vector<StandInStart> StandInStarts() {
    std::vector<StandInStart> starts;
    if (!FileExists(kStandInRecordFile)) return starts;
    const std::string record = ReadFileBytes(kStandInRecordFile);
    for (size_t at = 0; at < record.size();) {
        const size_t end = record.find('\n', at);
        // A last line without a newline finds npos, and substr then takes the rest of the record.
        // For example, "a\tb\tc" gives {"a", "b", "c"}.
        const std::string line = record.substr(at, end - at);
        const size_t first = line.find('\t');
        const size_t second = line.find('\t', first + 1);
        starts.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                          line.substr(second + 1)});
        // Steps past the newline, or ends the loop after a last line without one.
        at = end == std::string::npos ? record.size() : end + 1;
    }
    return starts;
}

void SetRuntime(std::optional<std::array<DWORD, 3>> version) {
    // The key is always deleted first; with nullopt it stays deleted, and the runtime counts as
    // missing.
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kStandInRuntimeKey);
    if (!version) return;
    HKEY key = nullptr;
    // ASSERT_EQ returns from this void function at once when the key cannot be created, and leaves
    // no values set.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kStandInRuntimeKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Installed is 1, and Major, Minor and Bld hold the three numbers as REG_DWORD values of four
    // bytes each.
    const std::pair<const char*, DWORD> values[] = {{"Installed", 1},
                                                    {"Major", (*version)[0]},
                                                    {"Minor", (*version)[1]},
                                                    {"Bld", (*version)[2]}};
    for (const auto& [name, value] : values)
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    RegCloseKey(key);
}

// A clean machine for each run: no product, no record of the stand-in, the runtime as given,
// and the stand-in told which code to end with.
void Prepare(std::optional<std::array<DWORD, 3>> runtime, DWORD standInCode) {
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
    DeleteRegistryKey(HKEY_CURRENT_USER, kEntry);
    CreateDirectoryA(kStandInFolder, nullptr);
    // Without this, starts recorded by an earlier run would be counted again.
    DeleteFileA(kStandInRecordFile);
    WriteFileBytes(kStandInExitCodeFile, std::to_string(standInCode));
    SetRuntime(runtime);
}

std::optional<std::string> RuntimeMajor() {
    // Returns the Major value as RegistryValues gives it, or nullopt when the key or the value is
    // absent.
    const auto values = RegistryValues(HKEY_LOCAL_MACHINE, kStandInRuntimeKey);
    if (!values) return std::nullopt;
    for (const auto& [name, value] : *values)
        if (name == "Major") return value;
    return std::nullopt;
}

// The version the setup carries; the tests make a newer or an older runtime by adding 1 to, or
// taking 1 from, its build number.
const std::array<DWORD, 3> kCarried = {KOLVANE_STANDIN_MAJOR, KOLVANE_STANDIN_MINOR,
                                       KOLVANE_STANDIN_BUILD};

TEST(Prerequisite, APresentRuntimeIsLeftAloneAndTheRedistributableNeverRuns) {
    const CompiledSetup& setup = SetupWithPrerequisite();
    const std::string dest = OnSecondDrive(FreshFolder("prerequisite-present\\dest"));
    Prepare(std::array<DWORD, 3>{kCarried[0], kCarried[1], kCarried[2] + 1}, 1603);
    EXPECT_EQ(RunUnseen(setup.path, "/S /D=" + dest), 0u);
    EXPECT_TRUE(StandInStarts().empty());
    EXPECT_EQ(ReadFileBytes(dest + "a.txt"), "alpha");
    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
}

// Missing, or older than the carried one: run once, quietly, from a folder of its own that
// only administrators may change, and gone afterwards.
TEST(Prerequisite, AMissingOrOlderRuntimeIsInstalledFirstAndTheProductAfterIt) {
    const CompiledSetup& setup = SetupWithPrerequisite();
    const struct {
        const char* what;
        std::optional<std::array<DWORD, 3>> runtime;
        DWORD standInCode;
        DWORD setupCode;
    } cases[] = {
        {"missing", std::nullopt, 0, 0},
        {"older, and a newer one installed meanwhile",
         std::array<DWORD, 3>{kCarried[0], kCarried[1], kCarried[2] - 1}, 1638, 0},
        {"missing, and a restart needed", std::nullopt, 3010, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dest = OnSecondDrive(FreshFolder("prerequisite-missing\\dest"));
        const std::string log =
            OnSecondDrive(FreshFolder("prerequisite-missing\\log")) + "setup.log";
        Prepare(c.runtime, c.standInCode);
        EXPECT_EQ(RunUnseen(setup.path, "/S /LOG=" + log + " /D=" + dest), c.setupCode);
        const std::vector<StandInStart> starts = StandInStarts();
        // ASSERT_EQ ends the whole test here, so the cases after a failing one are not run.
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].commandLine,
                  "\"" + starts[0].program + "\" /install /quiet /norestart");
        // The folder is the program's path up to its last backslash; the file and the folder must
        // both be gone after the run.
        const std::string folder = starts[0].program.substr(0, starts[0].program.rfind('\\'));
        EXPECT_FALSE(FileExists(starts[0].program));
        EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES) << folder;
        // No group of users may change it. (Wine keeps a list of its own for a new folder, the
        // system and the running administrator; Windows the one the setup gives it.)
        for (const char* users : {";;;BU)", ";;;AU)", ";;;WD)", ";;;IU)", ";;;BG)"})
            EXPECT_EQ(starts[0].folderAccess.find(users), std::string::npos)
                << starts[0].folderAccess;
        // Full access for SYSTEM, inherited by files and subfolders, must be granted.
        EXPECT_NE(starts[0].folderAccess.find("(A;OICI;FA;;;SY)"), std::string::npos)
            << starts[0].folderAccess;
        EXPECT_EQ(ReadFileBytes(dest + "a.txt"), "alpha");
        EXPECT_TRUE(RegistryValues(HKEY_LOCAL_MACHINE, kEntry).has_value());
        const std::string logged = ReadFileBytes(log);
        EXPECT_NE(logged.find(std::string(kTitle) + " ended with code " +
                              std::to_string(c.standInCode) + "."),
                  std::string::npos)
            << logged;

        // The runtime is shared: the uninstall leaves it.
        const std::optional<std::string> major = RuntimeMajor();
        // The runtime key must hold a Major value after the install; it is read before the
        // uninstall so the two values can be compared.
        ASSERT_TRUE(major.has_value());
        EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
        EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, kEntry).has_value());
        EXPECT_EQ(RuntimeMajor(), major);
    }
}

TEST(Prerequisite, AFailedRedistributableStopsTheSetupBeforeAnythingIsWritten) {
    const CompiledSetup& setup = SetupWithPrerequisite();
    // The "Product" subfolder is never created, so the check below shows that the setup did not
    // make it.
    const std::string dest = OnSecondDrive(FreshFolder("prerequisite-failed\\dest")) + "Product\\";
    const std::string log = OnSecondDrive(FreshFolder("prerequisite-failed\\log")) + "setup.log";
    Prepare(std::nullopt, 1603);
    const MachineState before = ReadMachineState(dest);
    EXPECT_EQ(RunUnseen(setup.path, "/S /LOG=" + log + " /D=" + dest), 10u);
    EXPECT_EQ(StandInStarts().size(), 1u);
    EXPECT_EQ(Differences(before, ReadMachineState(dest)), std::vector<std::string>{});
    EXPECT_EQ(GetFileAttributesA(dest.c_str()), INVALID_FILE_ATTRIBUTES);
    const std::string logged = ReadFileBytes(log);
    EXPECT_NE(logged.find(std::string(kTitle) +
                          " could not be installed: its setup ended with code 1603."),
              std::string::npos)
        << logged;
}

TEST(Prerequisite, AnInstallationForTheCurrentUserAloneStopsWhenTheRuntimeIsMissing) {
    const CompiledSetup& setup = SetupWithPrerequisite();
    const std::string dest = OnSecondDrive(FreshFolder("prerequisite-user\\dest")) + "Product\\";
    const std::string log = OnSecondDrive(FreshFolder("prerequisite-user\\log")) + "setup.log";
    Prepare(std::nullopt, 0);
    const MachineState before = ReadMachineState(dest);
    EXPECT_EQ(RunUnseen(setup.path, "/S /CURRENTUSER /LOG=" + log + " /D=" + dest), 10u);
    EXPECT_TRUE(StandInStarts().empty());
    EXPECT_EQ(Differences(before, ReadMachineState(dest)), std::vector<std::string>{});
    EXPECT_NE(ReadFileBytes(log).find(std::string(kTitle) +
                                      " is missing. An installation for the current user alone"),
              std::string::npos);
}

TEST(Prerequisite, TheWizardNamesItOnTheReadyPageAndInstallsItFirst) {
    const CompiledSetup& setup = SetupWithPrerequisite();
    const std::string dest = OnSecondDrive(FreshFolder("prerequisite-wizard\\dest"));
    Prepare(std::nullopt, 0);
    Wizard wizard(setup.path, "/D=" + dest);
    while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
    const std::string ready = wizard.RichText(WizardId::RichEditReady);
    EXPECT_TRUE(ready.ends_with(std::string("\n\nInstalled first: ") + kTitle + " " +
                                KOLVANE_STANDIN_VERSION_TEXT))
        << ready;
    Screenshot(wizard.window, "prerequisite-ready");
    Click(wizard[WizardId::ButNext]);
    wizard.WaitForPage(WizardId::Panel6);
    // When the final page is not reached, the message lists the process's windows so the failure
    // shows where the wizard stopped.
    ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
    EXPECT_EQ(StandInStarts().size(), 1u);
    EXPECT_EQ(ReadFileBytes(dest + "a.txt"), "alpha");
    // Toggles CheckExecute before the last Next, as the other wizard tests do.
    SendMessageA(wizard[WizardId::CheckExecute], BM_CLICK, 0, 0);
    wizard.Press(WizardId::ButNext);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
}

}  // namespace
}  // namespace kolvane::e2e
