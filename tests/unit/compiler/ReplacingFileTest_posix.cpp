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

}  // namespace
}  // namespace kolvane
