// An installation's files on a real folder: each is written in place, an earlier file moved
// aside first, a second one of the same name beside it, and undoing gives the folder back as it
// was, byte for byte, whatever state the files of the run were left in.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>

#include "installer/InstallTransaction_win.h"
#include "package/ExeMod.h"
#include "package/Markers.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"
#include "support/FolderFiles_win.h"
#include "support/RemoveTree_win.h"

namespace kolvane {
namespace {

using Files = std::map<std::string, std::string>;

class InstallTransactionFiles : public testing::Test {
  protected:
    void SetUp() override {
        testing_support::RemoveTree(root_);
        WriteStringToFileInFolder("theirs", "theirs.txt", root_);
        WriteStringToFileInFolder("other", "other.txt", root_);
        before_ = Folder();
    }
    void TearDown() override {
        SetCurrentDirectoryA(ExecutableFolder().c_str());
        testing_support::RemoveTree(root_);
    }

    // Every file of the folder and of the folders in it, side files included, by its path
    // from the root, with its bytes; a folder shows as its path and "\\", so that one left
    // empty counts too.
    Files Folder() const {
        Files files;
        Collect("", files);
        return files;
    }
    void Collect(const std::string& relative, Files& files) const {
        WIN32_FIND_DATAW found;
        HANDLE search =
            FindFirstFileW(testing_support::WideText(root_ + relative + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            const std::wstring own = found.cFileName;
            if (own == L"." || own == L"..") continue;
            const std::string name = relative + testing_support::NarrowText(own);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                files[name + "\\"] = "";
                Collect(name + "\\", files);
            } else {
                files[name] = LoadFileToString(root_ + name);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }

    static Files WithUpperCaseNames(const Files& files) {
        Files upper;
        for (const auto& [name, bytes] : files) upper[AsciiUpper(name)] = bytes;
        return upper;
    }

    // Starts a file of the run as the installation does; gives where it is written.
    NewFile Create(InstallTransaction& run, const std::string& name, const std::string& bytes) {
        NewFile file = run.CreateFor(root_ + name);
        WriteAll(file.file, bytes, root_ + name);
        return file;
    }
    // A file of the run written whole and put in place; gives whether it was written in place.
    bool Install(InstallTransaction& run, const std::string& name, const std::string& bytes) {
        std::string staged = Create(run, name, bytes).path;
        run.PutInPlace(staged, root_ + name);
        return staged == root_ + name;
    }
    // The run of the tests below: a new file, an earlier one replaced, and the new file
    // written again by a second packaged file of its name.
    void InstallThree(InstallTransaction& run) {
        EXPECT_TRUE(Install(run, "new.txt", "new"));
        EXPECT_TRUE(Install(run, "theirs.txt", "ours"));
        EXPECT_FALSE(Install(run, "new.txt", "newer"));
    }

    const std::string root_ = ExecutableFolder() + "transaction-test\\";
    Files before_;
};

TEST_F(InstallTransactionFiles, EachFileIsWrittenUnderItsNameAndASecondOfThatNameBesideIt) {
    InstallTransaction run;
    InstallThree(run);
    run.Commit();
    EXPECT_EQ(Folder(),
              (Files{{"new.txt", "newer"}, {"other.txt", "other"}, {"theirs.txt", "ours"}}));
}

TEST_F(InstallTransactionFiles, UndoDeletesTheFilesItCreatedAndGivesReplacedOnesBack) {
    InstallTransaction run;
    InstallThree(run);
    EXPECT_EQ(run.RollBack(), std::vector<std::string>{});
    EXPECT_EQ(Folder(), before_);
}

TEST_F(InstallTransactionFiles, AFileCreatedInPlaceLeavesNothingUnderItsNameWhenTheRunFails) {
    {
        // The run fails while the file is half written: it still holds the name.
        InstallTransaction run;
        Create(run, "new.txt", "half");
        EXPECT_EQ(Folder().at("new.txt"), "half");
        EXPECT_EQ(run.RollBack(), std::vector<std::string>{});
        EXPECT_EQ(Folder(), before_);
    }
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "Retry, then a later step fails" : "Cancel");
        // The writer deleted the half file at once, as it does with a file it cannot finish.
        InstallTransaction run;
        Create(run, "new.txt", "half");
        ASSERT_TRUE(RemoveFile(root_ + "new.txt"));
        if (retry) {
            EXPECT_FALSE(Install(run, "new.txt", "whole"));
            EXPECT_EQ(Folder().at("new.txt"), "whole");
        }
        // A file that had gone already counts as undone.
        EXPECT_EQ(run.RollBack(), std::vector<std::string>{});
        EXPECT_EQ(Folder(), before_);
    }
    {
        // A run that ends without Commit is undone as well.
        InstallTransaction run;
        Create(run, "new.txt", "half");
    }
    EXPECT_EQ(Folder(), before_);
}

TEST_F(InstallTransactionFiles, AnEarlierFileInAnyCaseOfItsNameComesBackWhenTheRunFails) {
    for (const char* name : {"theirs.txt", "THEIRS.TXT"}) {
        SCOPED_TRACE(name);
        InstallTransaction run;
        // The run fails while the file is half written under the earlier file's name.
        NewFile file = Create(run, name, "half");
        EXPECT_EQ(file.path, root_ + name);
        file.file = FileHandle(INVALID_HANDLE_VALUE);
        // The earlier file waits in a hidden folder of the run's own.
        const Files during = Folder();
        EXPECT_EQ(during.at(name), "half");
        EXPECT_EQ(std::count_if(during.begin(), during.end(),
                                [](const auto& entry) { return entry.second == "theirs"; }),
                  1);
        EXPECT_EQ(run.RollBack(), std::vector<std::string>{});
        // It comes back under the name the run asked for, which Windows takes for the same.
        EXPECT_EQ(WithUpperCaseNames(Folder()), WithUpperCaseNames(before_));
    }
}

TEST_F(InstallTransactionFiles, AnEarlierFileAProgramHoldsIsNamedAndLeftAsItWas) {
    HANDLE held = CreateFileA((root_ + "theirs.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    InstallTransaction run;
    try {
        run.CreateFor(root_ + "theirs.txt");
        ADD_FAILURE() << "a held file was replaced";
    } catch (const PlatformError& error) {
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("Cannot create file \"" + root_ + "theirs.txt\"."))
            << error.what();
    }
    CloseHandle(held);
    EXPECT_EQ(Folder().at("theirs.txt"), "theirs");
    EXPECT_EQ(run.RollBack(), std::vector<std::string>{});
    EXPECT_EQ(Folder(), before_);
}

TEST_F(InstallTransactionFiles,
       ManyEarlierFilesSetAsideComeBackOnUndoAndGoWithTheirFoldersAtCommit) {
    // More than one group of the hidden folder, and a name taken twice in other case.
    std::vector<std::string> earlier;
    for (int i = 0; i < 70; ++i) earlier.push_back("old" + std::to_string(i) + ".bin");
    for (const std::string& name : earlier) WriteStringToFileInFolder(name, name, root_);
    const Files withEarlier = Folder();
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "undo");
        InstallTransaction run;
        for (const std::string& name : earlier) run.SetAside(root_ + name);
        EXPECT_TRUE(Install(run, "THEIRS.txt", "ours"));
        run.SetAside(root_ + "theirs.txt");  // the run's own file now: set aside as well
        run.SetAside(root_ + "missing.txt");
        if (!commit) {
            EXPECT_EQ(run.RollBack(), std::vector<std::string>{});
            EXPECT_EQ(WithUpperCaseNames(Folder()), WithUpperCaseNames(withEarlier));
            continue;
        }
        EXPECT_TRUE(run.Commit().empty());
        EXPECT_EQ(Folder(), (Files{{"other.txt", "other"}}));
    }
}

}  // namespace
}  // namespace kolvane
