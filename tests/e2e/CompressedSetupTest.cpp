// Setups whose files travel compressed, written by the command-line compiler of the host
// build: they install the same files as any setup, and refuse damage before writing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>

#include "BuilderSession.h"
#include "Driver.h"
#include "MachineState.h"
#include "PackageReader.h"

namespace kolvane::e2e {
namespace {

// Random bytes: a few go into the packed stream with the rest, many travel plain.
std::string Noise(size_t size) {
    std::mt19937 random(7);
    std::string noise(size, '\0');
    for (char& byte : noise) byte = static_cast<char>(random());
    return noise;
}

std::vector<std::pair<std::string, std::string>> Files() {
    return {{"noise.bin", Noise(300'000)},
            {"zeros.bin", std::string(2'000'000, '\0')},
            {"empty.txt", ""},
            {"one.txt", "1"},
            {"App.exe", "contents of App.exe, " + std::string(4000, 'a')},
            {"archive.zip", Noise(1'500'000)}};
}

// The compressed setup of a project of Files(), compiled in the fresh folder `name`.
std::string CompressedSetup(const std::string& name) {
    const char* tool = std::getenv("KOLVANE_COMPILE_TOOL");
    if (!tool || !*tool) return {};
    const std::string folder = FreshFolder(name);
    std::vector<std::string> lines = {"Project=Packed", "Folder=" + folder, "Product=Packed",
                                      "Version=1", "Manuf=M",
                                      "CountFiles=" + std::to_string(Files().size())};
    for (const auto& [file, contents] : Files()) {
        WriteFileBytes(folder + file, contents);
        lines.push_back(folder + file);
    }
    for (const char* line : {"ShortCut=App.exe", "start=0", "desktop=0", "startup=0", "Icon=",
                             "ImageSetup=", "ImageSmall=", "License=", "Destination=C:\\Packed\\",
                             "Size=2.2 MB", "GUID={00000000-0000-0000-0000-0000000000EF}", "Format="})
        lines.push_back(line);
    WriteFileBytes(folder + "Packed.txt", Lines(lines));
    const std::string setup = folder + "setup.exe";
    const auto [status, errors] =
        RunLinux(folder, ShellQuoted(tool) + " " + ShellQuoted(UnixPath(folder + "Packed.txt")) +
                             " --stub " + ShellQuoted(UnixPath(std::getenv("KOLVANE_PROGRAM"))) +
                             " --drive Z=/ --compress --level 5 -o " + ShellQuoted(UnixPath(setup)));
    EXPECT_EQ(status, "0") << errors;
    return setup;
}

std::optional<DWORD> RunSilently(const std::string& setup, const std::string& dest,
                                 const std::string& log) {
    Process process(setup, "/S /LOG=\"" + log + "\" /D=" + dest.substr(0, dest.size() - 1));
    return process.WaitForExit();
}

TEST(CompressedSetup, InstallsTheSameFilesAndItsUninstallerCarriesNone) {
    const std::string setup = CompressedSetup("packed");
    if (setup.empty()) GTEST_SKIP() << "KOLVANE_COMPILE_TOOL names no kolvane-compile";
    std::vector<std::string> packedNames;
    for (const PackagedSection& section : ReadPackage(ReadFileBytes(setup)))
        packedNames.push_back(section.name);
    EXPECT_EQ(packedNames,
              (std::vector<std::string>{"YOURFILENAME0", "YOURFILENAME1", "YOURFILENAME2",
                                        "YOURFILENAME3", "YOURFILENAME4", "YOURFILENAME5",
                                        "PACKEDFILES", "YOURFILE5", "PACKEDSIZES",
                                        "SCRIPTFILENAME0", "SCRIPTFILE0"}));
    // The noise stays as it is, the zeros are gone.
    const size_t program = ReadFileBytes(std::getenv("KOLVANE_PROGRAM")).size();
    EXPECT_LT(ReadFileBytes(setup).size(), program + 1'900'000u);

    const std::string dest = FreshFolder("packed-dest") + "Packed\\";
    const std::string log = FreshFolder("packed-logs") + "setup.log";
    ASSERT_EQ(RunSilently(setup, dest, log), DWORD{0}) << ReadFileBytes(log);
    for (const auto& [file, contents] : Files()) {
        ASSERT_TRUE(FileExists(dest + file)) << file;
        EXPECT_TRUE(ReadFileBytes(dest + file) == contents) << file;
    }
    const std::string uninstaller = ReadFileBytes(dest + "Uninstall0.exe");
    EXPECT_EQ(uninstaller.substr(0, 3), "MZU");
    std::vector<std::string> names;
    for (const PackagedSection& section : ReadPackage(uninstaller)) names.push_back(section.name);
    EXPECT_EQ(names, (std::vector<std::string>{"SCRIPTFILENAME0", "SCRIPTFILE0"}));
    EXPECT_EQ(Process(dest + "Uninstall0.exe", "/S").WaitForExit(), DWORD{0});
}

TEST(CompressedSetup, DamagedPackedFilesLeaveTheDestinationAsItWas) {
    const std::string setup = CompressedSetup("packed-damaged");
    if (setup.empty()) GTEST_SKIP() << "KOLVANE_COMPILE_TOOL names no kolvane-compile";
    const std::string intact = ReadFileBytes(setup);
    // A byte of the first file, which travels as it is: only the stream's checksum at its end
    // tells, once every file has been unpacked.
    const size_t start = intact.find("SO!#PACKEDFILES"), end = intact.find("EO!#PACKEDFILES");
    ASSERT_LT(start + 1000, end);
    std::string flipped = intact;
    flipped[start + 1000] = static_cast<char>(flipped[start + 1000] ^ 0x01);
    // The file that travels plain, under another name: the stream's sizes still leave it out.
    std::string missing = intact;
    for (const char* marker : {"SO!#YOURFILE5", "EO!#YOURFILE5"}) {
        const size_t at = missing.find(marker);
        ASSERT_NE(at, std::string::npos);
        missing[at + 12] = 'X';
    }
    const std::string kDamaged =
        "This setup file is damaged or incomplete. Please download it again.";
    const std::string kUndone = "Error: Setup could not install Packed, and has undone everything";
    const struct {
        const char* what;
        const std::string& damaged;
        bool checksumMatches;  // or else it is 0: unchecked
        std::string log;       // what it starts with
    } cases[] = {
        // Damage made to pass the checksum is found while writing: the run is undone.
        {"checksum matching", flipped, true, kUndone},
        // Without a checksum, the stream is checked before anything is written.
        {"checksum 0", flipped, false, "Error: " + kDamaged + "\r\n"},
        {"a plain file missing", missing, true, kUndone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(setup, c.damaged);
        if (c.checksumMatches) {
            StoreChecksum(setup);
            ASSERT_TRUE(ChecksumMatches(setup));
        } else {
            std::string bytes = ReadFileBytes(setup);
            const size_t header =
                static_cast<uint8_t>(bytes[0x3C]) | static_cast<uint8_t>(bytes[0x3D]) << 8;
            bytes.replace(header + 24 + 64, 4, std::string(4, '\0'));
            WriteFileBytes(setup, bytes);
        }
        // A destination that holds an earlier copy of one file and a file of its own.
        const std::string dest = FreshFolder(std::string("packed-damaged-dest-") + c.what);
        WriteFileBytes(dest + "one.txt", "an earlier one");
        WriteFileBytes(dest + "mine.txt", "the user's");
        const MachineState before = ReadMachineState(dest);
        const std::string log = FreshFolder("packed-damaged-logs") + "setup.log";
        EXPECT_EQ(RunSilently(setup, dest, log), DWORD{4});
        const std::string logged = ReadFileBytes(log);
        EXPECT_TRUE(logged.starts_with(c.log)) << logged;
        EXPECT_NE(logged.find(kDamaged), std::string::npos) << logged;
        EXPECT_EQ(Differences(before, ReadMachineState(dest)), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kolvane::e2e
