// The builder, the wizard's pages and the uninstaller's page on displays scaled to 150% and
// 200%: each window is its 96-DPI size times the scale, and no text is cut off.
// The display-scale calls of Windows 10, which the rest of the driver does without.
#undef _WIN32_WINNT
// Defined before windows.h, which reads it to decide whether to declare
// SetThreadDpiAwarenessContext, GetDpiForWindow and the awareness contexts used below.
#define _WIN32_WINNT 0x0A00
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "BuilderSession.h"
#include "Driver.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

// The per-user key whose LogPixels value DisplayScale reads, sets and restores.
constexpr char kDesktopKey[] = "Control Panel\\Desktop";

// The scale that Wine gives to programs started while this lives; the earlier one after.
class DisplayScale {
  public:
    // Opens or creates the key, remembers any LogPixels value already there, then writes `dpi`.
    explicit DisplayScale(DWORD dpi) {
        RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr);
        DWORD value = 0, size = sizeof value;
        // previous_ is set only when a value was read, which tells the destructor whether to
        // restore the value or delete it.
        if (RegQueryValueExA(key_, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                             &size) == ERROR_SUCCESS)
            previous_ = value;
        Set(dpi);
        // This thread sees the windows in their own pixels, not in 96-DPI coordinates.
        previousThread_ = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    }
    // Undoes the constructor: the thread's awareness first, then LogPixels, restored to its
    // earlier value or deleted if there was none, so the next test runs at the machine's earlier
    // scale.
    ~DisplayScale() {
        SetThreadDpiAwarenessContext(previousThread_);
        if (previous_) {
            Set(*previous_);
        } else {
            RegDeleteValueA(key_, "LogPixels");
        }
        RegCloseKey(key_);
    }
    // A copy would restore the value and close the key a second time.
    DisplayScale(const DisplayScale&) = delete;
    DisplayScale& operator=(const DisplayScale&) = delete;

  private:
    // Writes a four-byte REG_DWORD; a failed write is not reported.
    void Set(DWORD dpi) {
        RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
    }

    HKEY key_ = nullptr;
    std::optional<DWORD> previous_;
    DPI_AWARENESS_CONTEXT previousThread_ = nullptr;
};

// Compares the client area with the 96-DPI size times dpi/96, allowing one pixel for rounding: at
// 144 DPI a 528 by 376 client must be 792 by 564. It relies on the per-monitor awareness that
// DisplayScale gives this thread.
void ExpectClientSize(HWND window, int width96, int height96, DWORD dpi) {
    RECT client;
    GetClientRect(window, &client);
    const double scale = dpi / 96.0;
    EXPECT_NEAR(client.right, width96 * scale, 1.0) << Text(window);
    EXPECT_NEAR(client.bottom, height96 * scale, 1.0) << Text(window);
}

// Shared by CheckText over one enumeration: checked counts the controls measured, and cut gets one
// line per text that does not fit.
struct TextCheck {
    HFONT font;  // the program's: 8 points at 96 DPI, scaled
    HDC dc;
    int checked = 0;
    std::vector<std::string> cut;
};

// Static texts wrap at words within their control; buttons, check boxes and radio buttons
// hold their caption on one line beside their mark.
BOOL CALLBACK CheckText(HWND control, LPARAM parameter) {
    auto& check = *reinterpret_cast<TextCheck*>(parameter);
    const std::string text = Text(control);
    const std::string kind = ClassOf(control);
    // Empty and hidden controls, and every class other than Static and Button, are neither
    // measured nor counted.
    if (text.empty() || !IsWindowVisible(control) || (kind != "Static" && kind != "Button"))
        return TRUE;
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    const LONG buttonKind = style & BS_TYPEMASK;
    // Group boxes are neither measured nor counted.
    if (kind == "Button" && buttonKind == BS_GROUPBOX) return TRUE;
    RECT room;
    GetClientRect(control, &room);
    const UINT dpi = GetDpiForWindow(control);
    // Starts at the control's width with no height: with DT_CALCRECT and DT_WORDBREAK, DrawTextA
    // wraps at that width and sets bottom to the wrapped height, and widens right only for a word
    // longer than the line.
    RECT needed{0, 0, room.right, 0};
    if (kind == "Static") {
        DrawTextA(check.dc, text.c_str(), -1, &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    } else {
        DrawTextA(check.dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_SINGLELINE);
        // A push button's edges, or a mark and the gap after it.
        const bool marked = buttonKind == BS_AUTOCHECKBOX || buttonKind == BS_AUTORADIOBUTTON;
        // Extra width, scaled by the control's DPI: 13 + 4 pixels at 96 DPI for an auto check box
        // or auto radio button and 6 for any other button kind, so 34 or 12 at 192 DPI.
        needed.right += MulDiv(marked ? 13 + 4 : 2 * 3, static_cast<int>(dpi), 96);
    }
    ++check.checked;
    // A text fails when it needs more width or more height than the client area gives, and the
    // line recorded reads like "needs 120x17, has 110x17".
    if (needed.right > room.right || needed.bottom > room.bottom)
        check.cut.push_back("\"" + text + "\" needs " + std::to_string(needed.right) + "x" +
                            std::to_string(needed.bottom) + ", has " + std::to_string(room.right) +
                            "x" + std::to_string(room.bottom));
    return TRUE;
}

void ExpectTextsFit(HWND window, DWORD dpi) {
    // 8 points at 96 DPI come to 10.67 pixels, taken as 11; MulDiv scales and rounds that to 17
    // pixels at 144 DPI and to 22 at 192.
    TextCheck check{
        CreateFontA(-MulDiv(11, static_cast<int>(dpi), 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif"),
        CreateCompatibleDC(nullptr),
        0,
        {}};
    // The old font is put back before the DC and the font are deleted, so the font is not still
    // selected when it is deleted.
    const HGDIOBJ old = SelectObject(check.dc, check.font);
    // EnumChildWindows visits nested children too, so the controls inside the wizard's panels are
    // checked.
    EnumChildWindows(window, CheckText, reinterpret_cast<LPARAM>(&check));
    SelectObject(check.dc, old);
    DeleteDC(check.dc);
    DeleteObject(check.font);
    // A window in which nothing was measured fails, so a check that found no text cannot pass
    // unnoticed.
    EXPECT_GT(check.checked, 0) << Text(window);
    for (const std::string& cut : check.cut) ADD_FAILURE() << Text(window) << ": " << cut;
}

// Each test runs once per DPI given at instantiation; Shot puts the DPI in front of a screenshot's
// name, e.g. "dpi144-builder".
class DisplayScaleTest : public testing::TestWithParam<DWORD> {
  protected:
    DWORD Dpi() const { return GetParam(); }
    std::string Shot(const std::string& name) const {
        return "dpi" + std::to_string(Dpi()) + "-" + name;
    }
};

TEST_P(DisplayScaleTest, TheBuilderScales) {
    const std::string program = CopyProgram(FreshFolder("dpi-builder-" + std::to_string(Dpi())));
    // Set only after the copy is made and before the builder starts, which is when the scale
    // applies to it.
    const DisplayScale scale(Dpi());
    Process builder(program);
    HWND window = builder.WaitForWindow("TFormCreating");
    // The builder's main window is 649 by 622 pixels at 96 DPI; WM_CLOSE then ends it, and it must
    // exit with code 0.
    ExpectClientSize(window, 649, 622, Dpi());
    ExpectTextsFit(window, Dpi());
    Screenshot(window, Shot("builder"));
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(builder.WaitForExit(), 0u);
}

TEST_P(DisplayScaleTest, EveryWizardPageAndTheUninstallerPageScale) {
    Project project;
    project.files = {{"App.exe", "MZ"}};
    project.startMenu = project.desktop = false;
    project.license = "Terms of use.";
    // A license and both images give the wizard its license page and its pictures, so those pages
    // are measured as well.
    project.bigImage = {"big.bmp", Fixture("pictures/big.bmp")};
    project.smallImage = {"small.jpg", Fixture("pictures/small.jpg")};
    const std::string name = "dpi-wizard-" + std::to_string(Dpi());
    // Run from the second drive, the setup installs into the work folder.
    project.destination = "C:\\" + name + "\\dest";
    const CompiledSetup setup = MakeSetup(name, project);
    const std::string uninstaller = FreshFolder(name + "\\uninstaller") + "Uninstall0.exe";
    // The uninstaller is the setup's own image with byte 2, the role byte that CopyProgram sets,
    // changed to 'U'; the test expects this copy to open on PanelUninstall.
    std::string image = ReadFileBytes(setup.path);
    image[2] = 'U';
    WriteFileBytes(uninstaller, image);
    // Set after the setup is built and the uninstaller written, and before either of them runs.
    const DisplayScale scale(Dpi());

    FreshFolder(name + "\\dest");
    Wizard wizard(OnSecondDrive(setup.path));
    const std::pair<WizardId, const char*> pages[] = {{WizardId::Panel1, "welcome"},
                                                      {WizardId::Panel2, "destination"},
                                                      {WizardId::Panel3, "license"},
                                                      {WizardId::Panel4, "ready"}};
    for (const auto& [page, shot] : pages) {
        SCOPED_TRACE(shot);
        // Stops at the first page out of order, since the later checks would then measure the
        // wrong page.
        ASSERT_EQ(wizard.Page(), page) << wizard.process.DescribeWindows();
        ExpectClientSize(wizard.window, 528, 376, Dpi());
        ExpectTextsFit(wizard.window, Dpi());
        Screenshot(wizard.window, Shot(std::string("wizard-") + shot));
        if (page == WizardId::Panel3) SendMessageA(wizard[WizardId::RadioButton1], BM_CLICK, 0, 0);
        // The ready page is left by the posted Click below, and the test then waits for the final
        // page.
        if (page != WizardId::Panel4) wizard.Press(WizardId::ButNext);
    }
    Click(wizard[WizardId::ButNext]);
    wizard.WaitForPage(WizardId::Panel6);
    ExpectTextsFit(wizard.window, Dpi());
    Screenshot(wizard.window, Shot("wizard-final"));
    // Removes the uninstall entry that the install wrote.
    DeleteRegistryKey(
        HKEY_LOCAL_MACHINE,
        std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid);
    // Cleared with BM_SETCHECK, which changes the state without sending the page a click.
    SendMessageA(wizard[WizardId::CheckExecute], BM_SETCHECK, BST_UNCHECKED, 0);
    wizard.Press(WizardId::ButNext);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);

    // Runs straight from the work folder while the scale still applies, and is cancelled from its
    // page.
    Wizard uninstall(uninstaller);
    ASSERT_EQ(uninstall.Page(), WizardId::PanelUninstall);
    ExpectClientSize(uninstall.window, 528, 376, Dpi());
    ExpectTextsFit(uninstall.window, Dpi());
    Screenshot(uninstall.window, Shot("uninstall"));
    uninstall.Press(WizardId::ButCancel);
    EXPECT_EQ(uninstall.process.WaitForExit(), 0u);
}

// 144 and 192 DPI are 150% and 200% of 96; the name generator ends each test's name with its DPI,
// e.g. "Scaled/DisplayScaleTest.TheBuilderScales/144".
INSTANTIATE_TEST_SUITE_P(Scaled, DisplayScaleTest, testing::Values(144, 192),
                         [](const testing::TestParamInfo<DWORD>& dpi) {
                             return std::to_string(dpi.param);
                         });

}  // namespace
}  // namespace kolvane::e2e
