/*
 * Tests how a chosen script's path becomes a project. A project name may hold any characters but
 * no folder separator or drive prefix. The name is the file name with its last extension cut off.
 * The destination is the typed value, or else the root of the current folder's drive, and it
 * always ends with one backslash.
 */
#include <gtest/gtest.h>

#include "script/ProjectNaming.h"

namespace kolvane {
namespace {

TEST(ProjectNaming, OnlyNamesWithoutFolderOrDriveNameAScript) {
    for (const char* plain : {"My Project", "", "a.b", "New?"})
        EXPECT_TRUE(IsPlainProjectName(plain)) << plain;
    for (const char* leading : {"..\\Escaped", "sub\\x", "sub/x", "D:x", "\\\\server\\share"})
        EXPECT_FALSE(IsPlainProjectName(leading)) << leading;
}

TEST(ProjectNaming, TheChosenScriptNamesTheProjectWithoutFolderAndExtension) {
    // Only the text after the last "\" counts, and only its last dot starts the extension:
    // "my.project.txt" keeps "my.project", and ".txt" leaves an empty name.
    const std::pair<const char*, const char*> cases[] =
        {
            {"C:\\elsewhere\\Other.txt", "Other"},
            {"C:\\a.b\\Other", "Other"},  // a dot in the folder is no extension
            {"C:\\x\\my.project.txt", "my.project"},
            {"D:name.txt", "name"},
            {"C:\\x\\.txt", ""},
        };
    for (const auto& [path, name] : cases) EXPECT_EQ(ProjectNameOf(path), name) << path;
}

TEST(ProjectNaming, DestinationFallsBackToTheDriveRootAndEndsWithABackslash) {
    // Each case is a typed value, the current folder and the expected result: with no value,
    // "Z:\work\builder" gives its drive root "Z:\", and a value that already ends in "\" gets no
    // second one.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", "Z:\\work\\builder", "Z:\\"},
        {"", "C:\\", "C:\\"},
        {"C:\\Apps", "Z:\\work", "C:\\Apps\\"},
        {"C:\\Program Files\\", "Z:\\work", "C:\\Program Files\\"},
    };
    for (const auto& [value, current, expected] : cases)
        EXPECT_EQ(DestinationFolder(value, current), expected) << value << " in " << current;
}

}  // namespace
}  // namespace kolvane
