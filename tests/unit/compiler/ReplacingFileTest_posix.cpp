// A replacing file puts the new file in the target's place whole, or leaves the folder as it
// was; nothing of its own stays behind either way.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "compiler/ReplacingFile.h"
#include "unit/iconchanger/IconChangerTestSupport.h"

namespace kolvane {
namespace {

namespace fs = std::filesystem;

class ReplacingFileIn : public iconchanger::TempFolderTest {
  protected:
    // Every entry of the folder: a file with its bytes, a folder as "<folder>".
    std::map<std::string, std::string> Entries() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::directory_iterator(dir_))
            entries[entry.path().filename().string()] =
                entry.is_directory() ? "<folder>" : iconchanger::ReadAll(entry.path());
        return entries;
    }

    void Write(const ReplacingFile& file, const std::string& bytes) {
        std::ofstream(file.Path(), std::ios::binary) << bytes;
    }

    std::string Target() const { return (dir_ / "Setup.exe").string(); }
};

TEST_F(ReplacingFileIn, ACommittedFileTakesTheTargetsPlaceWhetherOrNotItExisted) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier file" : "new");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Put("other.txt", "other");
        if (earlier) Put("Setup.exe", std::string(5000, 'o'));
        {
            ReplacingFile file(Target());
            Write(file, "new setup");
            file.Commit();
        }
        EXPECT_EQ(Entries(), (std::map<std::string, std::string>{{"Setup.exe", "new setup"},
                                                                 {"other.txt", "other"}}));
    }
}

TEST_F(ReplacingFileIn, AFileNotCommittedOrThatCannotTakeThePlaceLeavesTheFolderAsItWas) {
    Put("Setup.exe", "earlier");
    {
        ReplacingFile file(Target());
        Write(file, "half");
    }
    EXPECT_EQ(Entries(), (std::map<std::string, std::string>{{"Setup.exe", "earlier"}}));

    // A folder of the target's name is neither replaced nor moved.
    fs::remove(dir_ / "Setup.exe");
    fs::create_directories(dir_ / "Setup.exe");
    Put("Setup.exe/inside.txt", "inside");
    {
        ReplacingFile file(Target());
        Write(file, "new setup");
        EXPECT_THROW(file.Commit(), std::exception);
    }
    EXPECT_EQ(Entries(), (std::map<std::string, std::string>{{"Setup.exe", "<folder>"}}));
    EXPECT_EQ(iconchanger::ReadAll(dir_ / "Setup.exe/inside.txt"), "inside");
}

// An earlier setup that was running when it was replaced stays set aside under a hidden name
// (here, where a running file can be removed, it is written by hand). The next file for the
// same target removes every such name, and nothing else: whether it commits or not.
TEST_F(ReplacingFileIn, RemovesEarlierSetAsideFilesOfItsTargetAndNothingElse) {
    const std::map<std::string, std::string> kept{
        {".Setup.exe.12.tmp", "another compile's file, still being written"},
        {".Setup.exe.12a.tmp.old", "not a number"},
        {".Setup.exe..tmp.old", "no number"},
        {".Other.exe.12.tmp.old", "another setup's"},
        {"Setup.exe.12.tmp.old", "not hidden"},
        {".setup.exe.12.tmp.old", "another name, in another case"},
        {".Setup.exe.12.tmp.old.txt", "a longer name"},
    };
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "not committed");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& [name, bytes] : kept) Put(name, bytes);
        Put("Setup.exe", "earlier");
        Put(".Setup.exe.4711.tmp.old", "set aside while it ran");
        Put(".Setup.exe.5.tmp.old", "and again");
        fs::create_directories(dir_ / ".Setup.exe.6.tmp.old");
        {
            ReplacingFile file(Target());
            Write(file, "new setup");
            if (commit) file.Commit();
        }
        std::map<std::string, std::string> expected = kept;
        expected["Setup.exe"] = commit ? "new setup" : "earlier";
        expected[".Setup.exe.6.tmp.old"] = "<folder>";
        EXPECT_EQ(Entries(), expected);
    }
}

}  // namespace
}  // namespace kolvane
