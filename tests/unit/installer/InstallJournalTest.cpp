#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "installer/InstallJournal.h"
#include "script/PathParts.h"

namespace kolvane {
namespace {

// Names compared as the system compares them, without regard to ASCII case.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) {
                                                return std::tolower(static_cast<unsigned char>(x)) <
                                                       std::tolower(static_cast<unsigned char>(y));
                                            });
    }
};
using Files = std::map<std::string, std::string, NoCase>;

// Files and folders as a map, with paths that refuse to go (as a file held open does).
struct FakeFiles : JournalFiles {
    Files files;
    std::set<std::string> folders;
    std::set<std::string> stuck;
    std::vector<std::string> calls;

    bool RemoveFile(const std::string& path) override {
        calls.push_back("remove " + path);
        return !stuck.contains(path) && files.erase(path) == 1;
    }
    bool MoveOver(const std::string& from, const std::string& to) override {
        calls.push_back("move " + from + " " + to);
        if (stuck.contains(to) || !files.contains(from)) return false;
        files[to] = files[from];
        files.erase(from);
        return true;
    }
    bool RemoveEmptyFolder(const std::string& path) override {
        calls.push_back("rmdir " + path);
        for (const auto& [file, bytes] : files)
            if (file.starts_with(path + "\\")) return false;
        return folders.erase(path) == 1;
    }

    // What an installation does to one file, as the journal hears of it.
    void Install(InstallJournal& journal, const std::string& path, const std::string& bytes,
                 int number) {
        if (files.contains(path) && !journal.Wrote(path)) {
            const std::string aside =
                path.substr(0, path.rfind('\\') + 1) + SideName("x", number, "old");
            MoveOver(path, aside);
            journal.FileReplaced(path, aside);
        } else if (!files.contains(path)) {
            journal.FileCreated(path);
        }
        files[path] = bytes;
    }
};

struct InstallJournalTest : testing::Test {
    void SetUp() override {
        fs.folders = {"C:\\app"};
        fs.files = {{"C:\\app\\a.txt", "old a"}, {"C:\\app\\keep.txt", "theirs"}};
        before = fs.files;
        // A run: a new sub-folder with a file, an earlier file replaced, then written once
        // more by a second packaged file of the same name, and a registry change.
        fs.folders.insert("C:\\app\\sub");
        journal.FolderCreated("C:\\app\\sub");
        fs.Install(journal, "C:\\app\\sub\\new.txt", "new", 1);
        fs.Install(journal, "C:\\app\\a.txt", "new a", 2);
        fs.Install(journal, "C:\\APP\\A.TXT", "newer a", 3);
        journal.Changed([this] { return registryUndone = true; }, "the entry");
        fs.calls.clear();
    }
    FakeFiles fs;
    InstallJournal journal;
    Files before;
    bool registryUndone = false;
};

TEST_F(InstallJournalTest, RollBackGivesTheMachineBackAsItWasLatestChangeFirst) {
    EXPECT_EQ(journal.RollBack(fs), std::vector<std::string>{});
    EXPECT_EQ(fs.files, before);
    EXPECT_EQ(fs.folders, std::set<std::string>{"C:\\app"});
    EXPECT_TRUE(registryUndone);
    EXPECT_EQ(fs.calls,
              (std::vector<std::string>{"move C:\\app\\.x.2.old C:\\app\\a.txt",
                                        "remove C:\\app\\sub\\new.txt", "rmdir C:\\app\\sub"}));
    EXPECT_TRUE(journal.Empty());
}

TEST_F(InstallJournalTest, CommitDeletesOnlyWhatWasKeptAside) {
    EXPECT_EQ(journal.Commit(fs), std::vector<std::string>{});
    EXPECT_EQ(fs.files, (Files{{"C:\\app\\a.txt", "newer a"},
                               {"C:\\app\\keep.txt", "theirs"},
                               {"C:\\app\\sub\\new.txt", "new"}}));
    EXPECT_FALSE(registryUndone);
    EXPECT_TRUE(journal.Empty());
    // Nothing is left to undo.
    EXPECT_EQ(journal.RollBack(fs), std::vector<std::string>{});
    EXPECT_TRUE(fs.files.contains("C:\\app\\sub\\new.txt"));
}

// A packaged file may carry the name an earlier file was set aside under; the one the run
// installed there stays, and the earlier file, set aside once more, goes.
TEST_F(InstallJournalTest, CommitNeverDeletesANameTheRunInstalled) {
    fs.Install(journal, "C:\\app\\.x.2.old", "packaged", 4);
    EXPECT_EQ(journal.Commit(fs), std::vector<std::string>{});
    EXPECT_EQ(fs.files, (Files{{"C:\\app\\.x.2.old", "packaged"},
                               {"C:\\app\\a.txt", "newer a"},
                               {"C:\\app\\keep.txt", "theirs"},
                               {"C:\\app\\sub\\new.txt", "new"}}));
}

TEST_F(InstallJournalTest, WhatCannotBeUndoneIsNamedAndTheRestIsUndoneAllTheSame) {
    fs.stuck = {"C:\\app\\sub\\new.txt"};
    journal.Changed([] { return false; }, "the link");
    EXPECT_EQ(journal.RollBack(fs),
              (std::vector<std::string>{"the link", "C:\\app\\sub\\new.txt"}));
    EXPECT_TRUE(registryUndone);
    EXPECT_EQ(fs.files.at("C:\\app\\a.txt"), "old a");
    // The folder still holds the file that stayed, so it stays too.
    EXPECT_TRUE(fs.folders.contains("C:\\app\\sub"));
}

TEST(SideName, StaysBesideTheFileAndNamesItsKind) {
    EXPECT_EQ(SideName("App.exe", 42, "tmp"), ".App.exe.42.tmp");
    EXPECT_EQ(SideName("a b.txt", 7, "old"), ".a b.txt.7.old");
}

}  // namespace
}  // namespace kolvane
