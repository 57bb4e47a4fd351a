// The uninstaller that kolvane-compile writes ahead (--uninstaller-out) is the one a setup of
// the same project and options writes when it installs, byte for byte, wherever and for
// whomever it installs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BuilderSession.h"
#include "Driver.h"

namespace kolvane::e2e {
namespace {

// Every project MakeProject writes carries this GUID, so the setup and the uninstaller compiled
// from one project name the same product.
constexpr char kGuid[] = "{00000000-0000-0000-0000-0000000000AB}";

// Runs kolvane-compile of the host build on the project in `folder` with `options`.
void Compile(const std::string& folder, const std::string& options) {
    // The tool and the stub program come from environment variables and all paths pass through
    // UnixPath and ShellQuoted, as the command runs under RunLinux. `options` goes last so each
    // caller can follow its shared options with its own output switch.
    const std::string command = ShellQuoted(std::getenv("KOLVANE_COMPILE_TOOL")) + " " +
                                ShellQuoted(UnixPath(folder + "Ahead.txt")) + " --stub " +
                                ShellQuoted(UnixPath(std::getenv("KOLVANE_PROGRAM"))) +
                                " --drive Z=/ " + options;
    // RunLinux reports the exit status as text, so success is the string "0"; on failure the
    // command and its error output are printed together.
    const auto [status, errors] = RunLinux(folder, command);
    ASSERT_EQ(status, "0") << command << "\n" << errors;
}

// A project with pictures and a license, which the uninstaller keeps, and files, which it
// leaves out.
std::string MakeProject(const std::string& name) {
    // Names are appended to `folder` directly, so the folder FreshFolder returns ends with a
    // backslash.
    const std::string folder = FreshFolder(name);
    const std::string fixtures = std::string(KOLVANE_FIXTURES_DIR) + "\\pictures\\";
    WriteFileBytes(folder + "big.bmp", ReadFileBytes(fixtures + "big.bmp"));
    WriteFileBytes(folder + "small.jpg", ReadFileBytes(fixtures + "small.jpg"));
    WriteFileBytes(folder + "setup.ico", ReadFileBytes(fixtures + "setup.ico"));
    WriteFileBytes(folder + "License.txt", "Terms of use\r\n");
    // 16 characters plus 100,000 'a' make 100,016 bytes, which the script declares as "Size=100
    // KB" and which gives the compressed pass something to compress.
    WriteFileBytes(folder + "App.exe", "the application " + std::string(100'000, 'a'));
    WriteFileBytes(folder + "notes.txt", "notes");
    // CountFiles=2 must be followed by exactly two file paths. The picture, icon and license lines
    // name the files the uninstaller keeps.
    WriteFileBytes(folder + "Ahead.txt", Lines({"Project=Ahead",
                                                "Folder=" + folder,
                                                "Product=Ahead",
                                                "Version=2.1",
                                                "Manuf=M",
                                                "CountFiles=2",
                                                folder + "App.exe",
                                                folder + "notes.txt",
                                                "ShortCut=App.exe",
                                                "start=0",
                                                "desktop=0",
                                                "startup=0",
                                                "Icon=" + folder + "setup.ico",
                                                "ImageSetup=" + folder + "big.bmp",
                                                "ImageSmall=" + folder + "small.jpg",
                                                "License=" + folder + "License.txt",
                                                "Destination=C:\\Ahead\\",
                                                "Size=100 KB",
                                                "GUID=" + std::string(kGuid),
                                                "Format="}));
    return folder;
}

TEST(UninstallerOut, IsTheUninstallerThatPlainAndCompressedSetupsWriteForEitherScope) {
    if (!std::getenv("KOLVANE_COMPILE_TOOL"))
        GTEST_SKIP() << "KOLVANE_COMPILE_TOOL names no kolvane-compile";
    // Each pass builds a fresh project, so the compressed pass never sees the plain pass's
    // setup.exe or ahead.exe.
    for (const std::string options : {"", "--compress --level 3"}) {
        SCOPED_TRACE("options: " + options);
        const std::string folder = MakeProject("ahead");
        // Both compiles get the same options; only the output switch differs, so any difference in
        // the uninstaller comes from the two output paths alone.
        Compile(folder, options + " -o " + ShellQuoted(UnixPath(folder + "setup.exe")));
        Compile(folder,
                options + " --uninstaller-out " + ShellQuoted(UnixPath(folder + "ahead.exe")));
        const std::string ahead = ReadFileBytes(folder + "ahead.exe");
        // The ahead-written file carries 'U' at offset 2, the same mark WizardTest writes by hand
        // into a setup image to make it run as an uninstaller.
        EXPECT_EQ(ahead.substr(0, 3), "MZU");
        // An empty scope installs for all users; " /CURRENTUSER" installs for the current user
        // alone.
        for (const std::string scope : {"", " /CURRENTUSER"}) {
            SCOPED_TRACE("scope:" + scope);
            // The destination has no trailing backslash, so the uninstaller's path below adds its
            // own.
            const std::string dest = FreshFolder("ahead-dest") + "Ahead";
            ASSERT_EQ(RunUnseen(folder + "setup.exe", "/S" + scope + " /D=" + dest), 0u);
            // EXPECT_TRUE over == keeps a mismatch from printing both executables in full.
            EXPECT_TRUE(ReadFileBytes(dest + "\\Uninstall0.exe") == ahead);
            // Uninstalling in the same scope clears the product before the next pass installs it
            // again.
            EXPECT_EQ(RunUnseen(dest + "\\Uninstall0.exe", "/S" + scope), 0u);
        }
    }
}

}  // namespace
}  // namespace kolvane::e2e
