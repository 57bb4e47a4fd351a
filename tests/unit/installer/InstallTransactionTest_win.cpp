// An installation's files on a real folder: a free name is written in place and a taken one
// beside it, and undoing gives the folder back as it was, byte for byte, whatever state the
// files of the run were left in.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "installer/InstallTransaction_win.h"
#include "package/ExeMod.h"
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

    // Every file of the folder, side files included, with its bytes.
    Files Folder() const {
        Files files;
        for (const std::string& name : testing_support::FilesIn(root_))
            files[name] = LoadFileToString(root_ + name);
        return files;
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
        EXPECT_FALSE(Install(run, "theirs.txt", "ours"));
        EXPECT_FALSE(Install(run, "new.txt", "newer"));
    }

    const std::string root_ = ExecutableFolder() + "transaction-test\\";
    Files before_;
};

TEST_F(InstallTransactionFiles, AFreeNameIsWrittenInPlaceAndATakenOneBesideItThenRenamed) {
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

TEST_F(InstallTransactionFiles, ANameTakenInAnyCaseIsNeverWrittenInPlace) {
    InstallTransaction run;
    for (const char* name : {"theirs.txt", "THEIRS.TXT"}) {
        SCOPED_TRACE(name);
        NewFile file = Create(run, name, "ours");
        EXPECT_NE(file.path, root_ + name);
        file.file = FileHandle(INVALID_HANDLE_VALUE);
        // The run fails before the file is put in place; the file beside goes as the writer
        // deletes a file it could not finish.
        EXPECT_EQ(Folder().at("theirs.txt"), "theirs");
        ASSERT_TRUE(RemoveFile(file.path));
    }
    EXPECT_EQ(run.RollBack(), std::vector<std::string>{});
    EXPECT_EQ(Folder(), before_);
}

}  // namespace
}  // namespace kolvane
