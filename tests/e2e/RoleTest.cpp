// Byte 2 of the program's file decides which window a copy shows.
#include <gtest/gtest.h>

#include "Driver.h"
#include "SetupMaker.h"
#include "installer/mainIds.h"

namespace kolvane::e2e {
namespace {

constexpr char kBuilderCaption[] = "Kolvane Installer version Beta 2.0";

TEST(Role, BuilderShowsTheBuilderWindowAndNoOther) {
    Process program(CopyProgram(FreshFolder("role-builder")));
    HWND builder = program.WaitForWindow("TFormCreating", kBuilderCaption);
    Screenshot(builder, "builder-start");
    EXPECT_EQ(program.VisibleWindows(), std::vector<HWND>{builder}) << program.DescribeWindows();
    HWND wizard = FindWindowA("TFormInstall", nullptr);
    ASSERT_NE(wizard, nullptr);
    EXPECT_FALSE(IsVisible(wizard));

    PostMessageA(builder, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

TEST(Role, InstallerAndUninstallerShowOnlyTheWizardAndEndWhenItCloses) {
    struct Case {
        char role;
        bool uninstallPage;
        const char* nextCaption;
    };
    const CompiledSetup setup = MakeSetup("role-setup", Project{});
    for (const Case& c : {Case{'A', false, "Next >"}, Case{'U', true, "Ok"}}) {
        SCOPED_TRACE(c.role);
        std::string image = ReadFileBytes(setup.path);
        image[2] = c.role;
        const std::string programFile = FreshFolder(std::string("role-") + c.role) + "program.exe";
        WriteFileBytes(programFile, image);
        Process program(programFile);
        HWND wizard = program.WaitForWindow("TFormInstall");
        Screenshot(wizard, std::string("wizard-start-") + c.role);
        EXPECT_EQ(program.VisibleWindows(), std::vector<HWND>{wizard}) << program.DescribeWindows();
        EXPECT_EQ(IsVisible(Control(wizard, WizardId::PanelUninstall)), c.uninstallPage);
        EXPECT_EQ(IsVisible(Control(wizard, WizardId::ButBack)), !c.uninstallPage);
        EXPECT_EQ(Text(Control(wizard, WizardId::ButNext)), c.nextCaption);

        // The hidden builder window is the main window and is never closed.
        PostMessageA(wizard, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
}

TEST(Role, ASetupWithoutItsPackageSaysSoAndKeepsItsWindow) {
    const std::string setup = CopyProgram(FreshFolder("role-no-package"), 'A');
    StoreChecksum(setup);
    Process program(setup);
    MessageBoxSeen box = WaitForMessageBox(program);
    EXPECT_EQ(box.caption, "Error");
    EXPECT_NE(box.text.find("This setup carries no project script."), std::string::npos) << box.text;
    Press(box);
    HWND wizard = program.WaitForWindow("TFormInstall");
    PostMessageA(wizard, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

TEST(Role, ADamagedSetupWithoutItsScriptSaysSoAndEnds) {
    // The marker changed after compiling: the checksum no longer matches.
    Process program(CopyProgram(FreshFolder("role-damaged"), 'A'));
    MessageBoxSeen box = WaitForMessageBox(program);
    EXPECT_EQ(box.text, "This setup file is damaged or incomplete. Please download it again.");
    Press(box);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

TEST(Role, AnUnknownMarkerIsReportedAndTheProgramEnds) {
    Process program(CopyProgram(FreshFolder("role-unknown"), 'Q'));
    MessageBoxSeen box = WaitForMessageBox(program);
    EXPECT_NE(box.text.find("role marker is unknown"), std::string::npos) << box.text;
    EXPECT_EQ(program.VisibleWindows(), std::vector<HWND>{box.window});
    Press(box);
    EXPECT_EQ(program.WaitForExit(), 1u);
}

}  // namespace
}  // namespace kolvane::e2e
