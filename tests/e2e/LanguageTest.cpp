// The wizard in the user's language: the setup and its uninstaller started on systems of other
// languages and code pages. Wine takes the display language and the ANSI code page from
// LC_ALL, which a program started by the driver inherits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Driver.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

const std::string kEntry =
    std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid;

// Wine takes a program's display language and code page from LC_ALL when Linux starts it; a
// program started by the driver takes the driver's. So these runs start through a shell.
// Under a locale that is not generated Wine garbles non-ASCII arguments: such a test skips.
bool LocaleGenerated(const std::string& locale) {
    std::string name = locale;
    name.replace(name.find(".UTF-8"), 6, ".utf8");
    return RunLinux(FreshFolder("locale-probe"), "locale -a | grep -qix " + ShellQuoted(name))
               .first == "0";
}

#define REQUIRE_LOCALE(locale)    \
    if (!LocaleGenerated(locale)) \
    GTEST_SKIP() << locale << " is not generated here (scripts/install-deps.sh)"

std::string WineCommand(const std::string& locale, const std::string& program,
                        const std::vector<std::string>& arguments) {
    std::string command = "LC_ALL=" + locale + " \"${WINE:-wine64}\" " + ShellQuoted(program);
    for (const std::string& argument : arguments) command += " " + ShellQuoted(argument);
    return command + " >/dev/null";
}

// The wizard of a program started on a system of that locale.
DWORD StartWizardOnSystem(const std::string& locale, const std::string& program,
                          const std::vector<std::string>& arguments) {
    RunLinux(FreshFolder("locale-start"), WineCommand(locale, program, arguments) + " &");
    return ProcessOf(WaitForAnyWindow("TFormInstall"));
}

// The exit code of an unattended run on a system of that locale.
std::string RunUnattendedOnSystem(const std::string& locale, const std::string& program,
                                  const std::vector<std::string>& arguments) {
    return RunLinux(FreshFolder("locale-run"), WineCommand(locale, program, arguments)).first;
}

std::optional<DWORD> RegistryNumber(const std::string& key, const std::string& name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

Project SmallProject() {
    Project project;
    project.files = {{"a.txt", "a"}};
    project.startMenu = project.desktop = false;
    return project;
}

// The wizard from the welcome page to its final page, with screenshots of the welcome,
// ready and final pages; it leaves the product installed.
void WalkToTheEnd(Wizard& wizard, const std::string& installLabel, const std::string& shots) {
    Screenshot(wizard.window, shots + "-welcome");
    for (int page = 0; page < 6 && wizard.Field(WizardId::ButNext) != installLabel; ++page)
        wizard.Press(WizardId::ButNext);
    ASSERT_EQ(wizard.Page(), WizardId::Panel4) << wizard.process.DescribeWindows();
    Screenshot(wizard.window, shots + "-ready");
    Click(wizard[WizardId::ButNext]);
    wizard.WaitForPage(WizardId::Panel6);
    ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
    Screenshot(wizard.window, shots + "-final");
    PostMessageA(wizard.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
}

// A 24-bit picture whose left half is red and right half blue: mirrored, it would show
// blue on the left.
std::string HalfRedHalfBluePicture() {
    constexpr int kSide = 96;
    constexpr int kRowBytes = kSide * 3;
    BITMAPFILEHEADER file{0x4D42,
                          sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + kRowBytes * kSide,
                          0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = info.biHeight = kSide;
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)  // blue, green, red
            bytes += x < kSide / 2 ? std::string("\0\0\xFF", 3) : std::string("\xFF\0\0", 3);
    return bytes;
}

RECT ScreenRect(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    return rect;
}

// On a German system the setup speaks German and says why in its log, records the
// language in its entry, and its uninstaller keeps speaking German on an English system.
TEST(Language, AGermanSystemGetsAGermanWizardWhoseUninstallerStaysGerman) {
    const CompiledSetup setup = MakeSetup("language-de", SmallProject());
    const std::string dest = FreshFolder("language-de\\dest");
    const std::string log = setup.folder + "setup.log";
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
    REQUIRE_LOCALE("de_DE.UTF-8");
    {
        Wizard wizard(
            StartWizardOnSystem("de_DE.UTF-8", setup.path, {"/LOG=" + log, "/D=" + dest}));
        EXPECT_EQ(Text(wizard.window), "Setup - My Product 1.05");
        EXPECT_EQ(wizard.Field(WizardId::ButNext), "Weiter >");
        EXPECT_EQ(wizard.Field(WizardId::ButBack), "< Zurück");
        EXPECT_EQ(wizard.Field(WizardId::ButCancel), "Abbrechen");
        EXPECT_NE(wizard.RichText(WizardId::RichEdit1).find("Willkommen bei My Product"),
                  std::string::npos)
            << wizard.RichText(WizardId::RichEdit1);
        EXPECT_FALSE(GetWindowLongPtrW(wizard.window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
        WalkToTheEnd(wizard, "Installieren", "language-de");
    }
    EXPECT_NE(ReadFileBytes(log).find("Language: de (from the Windows display language)"),
              std::string::npos)
        << ReadFileBytes(log);
    EXPECT_EQ(ReadFileBytes(dest + "a.txt"), "a");
    EXPECT_EQ(RegistryNumber(kEntry, "Language"), 1031u);

    {
        // The driver's own system speaks English.
        Wizard uninstaller(dest + "Uninstall0.exe");
        EXPECT_EQ(Text(uninstaller.window), "Deinstallation - My Product 1.05");
        EXPECT_EQ(uninstaller.Field(WizardId::ButNext), "OK");
        EXPECT_EQ(uninstaller.Field(WizardId::ButCancel), "Abbrechen");
        Screenshot(uninstaller.window, "language-de-uninstall");
    }
    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
    EXPECT_FALSE(RegistryNumber(kEntry, "Language").has_value());
}

// The switch beats the display language, and gives the English texts exactly.
TEST(Language, TheEnglishSwitchOnAGermanSystemGivesTheSpecifiedEnglish) {
    const CompiledSetup setup = MakeSetup("language-switch", SmallProject());
    const std::string log = setup.folder + "setup.log";
    REQUIRE_LOCALE("de_DE.UTF-8");
    Wizard wizard(StartWizardOnSystem("de_DE.UTF-8", setup.path, {"/LANG=en", "/LOG=" + log}));
    EXPECT_EQ(Text(wizard.window), "Setup - My Product 1.05");
    EXPECT_EQ(wizard.Field(WizardId::ButNext), "Next >");
    EXPECT_EQ(wizard.Field(WizardId::ButCancel), "Cancel");
    EXPECT_EQ(wizard.RichText(WizardId::RichEdit1),
              "\n\n   Welcome to My Product\n   Setup Wizard\n\n"
              "This will install My Product version 1.05 on your computer.\n\n"
              "It is recommended that you close all other applications before\ncontinuing.\n\n"
              "Click Next to continue, or Cancel to exit Setup.");
    EXPECT_NE(ReadFileBytes(log).find("Language: en (from the switch /LANG=)"), std::string::npos)
        << ReadFileBytes(log);
}

// Right to left: the window is mirrored, Next stands left of Back, and a picture keeps its
// own left and right.
TEST(Language, AnArabicSystemGetsAMirroredWizardWithAnUnmirroredPicture) {
    Project project = SmallProject();
    project.bigImage = {"big.bmp", HalfRedHalfBluePicture()};
    const CompiledSetup setup = MakeSetup("language-ar", project);
    const std::string dest = FreshFolder("language-ar\\dest");
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
    REQUIRE_LOCALE("ar_EG.UTF-8");
    Wizard wizard(StartWizardOnSystem("ar_EG.UTF-8", setup.path, {"/D=" + dest}));
    EXPECT_TRUE(GetWindowLongPtrW(wizard.window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    EXPECT_EQ(wizard.Field(WizardId::ButNext), "التالي >");
    EXPECT_LE(ScreenRect(wizard[WizardId::ButNext]).right,
              ScreenRect(wizard[WizardId::ButBack]).left);

    HWND picture = wizard[WizardId::ImageInstall];
    const COLORREF red = RGB(255, 0, 0);
    const COLORREF blue = RGB(0, 0, 255);
    EXPECT_GT(ShareOfColour(picture, red, 0, 0.5), ShareOfColour(picture, red, 0.5, 1));
    EXPECT_GT(ShareOfColour(picture, blue, 0.5, 1), ShareOfColour(picture, blue, 0, 0.5));
    EXPECT_GT(ShareOfColour(picture, red) + ShareOfColour(picture, blue), 0.2);
    WalkToTheEnd(wizard, "تثبيت", "language-ar");
    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
}

// Code page 932: the pages speak Japanese, and an unattended setup installs into a folder
// named in Japanese and Polish letters.
TEST(Language, AJapaneseSystemGetsJapanesePagesAndInstallsIntoAnyFolder) {
    const CompiledSetup setup = MakeSetup("language-ja", SmallProject());
    REQUIRE_LOCALE("ja_JP.UTF-8");
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
    {
        const std::string dest = FreshFolder("language-ja\\wizard");
        Wizard wizard(StartWizardOnSystem("ja_JP.UTF-8", setup.path, {"/D=" + dest}));
        EXPECT_EQ(Text(wizard.window), "セットアップ - My Product 1.05");
        EXPECT_EQ(wizard.Field(WizardId::ButNext), "次へ >");
        EXPECT_EQ(wizard.Field(WizardId::ButCancel), "キャンセル");
        EXPECT_NE(wizard.RichText(WizardId::RichEdit1).find("My Product へようこそ"),
                  std::string::npos)
            << wizard.RichText(WizardId::RichEdit1);
        WalkToTheEnd(wizard, "インストール", "language-ja");
        EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
    }
    const std::string dest = FreshFolder("language-ja\\\u65E5\u672C\u8A9E\u0141\u00F3d\u017A");
    EXPECT_EQ(RunUnattendedOnSystem("ja_JP.UTF-8", setup.path, {"/S", "/D=" + dest}), "0");
    EXPECT_EQ(ReadFileBytes(dest + "a.txt"), "a");
    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
    for (int i = 0; i < 200 && FileExists(dest + "a.txt"); ++i) Sleep(50);
    EXPECT_FALSE(FileExists(dest + "a.txt"));
}

}  // namespace
}  // namespace kolvane::e2e
