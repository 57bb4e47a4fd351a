// Setups damaged after compiling: the setup tells, writes nothing and ends.
#include <gtest/gtest.h>

#include <cstring>

#include "Driver.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

constexpr char kDamaged[] = "This setup file is damaged or incomplete. Please download it again.";

uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A byte of the code section that the program never runs: the padding behind its code.
size_t CodePadding(const std::string& file) {
    const size_t pe = U32(file, 0x3C);
    const size_t sections = static_cast<uint16_t>(U32(file, pe + 6));
    const size_t table = pe + 24 + static_cast<uint16_t>(U32(file, pe + 20));
    for (size_t i = 0; i < sections; ++i) {
        const size_t header = table + 40 * i;
        if (file.compare(header, 5, ".text") != 0) continue;
        const uint32_t virtualSize = U32(file, header + 8), rawSize = U32(file, header + 16);
        if (virtualSize < rawSize) return U32(file, header + 20) + virtualSize;
    }
    throw std::runtime_error("no padding in the code section");
}

TEST(DamagedSetup, AChangedByteIsRefusedBeforeAnythingIsWritten) {
    Project project;
    project.destination = "C:\\damaged\\dest";
    project.files = {{"data.bin", std::string(5000, 'd')}};
    const CompiledSetup setup = MakeSetup("damaged", project);
    const std::string intact = ReadFileBytes(setup.path);
    const std::string dest = OnSecondDrive(setup.folder) + "dest\\";

    struct Case {
        const char* where;
        size_t at;
    };
    const Case cases[] = {
        {"a packaged file", intact.find(std::string(5000, 'd')) + 2500},
        {"the script", intact.find("Product=My Product") + 9},
        {"the program's code", CodePadding(intact)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::string damaged = intact;
        damaged[c.at] = static_cast<char>(damaged[c.at] ^ 0x01);
        WriteFileBytes(setup.path, damaged);
        Wizard wizard(OnSecondDrive(setup.path));
        while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
        MessageBoxSeen box = wizard.PressForBox(WizardId::ButNext);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, kDamaged);
        Press(box);
        EXPECT_EQ(wizard.process.WaitForExit(), 0u);
        EXPECT_FALSE(FileExists(dest + "data.bin"));
        EXPECT_FALSE(FileExists(dest + "Uninstall0.exe"));
    }

    // Cut short, it has lost its script: it says so at once.
    WriteFileBytes(setup.path, intact.substr(0, intact.size() - 100));
    Process cut(OnSecondDrive(setup.path));
    MessageBoxSeen box = WaitForMessageBox(cut);
    EXPECT_EQ(box.text, kDamaged);
    Press(box);
    EXPECT_EQ(cut.WaitForExit(), 0u);
    EXPECT_FALSE(FileExists(dest + "data.bin"));
}

TEST(DamagedSetup, ADamagedUninstallerDeletesNothing) {
    Project project;
    project.destination = "C:\\damaged-uninstaller\\dest";
    project.files = {{"a.txt", "a"}};
    const CompiledSetup setup = MakeSetup("damaged-uninstaller", project);
    const std::string dest = OnSecondDrive(FreshFolder("damaged-uninstaller\\dest"));
    Process(OnSecondDrive(setup.path), "/S").WaitForExit();
    std::string uninstaller = ReadFileBytes(dest + "Uninstall0.exe");
    const size_t script = uninstaller.find("Product=My Product") + 9;
    uninstaller[script] = static_cast<char>(uninstaller[script] ^ 0x01);
    WriteFileBytes(dest + "Uninstall0.exe", uninstaller);

    Wizard wizard(dest + "Uninstall0.exe");
    Press(wizard.PressForBox(WizardId::ButNext));  // the confirmation
    MessageBoxSeen box = WaitForMessageBox(wizard.process);
    EXPECT_EQ(box.text, kDamaged);
    Press(box);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"Uninstall0.exe", "a.txt"}));
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid);
}

}  // namespace
}  // namespace kolvane::e2e
