// The batch that deletes the uninstaller holds no path: the command interpreter could read
// one in another code page and delete another folder's file.
#include <gtest/gtest.h>

#include "uninstaller/DeleteBatch.h"

namespace kolvane {
namespace {

TEST(DeleteBatch, NamesItsNeighbourInItsOwnFolder) {
    EXPECT_EQ(DeleteBatchText("Uninstall0.exe"),
              "del \"Uninstall0.exe\"\r\ndel \"delexec.bat\"\r\n");
    // "%" would start an expansion: doubled, it stands for itself. "!" and "^" mean nothing
    // inside quotes without delayed expansion, which the batch runs without.
    EXPECT_EQ(DeleteBatchText("100% Un!^nstall.exe"),
              "del \"100%% Un!^nstall.exe\"\r\ndel \"delexec.bat\"\r\n");
}

// A batch named alone is looked for in PATH where the interpreter cannot use the folder;
// a network folder it cannot use, and the uninstaller there stays.
TEST(DeleteBatch, RunsOnlyInADrivesFolderAndIsStartedWithItsFolder) {
    EXPECT_EQ(DeleteBatchCommand("C:\\Windows\\system32\\cmd.exe"),
              "\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /c set /p kolvane_wait= & "
              ".\\delexec.bat");
    for (const char* folder : {"C:\\Program Files\\App\\", "d:/Apps/", "Z:\\"})
        EXPECT_TRUE(InterpreterRunsIn(folder)) << folder;
    for (const char* folder : {"\\\\server\\share\\App\\", "\\\\?\\C:\\App\\",
                               "\\\\?\\UNC\\server\\share\\", "C:App\\", "", "1:\\"})
        EXPECT_FALSE(InterpreterRunsIn(folder)) << folder;
}

TEST(DeleteBatch, WritesNoNameACodePageCouldReadOtherwise) {
    for (const char* name :
         {"Caf\u00E9.exe", "\u0141\u00F3d\u017A.exe", "..\\Uninstall0.exe", "a\"b.exe", ""})
        EXPECT_EQ(DeleteBatchText(name), std::nullopt) << name;
}

}  // namespace
}  // namespace kolvane
