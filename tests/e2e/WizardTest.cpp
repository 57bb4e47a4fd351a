// The setup's wizard and the uninstaller's page: texts, pictures, the destination and
// every move between pages, on setups made by the builder.
#include <gtest/gtest.h>

#include <regex>

#include "BuilderSession.h"
#include "Driver.h"
#include "MachineState.h"
#include "PackageReader.h"
#include "SetupMaker.h"
#include "WizardSession.h"
#include "builder/CreateIds.h"

namespace kolvane::e2e {
namespace {

// Written as RichText returns it, with each line break as "\n".
constexpr char kWelcome[] =
    "\n\n   Welcome to My Product\n   Setup Wizard\n\n"
    "This will install My Product version 1.05 on your computer.\n\n"
    "It is recommended that you close all other applications before\ncontinuing.\n\n"
    "Click Next to continue, or Cancel to exit Setup.";

TEST(Wizard, WalksEveryPageOfASetupWithTheBuildersDefaults) {
    const CompiledSetup setup = MakeSetup("wizard-defaults", Project{});
    Wizard wizard(setup.path);
    EXPECT_EQ(Text(wizard.window), "Setup - My Product 1.05");
    EXPECT_EQ(wizard.RichText(WizardId::RichEdit1), kWelcome);
    EXPECT_EQ(wizard.RichText(WizardId::RichEditDestination),
              "\nSelect Destination Location\nWhere should My Product be installed?");
    const std::string folderText = wizard.RichText(WizardId::RichEditFolder);
    EXPECT_TRUE(folderText.starts_with("\n\nSetup will install My Product into the following folder.\n\n\n"
                                       "To continue, click Next. If you would like to select a different "
                                       "folder, click Browser.\n\n\n\n\n\n\n\n\n\n\n\n\n"
                                       "Free disk space required: "))
        << folderText;
    // The size ends the text with two decimals and a unit, as in ": 0.12 KB".
    EXPECT_TRUE(std::regex_search(folderText, std::regex(": [0-9]+\\.[0-9][0-9] (KB|MB)$"))) << folderText;
    // The builder's load ends the destination with a backslash.
    EXPECT_EQ(wizard.Field(WizardId::EditFolder), "Z:\\Program Files\\My Product\\");
    // The builder's defaults leave the Start Menu and Desktop values empty.
    EXPECT_EQ(wizard.RichText(WizardId::RichEditReady),
              "Destination Location = Z:\\Program Files\\My Product\\\n\nStart Menu Folder = \n"
              "Desktop ShortCut = \n");
    EXPECT_EQ(wizard.RichText(WizardId::RichEditInstall1), "\n\n\nExtracting files...\n");

    // One move and what the wizard must show after it.
    struct Step {
        WizardId button;  // pressed before the page is checked; ButNext at the start
        WizardId page;
        const char* nextCaption;
        const char* screenshot;
    };
    // With no license, Next on the destination page (Panel2) goes straight to the ready page
    // (Panel4), where Next reads "Install", and Back from Panel4 returns to Panel2. The first step
    // presses nothing, because PanelWizard is skipped below.
    const Step steps[] = {
        {WizardId::PanelWizard, WizardId::Panel1, "Next >", "wizard-welcome"},
        {WizardId::ButBack, WizardId::Panel1, "Next >", nullptr},
        {WizardId::ButNext, WizardId::Panel2, "Next >", "wizard-destination"},
        // No license in the package: no license page.
        {WizardId::ButNext, WizardId::Panel4, "Install", "wizard-ready"},
        {WizardId::ButBack, WizardId::Panel2, "Next >", nullptr},
        {WizardId::ButBack, WizardId::Panel1, "Next >", nullptr},
        {WizardId::ButNext, WizardId::Panel2, "Next >", nullptr},
        {WizardId::ButNext, WizardId::Panel4, "Install", nullptr},
    };
    for (const Step& step : steps) {
        // PanelWizard is never pressed; it marks the starting page, checked as shown.
        if (step.button != WizardId::PanelWizard) wizard.Press(step.button);
        EXPECT_EQ(wizard.Page(), step.page) << static_cast<int>(step.page);
        EXPECT_EQ(wizard.Field(WizardId::ButNext), step.nextCaption);
        // Back stays visible on every page, the welcome page included.
        EXPECT_TRUE(IsVisible(wizard[WizardId::ButBack]));
        if (step.screenshot) Screenshot(wizard.window, step.screenshot);
    }

    // Cancel asks the exit question; No must leave the wizard on the ready page.
    MessageBoxSeen question = wizard.PressForBox(WizardId::ButCancel);
    EXPECT_EQ(question.caption, "Information");
    EXPECT_EQ(question.text, kExitQuestion);
    Press(question, IDNO);
    // Sync lets the wizard finish handling the box before its page is read.
    Sync(wizard.window);
    EXPECT_EQ(wizard.Page(), WizardId::Panel4);

    // The close box ends the setup at once, with nothing installed.
    PostMessageA(wizard.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    // The window is closed before Install, so no uninstaller may exist in the default destination.
    EXPECT_FALSE(FileExists("Z:\\Program Files\\My Product\\Uninstall0.exe"));
}

TEST(Wizard, ShowsTheLicensePageOnlyWithALicenseAndDecliningAsksToLeave) {
    Project project;
    project.license = "Terms of use.\r\nSecond line.";
    Wizard wizard(MakeSetup("wizard-license", project).path);
    // Welcome, then destination: the second Next reaches the license page, which sits between the
    // destination and ready pages.
    wizard.Press(WizardId::ButNext);
    wizard.Press(WizardId::ButNext);
    ASSERT_EQ(wizard.Page(), WizardId::Panel3);
    EXPECT_EQ(wizard.Field(WizardId::ButNext), "Next >");
    // The field ends with a line break that the project's license lacks.
    EXPECT_EQ(wizard.RichText(WizardId::RichEditLicense0), "Terms of use.\nSecond line.\n");
    EXPECT_EQ(wizard.RichText(WizardId::RichEditMenu1),
              "\nLicense Agreement\nPlease read the following License Agreement. before continuing installation.");
    // Declining is selected at first, so the Next below asks the exit question instead of moving
    // on.
    EXPECT_FALSE(IsChecked(wizard[WizardId::RadioButton1]));
    EXPECT_TRUE(IsChecked(wizard[WizardId::RadioButton2]));
    Screenshot(wizard.window, "wizard-license");

    // Not accepting asks the exit question; No stays.
    MessageBoxSeen question = wizard.PressForBox(WizardId::ButNext);
    EXPECT_EQ(question.text, kExitQuestion);
    Press(question, IDNO);
    Sync(wizard.window);
    EXPECT_EQ(wizard.Page(), WizardId::Panel3);

    // BM_CLICK selects accepting, after which Next goes on to the ready page.
    SendMessageA(wizard[WizardId::RadioButton1], BM_CLICK, 0, 0);
    wizard.Press(WizardId::ButNext);
    EXPECT_EQ(wizard.Page(), WizardId::Panel4);
    EXPECT_EQ(wizard.Field(WizardId::ButNext), "Install");
    // With a license present, Back from the ready page returns to the license page, not to the
    // destination.
    wizard.Press(WizardId::ButBack);
    EXPECT_EQ(wizard.Page(), WizardId::Panel3);
    EXPECT_EQ(wizard.Field(WizardId::ButNext), "Next >");

    // Yes to the exit question ends the setup with status 0.
    Press(wizard.PressForBox(WizardId::ButCancel), IDYES);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
}

TEST(Wizard, ProposesTheDestinationOnTheDriveItRunsFrom) {
    Project project;
    project.destination = "C:\\wizard-drive\\target";
    const CompiledSetup setup = MakeSetup("wizard-drive", project);
    Wizard wizard(OnSecondDrive(setup.path));
    // The script names C:, but the setup runs from E:, so the drive letter becomes E: and a
    // backslash is added.
    EXPECT_EQ(wizard.Field(WizardId::EditFolder), "E:\\wizard-drive\\target\\");
}

TEST(Wizard, BrowsingAddsTheProjectToTheChosenFolderAndReplacesTheSummary) {
    // The script names drive C:; the setup runs from the work folder's drive.
    const std::string target = FreshFolder("wizard-browse\\target");
    Project project;
    // Drops the work drive's letter and colon and the trailing backslash, then puts C: in front:
    // "Z:\w\target\" becomes "C:\w\target".
    project.destination = "C:" + target.substr(2, target.size() - 3);
    const CompiledSetup setup = MakeSetup("wizard-browse", project);
    // The folder is made fresh again after the build, so it exists when the wizard starts.
    FreshFolder("wizard-browse\\target");
    Wizard wizard(setup.path);
    // The field shows the work drive, not C:, with a trailing backslash.
    EXPECT_EQ(wizard.Field(WizardId::EditFolder), target);
    wizard.Press(WizardId::ButNext);

    // The browser starts at the folder shown, and the project's name is added to the
    // folder chosen each time.
    std::string folder = "wizard-browse\\target";
    // The first browse starts at "target". Each OK adds "\My Project" to the chosen folder, so the
    // second browse starts at "My Project" and ends at "target\My Project\My Project".
    for (const char* selected : {"target", "My Project"}) {
        Click(wizard[WizardId::ButBrowser]);
        HWND browser = WaitForFolderBrowser(wizard.process);
        EXPECT_EQ(SelectedFolderName(browser), selected);
        Screenshot(browser, "wizard-folder-browser");
        PressButton(browser, IDOK);
        WaitUntilGone(browser);
        Sync(wizard.window);
        folder += "\\My Project";
        // FreshFolder creates the expected folder and returns its path with the trailing backslash
        // the field shows.
        const std::string shown = FreshFolder(folder);
        EXPECT_EQ(wizard.Field(WizardId::EditFolder), shown);
        EXPECT_EQ(wizard.RichText(WizardId::RichEditReady),
                  "Destination Location = " + shown + "\n\nStart Menu Folder = \nDesktop ShortCut = \n");
    }
}

// Pictures of every kind the setup shows, through the builder; a name in capitals is
// not shown.
TEST(Wizard, ShowsPicturesByTheirExtension) {
    // Each picture is a pair of file name and bytes; the name's extension decides how the setup
    // reads it.
    struct Case {
        std::pair<std::string, std::string> big;
        std::pair<std::string, std::string> small;
        bool bigShown;
        bool smallShown;
    };
    // The bytes are swapped between kinds on purpose (a JPEG named big.jpg as the big picture).
    // "small.JPG" differs from a shown case only by its capitals.
    const Case cases[] = {
        {{"big.jpg", Fixture("pictures/small.jpg")}, {"small.bmp", Fixture("pictures/big.bmp")}, true, true},
        {{"big.ico", Fixture("pictures/setup.ico")}, {"small.wmf", MetafilePicture(false)}, true, true},
        {{"big.emf", MetafilePicture(true)}, {"small.JPG", Fixture("pictures/small.jpg")}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.big.first + " " + c.small.first);
        Project project;
        project.bigImage = c.big;
        project.smallImage = c.small;
        Wizard wizard(MakeSetup("wizard-pictures", project).path);
        // Over a fifth of the image control covered counts as a shown picture.
        EXPECT_EQ(PictureCoverage(wizard[WizardId::ImageInstall]) > 0.2, c.bigShown);
        Screenshot(wizard.window, "wizard-pictures-" + c.big.first);
        // The small picture is checked on the next page.
        wizard.Press(WizardId::ButNext);
        EXPECT_EQ(PictureCoverage(wizard[WizardId::ImageSetup]) > 0.2, c.smallShown);
        Screenshot(wizard.window, "wizard-pictures-" + c.small.first);
    }
}

// A picture section that no decoder takes, in a setup whose checksum matches: the author's
// file was no picture, the download is whole. The setup and its uninstaller show their
// pages without it, and do their work.
TEST(Wizard, APictureTheDecoderRejectsIsLeftOutAndTheRunGoesOn) {
    Project project;
    project.files = {{"a.txt", "a"}};
    project.startMenu = project.desktop = false;
    project.destination = "C:\\wizard-bad-picture\\dest";
    project.bigImage = {"big.jpg", Fixture("pictures/small.jpg")};
    project.smallImage = {"small.bmp", Fixture("pictures/big.bmp")};
    const CompiledSetup setup = MakeSetup("wizard-bad-picture", project);
    std::vector<PackagedSection> package = ReadPackage(ReadFileBytes(setup.path));
    // Only the section named JPG0 gets a payload no decoder takes.
    for (PackagedSection& section : package)
        if (section.name == "JPG0") section.payload = "JFIF, but no picture follows";
    WriteFileBytes(setup.path, WithPackage(ReadFileBytes(setup.path), package));
    // The checksum is stored after the rewrite, so the setup sees a whole file.
    StoreChecksum(setup.path);
    const std::string dest = OnSecondDrive(FreshFolder("wizard-bad-picture\\dest"));
    // Removing the entry first keeps the uninstall entry out of the state recorded as `before`.
    DeleteRegistryKey(
        HKEY_LOCAL_MACHINE,
        std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid);
    const MachineState before = ReadMachineState(dest);

    {
        Wizard wizard(OnSecondDrive(setup.path));
        EXPECT_EQ(Text(wizard.window), "Setup - My Product 1.05");
        EXPECT_LT(PictureCoverage(wizard[WizardId::ImageInstall]), 0.2);
        Screenshot(wizard.window, "wizard-bad-picture");
        while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
        // Another picture still shows on the ready page, so only the rejected one is left out.
        EXPECT_GT(PictureCoverage(wizard[WizardId::ImageReady]), 0.2);
        // Click, not Press, as the install runs for a while. WaitForPage then waits for the final
        // page.
        Click(wizard[WizardId::ButNext]);
        wizard.WaitForPage(WizardId::Panel6);
        ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
        EXPECT_LT(PictureCoverage(wizard[WizardId::ImageFinal]), 0.2);
        SendMessageA(wizard[WizardId::CheckExecute], BM_CLICK, 0, 0);
        wizard.Press(WizardId::ButNext);
        EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    }
    EXPECT_EQ(ReadFileBytes(dest + "a.txt"), "a");

    Wizard uninstaller(dest + "Uninstall0.exe");
    EXPECT_EQ(uninstaller.Page(), WizardId::PanelUninstall);
    EXPECT_LT(PictureCoverage(uninstaller[WizardId::ImageUninstall]), 0.2);
    // ConfirmUninstall's last box text shows that the uninstall ran to its end.
    EXPECT_EQ(ConfirmUninstall(uninstaller).back(), "Uninstall Successful.");
    // The uninstaller's batch removes it, and itself, once it has ended.
    for (int i = 0; i < 200 && !FilesIn(dest).empty(); ++i) Sleep(50);
    EXPECT_EQ(Differences(before, ReadMachineState(dest)), std::vector<std::string>{});
}

TEST(Wizard, AnUninstallerShowsItsPageAndListsTheFilesInItsFolder) {
    Project project;
    project.files = {{"a.txt", "a"}, {"App.exe", "MZ"}};
    project.bigImage = {"big.bmp", Fixture("pictures/big.bmp")};
    project.smallImage = {"small.jpg", Fixture("pictures/small.jpg")};
    const CompiledSetup setup = MakeSetup("wizard-uninstaller", project);
    const std::string folder = FreshFolder("wizard-uninstaller\\installed");
    std::string image = ReadFileBytes(setup.path);
    // 'U' at offset 2 makes the same setup image run as an uninstaller.
    image[2] = 'U';
    WriteFileBytes(folder + "Uninstall0.exe", image);

    Wizard wizard(folder + "Uninstall0.exe");
    EXPECT_EQ(Text(wizard.window), "Uninstall - My Product 1.05");
    EXPECT_EQ(wizard.Page(), WizardId::PanelUninstall);
    EXPECT_EQ(wizard.Field(WizardId::ButNext), "Ok");
    // The uninstall page has no Back button.
    EXPECT_FALSE(IsVisible(wizard[WizardId::ButBack]));
    EXPECT_TRUE(IsVisible(wizard[WizardId::ButCancel]));
    EXPECT_EQ(wizard.RichText(WizardId::RichEditUninstall),
              "\n\nWelcome to My Product\nUninstall Setup\n\n"
              "This will uninstall My Product version 1.05 from your computer.\n\n"
              "It is recommended that you close all other applications before continuing.\n\n"
              "Click Ok to continue, or Cancel to exit Setup.");
    EXPECT_EQ(wizard.RichText(WizardId::RichEditInstallMenu),
              "\nUninstalling\nPlease wait while Setup uninstalls My Product from your computer.");
    EXPECT_GT(PictureCoverage(wizard[WizardId::ImageUninstall]), 0.2);
    Screenshot(wizard.window, "wizard-uninstall");

    // A window of class TFormCreating in the same process lists the folder's files. Uninstall0.exe
    // is left out of that list even though it sits in the folder.
    HWND builder = WindowOfProcess(wizard.process, "TFormCreating");
    EXPECT_EQ(ListBoxItems(Control(builder, BuilderId::ListBox1)),
              (std::vector<std::string>{folder + "a.txt", folder + "App.exe"}));

    // Cancel leaves the uninstaller at once, without asking.
    wizard.Press(WizardId::ButCancel);
    // Cancel ends the uninstaller with status 0 and nothing removed.
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
}

}  // namespace
}  // namespace kolvane::e2e
