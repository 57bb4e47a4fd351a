// Installing the prerequisites a setup carries, with Windows' answers fed through the
// seams: which runtime the registry records, and what the redistributable ends with.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "installer/DestinationFolder_win.h"
#include "installer/PrerequisiteRun_win.h"
#include "languages/LanguageCatalogue.h"
#include "package/ExeMod.h"
#include "script/PackageLayout.h"
#include "support/RemoveTree_win.h"

namespace kolvane {
namespace {

constexpr char kRedistributable[] = "the redistributable's bytes";
const std::vector<std::string> kDeclared = {"Requires.vcruntime-x64=C:\\redist\\vc_redist.x64.exe"};

struct Start {
    std::string program;
    std::string arguments;
    std::string bytes;  // what the program file held when it started
    std::optional<std::string> folderRefusal;
    // True only when the access list is non-empty and every entry is Administrators or System.
    bool folderOnlyForAdministrators = false;
    bool folderAdministrators = false;  // the list names the Administrators at all
};

class PrerequisiteRun : public ::testing::Test {
  protected:
    // Gives each test a fresh folder under the user's temporary folder. The redistributable and
    // its version are added as sections to this program's own image; TearDown removes them again
    // so each test starts alike.
    void SetUp() override {
        char buffer[MAX_PATH];
        temporary_ = std::string(buffer, GetTempPathA(MAX_PATH, buffer)) + "prerequisite-run\\";
        testing_support::RemoveTree(temporary_);
        CreateDirectoryA(temporary_.c_str(), nullptr);
        AppendSectionFromString(package_sections::PrerequisiteSection("vcruntime-x64"),
                                kRedistributable);
        AppendSectionFromString(package_sections::PrerequisiteVersionSection("vcruntime-x64"),
                                "14.40.33810.0");
        // Logs each query of the registry record and answers with record_, which each test sets
        // beforehand.
        system_.readRecord = [this](const PrerequisiteKind& kind) {
            kinds_.push_back(std::string(kind.name));
            return record_;
        };
        // Stands in for starting the redistributable. It returns exitCode_ and never runs the
        // file.
        system_.run = [this](const std::string& program, const std::string& arguments) {
            Start start;
            start.program = program;
            start.arguments = arguments;
            start.bytes = LoadFileToString(program);
            // The folder is the program path up to its last backslash.
            const std::string folder = program.substr(0, program.rfind('\\'));
            const FolderSecurity security = FolderSecurityOf(folder);
            start.folderRefusal = FolderRefusal(folder, security);
            start.folderOnlyForAdministrators =
                security.access && !security.access->empty() &&
                std::all_of(security.access->begin(), security.access->end(),
                            [](const AccessEntry& entry) {
                                return entry.who == AccountKind::Administrators ||
                                       entry.who == AccountKind::System;
                            });
            start.folderAdministrators =
                security.access && std::any_of(security.access->begin(), security.access->end(),
                                               [](const AccessEntry& entry) {
                                                   return entry.who == AccountKind::Administrators;
                                               });
            starts_.push_back(start);
            return exitCode_;
        };
    }
    void TearDown() override {
        RemoveSections(package_sections::PrerequisiteSection("vcruntime-x64"), SelfImage);
        RemoveSections(package_sections::PrerequisiteVersionSection("vcruntime-x64"), SelfImage);
        testing_support::RemoveTree(temporary_);
    }

    std::vector<const PrerequisiteKind*> Install(InstallScope scope = InstallScope::AllUsers) {
        return InstallMissingPrerequisites(CarriedPrerequisites(kDeclared, system_), scope,
                                           temporary_, system_, english_, {});
    }

    // What the run left in the temporary folder: files and folders.
    std::vector<std::string> Leftovers() const {
        // Names of everything left in the temporary folder. Empty means the run removed its own
        // folder.
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((temporary_ + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return names;
    }

    std::string temporary_;
    const LanguageCatalogue languages_ = LanguageCatalogue::BuiltIn();
    const Texts english_{languages_.English(), languages_.English()};
    PrerequisiteSystem system_;
    // Default-constructed, so with no fields set the runtime counts as missing and tests that
    // leave it alone run the redistributable.
    RuntimeRecord record_;
    uint32_t exitCode_ = 0;
    std::vector<std::string> kinds_;
    std::vector<Start> starts_;
};

TEST_F(PrerequisiteRun, APresentRuntimeRunsNothing) {
    for (const RuntimeRecord& record :
         {RuntimeRecord{1, 14, 40, 33810}, RuntimeRecord{1, 14, 44, 0}}) {
        record_ = record;
        for (InstallScope scope : {InstallScope::AllUsers, InstallScope::CurrentUser})
            EXPECT_TRUE(Install(scope).empty());
    }
    EXPECT_EQ(kinds_, std::vector<std::string>(4, "vcruntime-x64"));
    EXPECT_TRUE(starts_.empty());
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(PrerequisiteRun,
       AMissingOrOlderRuntimeRunsTheRedistributableOnceFromAnAdministratorsFolder) {
    // Codes 0 and 1638 count as success, and 3010 as success that needs a restart. For 3010 the
    // record has Installed 0, so the runtime is missing. Code 1603 turns into a
    // PrerequisiteFailure with that message.
    const struct {
        uint32_t code;
        RuntimeRecord record;
        bool restart;
        std::string failure;  // empty for success
    } cases[] = {
        {0, {}, false, ""},
        {1638, {1, 14, 38, 0}, false, ""},
        {3010, {0, 14, 40, 33810}, true, ""},
        {1603,
         {1, 14, 40, 33809},
         false,
         "Microsoft Visual C++ Redistributable (x64) could not be installed: its setup ended with "
         "code 1603."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        starts_.clear();
        record_ = c.record;
        exitCode_ = c.code;
        try {
            const std::vector<const PrerequisiteKind*> restart = Install();
            EXPECT_TRUE(c.failure.empty());
            EXPECT_EQ(restart.size(), c.restart ? 1u : 0u);
        } catch (const PrerequisiteFailure& failure) {
            EXPECT_EQ(failure.what(), c.failure);
        }
        ASSERT_EQ(starts_.size(), 1u);
        const Start& start = starts_[0];
        EXPECT_EQ(start.arguments, "/install /quiet /norestart");
        EXPECT_EQ(start.bytes, kRedistributable);
        // A folder of its own in the temporary folder, never the temporary folder itself.
        EXPECT_TRUE(start.program.starts_with(temporary_ + "KolvanePrerequisite-"))
            << start.program;
        EXPECT_TRUE(start.program.ends_with("\\vc_redist.x64.exe")) << start.program;
        EXPECT_EQ(start.folderRefusal, std::nullopt);
        // Gone, whatever the redistributable ended with.
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        // INVALID_FILE_ATTRIBUTES means the run's folder was removed, for success and failure
        // alike.
        EXPECT_EQ(GetFileAttributesA(start.program.substr(0, start.program.rfind('\\')).c_str()),
                  INVALID_FILE_ATTRIBUTES);
    }
}

// Wine's file system keeps a list of its own for every new folder (SYSTEM and the user), so
// there only the rule above can be checked.
TEST_F(PrerequisiteRun, ItsFolderIsTheAdministratorsAndTheSystemsAlone) {
    // record_ is empty, so the runtime is missing and the redistributable starts once.
    Install();
    ASSERT_EQ(starts_.size(), 1u);
    const Start& start = starts_[0];
    if (!start.folderAdministrators)
        GTEST_SKIP() << "this file system keeps no access list of its own for the folder";
    EXPECT_TRUE(start.folderOnlyForAdministrators);
}

// An older runtime while installing for the current user fails before any start and leaves no
// folder behind.
TEST_F(PrerequisiteRun, AnInstallationForTheCurrentUserAloneStopsBeforeRunningAnything) {
    record_ = {1, 14, 39, 0};
    try {
        Install(InstallScope::CurrentUser);
        ADD_FAILURE() << "installed";
    } catch (const PrerequisiteFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Microsoft Visual C++ Redistributable (x64) is missing. An installation for the "
                  "current user alone cannot install it for the whole computer: an administrator "
                  "must install it first.");
    }
    EXPECT_TRUE(starts_.empty());
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A start that throws a PlatformError is reported as a PrerequisiteFailure that carries the
// platform message. The temporary folder is still cleaned up.
TEST_F(PrerequisiteRun, ARedistributableThatCannotStartOrIsNotCarriedStopsTheRun) {
    system_.run = [](const std::string&, const std::string&) -> uint32_t {
        throw PlatformError("The system cannot find the file specified.");
    };
    try {
        Install();
        ADD_FAILURE() << "installed";
    } catch (const PrerequisiteFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Microsoft Visual C++ Redistributable (x64) could not be started: The system "
                  "cannot find the file specified.");
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});

    // A setup that lacks the redistributable, or its version, is damaged.
    RemoveSections(package_sections::PrerequisiteSection("vcruntime-x64"), SelfImage);
    EXPECT_THROW(Install(), DamagedPayloadError);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    RemoveSections(package_sections::PrerequisiteVersionSection("vcruntime-x64"), SelfImage);
    EXPECT_THROW(CarriedPrerequisites(kDeclared, system_), DamagedPayloadError);
}

}  // namespace
}  // namespace kolvane
