// The list of installed programs starts the uninstaller by the path its entry names, and
// Windows starts no program from a path of MAX_PATH units or more.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "installer/StartablePath_win.h"

namespace kolvane {
namespace {

TEST(StartablePath, ALongFolderIsNamedByItsShortFormOrRefused) {
    constexpr char kName[] = "Uninstall0.exe";
    // A folder whose path with the name is `units` UTF-16 units long ("é" is one unit,
    // two bytes).
    auto folderFor = [&](size_t units, const std::string& letter) {
        std::string folder = "C:\\";
        for (size_t i = folder.size() + sizeof kName - 1 + 1; i < units; ++i) folder += letter;
        return folder + "\\";
    };
    const std::string shortFolder = "C:\\LONGFO~1\\";
    const struct {
        const char* what;
        std::string folder;
        std::optional<std::string> shortForm;  // what the system says; nothing: no short form
        std::optional<std::string> startable;  // nothing: refused
    } cases[] = {
        {"short enough", folderFor(MAX_PATH - 1, "a"), std::nullopt,
         folderFor(MAX_PATH - 1, "a") + kName},
        {"short enough in units, longer in bytes", folderFor(MAX_PATH - 1, "\xC3\xA9"),
         std::nullopt, folderFor(MAX_PATH - 1, "\xC3\xA9") + kName},
        {"one unit too long", folderFor(MAX_PATH, "a"), shortFolder, shortFolder + kName},
        {"short form given without its closing backslash", folderFor(300, "a"), "C:\\LONGFO~1",
         shortFolder + kName},
        {"no short form", folderFor(MAX_PATH, "a"), "", std::nullopt},
        {"a short form still too long", folderFor(300, "a"), folderFor(290, "b"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool asked = false;
        const auto reader = [&](std::string_view folder) {
            asked = true;
            EXPECT_EQ(folder, c.folder);
            return c.shortForm.value_or("");
        };
        if (c.startable) {
            EXPECT_EQ(StartablePath(c.folder, kName, reader), *c.startable);
        } else {
            try {
                StartablePath(c.folder, kName, reader);
                ADD_FAILURE() << "not refused";
            } catch (const std::runtime_error& error) {
                const std::string text = error.what();
                EXPECT_NE(text.find(c.folder.substr(0, c.folder.size() - 1) + "\" is too long"),
                          std::string::npos)
                    << text;
            }
        }
        EXPECT_EQ(asked, c.shortForm.has_value());
    }
}

}  // namespace
}  // namespace kolvane
