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

TEST(DeleteBatch, WritesNoNameACodePageCouldReadOtherwise) {
    for (const char* name :
         {"Caf\u00E9.exe", "\u0141\u00F3d\u017A.exe", "..\\Uninstall0.exe", "a\"b.exe", ""})
        EXPECT_EQ(DeleteBatchText(name), std::nullopt) << name;
}

}  // namespace
}  // namespace kolvane
