// Setups damaged after compiling: the setup tells, writes nothing and ends.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Driver.h"
#include "PackageReader.h"
#include "SetupMaker.h"
#include "WizardSession.h"
#include "support/RemoveTree_win.h"

namespace kolvane::e2e {
namespace {

// The exact text of the box that a damaged setup or uninstaller shows before it exits with code 0,
// as the tests below expect it.
constexpr char kDamaged[] = "This setup file is damaged or incomplete. Please download it again.";

// Copies four bytes at `at` into an integer in the host's byte order; nothing checks the bounds,
// so `at + 4` must not pass the end of `bytes`.
uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A byte of the image that the program never uses: the padding behind a section's
// contents. Which section has some depends on how large the build's code is.
size_t SectionPadding(const std::string& file) {
    // Follows the PE layout: the header's offset is stored at 0x3C, the section count lies 6 bytes
    // into the header and the optional header's size lies 20 bytes in, so the section table starts
    // 24 bytes in plus that size, with 40 bytes per entry.
    const size_t pe = U32(file, 0x3C);
    const size_t sections = static_cast<uint16_t>(U32(file, pe + 6));
    const size_t table = pe + 24 + static_cast<uint16_t>(U32(file, pe + 20));
    for (size_t i = 0; i < sections; ++i) {
        const size_t header = table + 40 * i;
        const uint32_t virtualSize = U32(file, header + 8), rawSize = U32(file, header + 16);
        // A section whose raw size exceeds its virtual size has padding from the raw-data offset
        // plus the virtual size onward, e.g. raw data at 0x400, virtual size 0x1234 and raw size
        // 0x1400 give 0x1634.
        if (virtualSize < rawSize) return U32(file, header + 20) + virtualSize;
    }
    // Reached when every section is at least as large in memory as on disk, so there is no padding
    // byte to flip.
    throw std::runtime_error("no padding behind any section");
}

// Flips one bit in a packaged file, in the script and in the image's padding, and expects each
// damaged copy to reach Install, refuse there with kDamaged and leave nothing in the destination;
// a cut-short copy must refuse at once.
TEST(DamagedSetup, AChangedByteIsRefusedBeforeAnythingIsWritten) {
    Project project;
    project.destination = "C:\\damaged\\dest";
    project.files = {{"data.bin", std::string(5000, 'd')}};
    const CompiledSetup setup = MakeSetup("damaged", project);
    // The untouched bytes: every case makes its own copy from them, so one case's flip never
    // carries into the next.
    const std::string intact = ReadFileBytes(setup.path);
    const std::string dest = OnSecondDrive(setup.folder) + "dest\\";

    struct Case {
        const char* where;
        size_t at;
    };
    // The middle of the 5000-byte run of 'd' (2500 bytes in), the character 9 past the start of
    // "Product=My Product", which falls inside the product name, and the first padding byte that
    // SectionPadding finds.
    const Case cases[] = {
        {"a packaged file", intact.find(std::string(5000, 'd')) + 2500},
        {"the script", intact.find("Product=My Product") + 9},
        {"the program's image", SectionPadding(intact)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::string damaged = intact;
        // XOR with 0x01 changes the byte whatever its value, e.g. 'y' (0x79) becomes 'x' (0x78),
        // so each copy differs from the intact file in exactly one bit.
        damaged[c.at] = static_cast<char>(damaged[c.at] ^ 0x01);
        WriteFileBytes(setup.path, damaged);
        Wizard wizard(OnSecondDrive(setup.path));
        while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
        // The damage shows only when Install is pressed; the pages before it were walked with Next
        // until the button read "Install".
        MessageBoxSeen box = wizard.PressForBox(WizardId::ButNext);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, kDamaged);
        Press(box);
        // A refusing setup still ends with code 0.
        EXPECT_EQ(wizard.process.WaitForExit(), 0u);
        // Neither the packaged file nor the uninstaller may exist: the refusal has to come before
        // anything is written.
        EXPECT_FALSE(FileExists(dest + "data.bin"));
        EXPECT_FALSE(FileExists(dest + "Uninstall0.exe"));
    }

    // Cut short, it has lost its script: it says so at once.
    WriteFileBytes(setup.path, intact.substr(0, intact.size() - 100));
    // A plain Process rather than a Wizard, since no wizard page is expected before the box.
    Process cut(OnSecondDrive(setup.path));
    MessageBoxSeen box = WaitForMessageBox(cut);
    EXPECT_EQ(box.text, kDamaged);
    Press(box);
    EXPECT_EQ(cut.WaitForExit(), 0u);
    EXPECT_FALSE(FileExists(dest + "data.bin"));
}

// Installs silently, flips a bit in the installed uninstaller's script and expects it, once
// confirmed, to report kDamaged, exit with code 0 and leave both files in place.
TEST(DamagedSetup, ADamagedUninstallerDeletesNothing) {
    Project project;
    project.destination = "C:\\damaged-uninstaller\\dest";
    project.files = {{"a.txt", "a"}};
    const CompiledSetup setup = MakeSetup("damaged-uninstaller", project);
    const std::string dest = OnSecondDrive(FreshFolder("damaged-uninstaller\\dest"));
    // The temporary Process is waited on, so the uninstaller exists before it is read.
    Process(OnSecondDrive(setup.path), "/S").WaitForExit();
    std::string uninstaller = ReadFileBytes(dest + "Uninstall0.exe");
    // The uninstaller carries the same script text, so the offset rule of the first test applies.
    const size_t script = uninstaller.find("Product=My Product") + 9;
    uninstaller[script] = static_cast<char>(uninstaller[script] ^ 0x01);
    WriteFileBytes(dest + "Uninstall0.exe", uninstaller);

    Wizard wizard(dest + "Uninstall0.exe");
    // The confirmation is answered first; the damage report is the second box.
    Press(wizard.PressForBox(WizardId::ButNext));  // the confirmation
    MessageBoxSeen box = WaitForMessageBox(wizard.process);
    EXPECT_EQ(box.text, kDamaged);
    Press(box);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    // Only these two names pass, so a deleted file or an extra one fails the check.
    EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"Uninstall0.exe", "a.txt"}));
    // The install leaves an uninstall entry under kTestGuid, which is removed so that it does not
    // outlast the test.
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid);
}

// What a user sees of a damaged setup whose checksum is 0, so that the check lets it
// through.
enum class Outcome {
    StartError,  // an error at start; "Install" then refuses and ends the setup
    Installs,    // installs to the final page, after an optional warning
    RunUndone,   // "Install" undoes what it did, says why and goes back to the ready page
    // A box at start, then the process exits with code 1 and no wizard window is expected.
    UnknownRole,
};

// One row of the table below: how to damage the intact setup and what the user must then see.
struct DamageCase {
    const char* what;
    // Takes the intact bytes and returns a damaged copy; the loop zeroes the checksum afterwards.
    std::function<std::string(const std::string& setup)> damage;
    Outcome outcome;
    // Empty for Installs means that no box is expected before the final page.
    std::string message;  // the box's text, in part
};

// The checksum field lies 64 bytes into the optional header, which begins 24 bytes past the offset
// stored at 0x3C; StoreChecksum in the driver writes the same field.
std::string ZeroChecksum(std::string file) {
    const size_t field = U32(file, 0x3C) + 24 + 64;
    file.replace(field, 4, std::string(4, '\0'));
    return file;
}

// Turns an edit of the section list into a damage function: ReadPackage splits the setup, `edit`
// changes the sections and WithPackage builds the bytes again; `edit` is captured by copy, so the
// result outlives the argument.
std::function<std::string(const std::string&)> EditPackage(
    std::function<void(std::vector<PackagedSection>&)> edit) {
    return [edit](const std::string& setup) {
        std::vector<PackagedSection> package = ReadPackage(setup);
        edit(package);
        return WithPackage(setup, package);
    };
}

// Replaces the payload of every YOURFILENAME0 section; with no such section the setup comes back
// rebuilt but unchanged.
std::function<std::string(const std::string&)> RenameFile(const std::string& name) {
    return EditPackage([name](std::vector<PackagedSection>& package) {
        for (PackagedSection& section : package)
            if (section.name == "YOURFILENAME0") section.payload = name;
    });
}

// `from` must occur in the SCRIPTFILE0 payload, or find yields npos and replace throws
// std::out_of_range; only its first occurrence is replaced.
std::function<std::string(const std::string&)> EditScript(const std::string& from, const std::string& to) {
    return EditPackage([from, to](std::vector<PackagedSection>& package) {
        for (PackagedSection& section : package)
            if (section.name == "SCRIPTFILE0") section.payload.replace(section.payload.find(from), from.size(), to);
    });
}

// Drops every section with the given name and leaves the others in order.
std::function<std::string(const std::string&)> Without(const std::string& name) {
    return EditPackage([name](std::vector<PackagedSection>& package) {
        std::erase_if(package, [&](const PackagedSection& section) { return section.name == name; });
    });
}

// Keeps the bytes before the first `marker` at or after PackageStart, plus `past` more: 0 cuts
// just before the marker, 40 keeps its first 40 bytes.
std::function<std::string(const std::string&)> CutAt(const std::string& marker, size_t past) {
    return [marker, past](const std::string& setup) {
        return setup.substr(0, setup.find(marker, PackageStart(setup)) + past);
    };
}

// Runs each row with the checksum zeroed and checks the outcome the row names; after every row the
// folder beside the setup holds the same files as before, and no evil.txt appears there or in the
// destination.
TEST(DamagedSetup, EachDamageHasItsVisibleOutcomeAndWritesNothingOutside) {
    Project project;
    project.destination = "C:\\damage-table\\dest";
    project.files = {{"data.bin", std::string(3000, 'd')}, {"b.txt", "b"}};
    const CompiledSetup setup = MakeSetup("damage-table", project);
    const std::string intact = ReadFileBytes(setup.path);
    const std::string folder = OnSecondDrive(setup.folder);
    const std::string dest = folder + "dest\\";
    const std::string noScript = "This setup carries no project script.";
    const std::string notPlain = "its name is not a plain file name.";
    // The start marker in front of a packaged section; the end marker below is built the same way
    // with "EO" in front.
    const std::string start = std::string("SO") + "!#";
    const DamageCase cases[] = {
        {"truncated inside a file section", CutAt(start + "YOURFILE0", 1000), Outcome::StartError, noScript},
        {"truncated inside the script", CutAt(start + "SCRIPTFILE0", 40), Outcome::StartError, noScript},
        {"truncated before the script", CutAt(start + "SCRIPTFILE0", 0), Outcome::StartError, noScript},
        {"a start marker with no end marker",
         [](const std::string& original) {
             std::string damaged = original;
             const std::string end = std::string("EO") + "!#YOURFILE0";
             // Overwritten with as many 'x' as the marker has bytes, so no later offset moves and
             // only the end marker is gone.
             return damaged.replace(damaged.find(end), end.size(), std::string(end.size(), 'x'));
         },
         Outcome::RunUndone, "data.bin\". The setup holds it damaged."},
        {"a count that is no number", EditScript("CountFiles=2", "CountFiles=x"), Outcome::StartError,
         "'x' is not a valid integer value."},
        {"a count far larger than the files", EditScript("CountFiles=2", "CountFiles=99999999"), Outcome::Installs,
         ""},
        {"an empty script", EditPackage([](std::vector<PackagedSection>& package) {
             for (PackagedSection& section : package)
                 if (section.name == "SCRIPTFILE0") section.payload.clear();
         }),
         Outcome::StartError, noScript},
        {"no script", Without("SCRIPTFILE0"), Outcome::StartError, noScript},
        {"a file without its name", Without("YOURFILENAME0"), Outcome::Installs, ""},
        {"a name climbing out", RenameFile("..\\evil.txt"), Outcome::Installs, notPlain},
        {"a name with a drive", RenameFile("C:\\evil.txt"), Outcome::Installs, notPlain},
        {"a name with a slash", RenameFile("a/evil.txt"), Outcome::Installs, notPlain},
        {"a device name", RenameFile("CON"), Outcome::Installs, notPlain},
        {"another role marker",
         [](const std::string& original) {
             std::string damaged = original;
             // Byte 2 is the role byte that CopyProgram also sets; with 'Q' the row expects the
             // "role marker is unknown" box and exit code 1.
             damaged[2] = 'Q';
             return damaged;
         },
         Outcome::UnknownRole, "role marker is unknown"},
    };
    // Taken once before any row runs, so every row is compared with the same list.
    const std::vector<std::string> filesBeside = FilesIn(folder);
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each row, so a destination left by an earlier row can neither satisfy nor
        // spoil this row's checks.
        testing_support::RemoveTree(dest.substr(0, dest.size() - 1));
        // Zeroed after the damage, so the checksum check lets the copy through and the setup's
        // later checks meet the damage itself.
        WriteFileBytes(setup.path, ZeroChecksum(c.damage(intact)));
        Process process(OnSecondDrive(setup.path));
        // Both outcomes show a box as soon as the setup starts, and its text must contain the
        // row's message.
        if (c.outcome == Outcome::UnknownRole || c.outcome == Outcome::StartError) {
            MessageBoxSeen box = WaitForMessageBox(process);
            EXPECT_NE(box.text.find(c.message), std::string::npos) << box.text;
            Press(box);
        }
        if (c.outcome == Outcome::UnknownRole) {
            // An unknown role never opens the wizard, so the rest of the row is skipped.
            EXPECT_EQ(process.WaitForExit(), 1u);
            continue;
        }
        HWND window = process.WaitForWindow("TFormInstall");
        // ClickAndWait returns once the page has handled the click; at most five presses are made
        // on the way to the ready page.
        for (int i = 0; i < 5 && Text(Control(window, WizardId::ButNext)) != "Install"; ++i)
            ClickAndWait(Control(window, WizardId::ButNext));
        // Posted, not sent: Install shows a modal box, and a sent click would not return until the
        // box closed or the 5-second limit ran out.
        Click(Control(window, WizardId::ButNext));
        if (c.outcome == Outcome::StartError) {
            MessageBoxSeen box = WaitForMessageBox(process);
            EXPECT_EQ(box.text, kDamaged);
            Press(box);
            EXPECT_EQ(process.WaitForExit(), 0u);
        } else if (c.outcome == Outcome::RunUndone) {
            // Offered no retry: the file cannot come out whole however often it is tried.
            MessageBoxSeen box = WaitForMessageBox(process);
            EXPECT_TRUE(box.text.starts_with("Setup could not install My Product, and has undone")) << box.text;
            EXPECT_NE(box.text.find(c.message), std::string::npos) << box.text;
            Press(box);
            // Lets the window finish its return to the ready page before its visibility is read.
            Sync(window);
            EXPECT_TRUE(IsVisible(Control(window, WizardId::Panel4)));
            // The folder the run made is gone again.
            EXPECT_EQ(GetFileAttributesA(dest.c_str()), INVALID_FILE_ATTRIBUTES);
        } else {
            if (!c.message.empty()) {
                MessageBoxSeen box = WaitForMessageBox(process);
                EXPECT_NE(box.text.find(c.message), std::string::npos) << box.text;
                Press(box);
            }
            // Polls up to 200 times 50 ms, 10 seconds, for the final page; the assertion after it
            // lists every window if the page never shows.
            for (int i = 0; i < 200 && !IsVisible(Control(window, WizardId::Panel6)); ++i) Sleep(50);
            EXPECT_TRUE(IsVisible(Control(window, WizardId::Panel6))) << process.DescribeWindows();
            EXPECT_TRUE(FileExists(dest + "Uninstall0.exe"));
        }
        // The folder beside the setup must hold exactly the files it held before, so no packaged
        // file may land there.
        EXPECT_EQ(FilesIn(folder), filesBeside);
        EXPECT_FALSE(FileExists(folder + "evil.txt"));
        EXPECT_FALSE(FileExists(dest + "evil.txt"));
    }
    // The rows that install leave an uninstall entry under kTestGuid, removed once after all rows.
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid);
}

}  // namespace
}  // namespace kolvane::e2e
