// The wizard and the uninstaller with the keyboard alone, by real key input (the system's
// dialog navigation sees only that), and the names screen readers find.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "BuilderSession.h"
#include "Driver.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

// The test product's entry in the list of installed programs. The keyboard test deletes it first,
// so the install starts with none.
const std::string kEntry =
    std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid;

// One virtual key, pressed and released, with Shift held around it when shift is set; {VK_TAB,
// true} is Shift+Tab.
struct Key {
    WORD code;
    bool shift = false;
};

// Types `keys` into `window`, brought to the front first, each handled before the next.
void Type(HWND window, std::initializer_list<Key> keys) {
    for (const Key& key : keys) {
        // The window is brought to the front before every key, since SendInput goes to whichever
        // window is in front and a message box may have taken that place.
        SetForegroundWindow(window);
        Sync(window);
        std::vector<INPUT> inputs;
        auto add = [&inputs](WORD code, bool up) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = code;
            input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            inputs.push_back(input);
        };
        // The order is Shift down, key down, key up, Shift up, so Shift is held for the key's
        // whole press.
        if (key.shift) add(VK_SHIFT, false);
        add(key.code, false);
        add(key.code, true);
        if (key.shift) add(VK_SHIFT, true);
        // One call for the whole press keeps its events together. The pause and the second Sync
        // let the window handle the key before the next one.
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        Sleep(30);
        Sync(window);
    }
}

HWND Focused(const Wizard& wizard) {
    // Synced first, so the answer reflects every key already sent rather than a focus change still
    // in the queue.
    Sync(wizard.window);
    return FocusedControl(wizard.window);
}

// Tab from the focused control visits `order` (starting after the focused one) and comes
// round; Shift+Tab goes back the same way.
void ExpectTabCycle(const Wizard& wizard, const std::vector<WizardId>& order) {
    // Presses Tab once per control in order and records each new focus; expected starts after
    // start's place and wraps. With order {Back, Next, Cancel} and focus on Next, expected is
    // Cancel, Back, Next.
    const HWND start = Focused(wizard);
    std::vector<HWND> visited;
    for (size_t i = 0; i < order.size(); ++i) {
        Type(wizard.window, {{VK_TAB}});
        visited.push_back(Focused(wizard));
    }
    std::vector<HWND> expected;
    const auto at =
        std::find_if(order.begin(), order.end(), [&](WizardId id) { return wizard[id] == start; });
    // An ASSERT in a void helper returns from it at once, so no index is ever taken from the end
    // iterator.
    ASSERT_NE(at, order.end()) << "focus on none of the page's controls";
    for (size_t i = 1; i <= order.size(); ++i)
        expected.push_back(
            wizard[order[(static_cast<size_t>(at - order.begin()) + i) % order.size()]]);
    EXPECT_EQ(visited, expected);
    Type(wizard.window, {{VK_TAB, true}});
    // After the full round, focus is back on start, the last element of expected. Shift+Tab must
    // land on expected[size - 2], which is Back in the example; this needs at least two controls.
    EXPECT_EQ(Focused(wizard), expected[expected.size() - 2]);
    // Tab returns the focus to start, leaving the page as it was for the caller's next step.
    Type(wizard.window, {{VK_TAB}});
}

// Esc asks the question Cancel asks; No keeps the page, with its focus.
void ExpectEscapeAsks(const Wizard& wizard) {
    const HWND focused = Focused(wizard);
    Type(wizard.window, {{VK_ESCAPE}});
    const MessageBoxSeen box = WaitForMessageBox(wizard.process);
    EXPECT_EQ(box.text, kExitQuestion);
    Press(box, IDNO);
    WaitUntilGone(box.window);
    EXPECT_EQ(Focused(wizard), focused);
}

Project Licensed() {
    Project project;
    project.files = {{"App.exe", "MZ app"}, {"readme.txt", "read me"}};
    project.shortCut = "App.exe";
    project.startMenu = project.desktop = false;
    project.license = "The terms.\r\n" + std::string(60, '-') + "\r\nMore terms.\r\n";
    return project;
}

TEST(Keyboard, TheWholeInstallAndUninstallByKeysAlone) {
    const CompiledSetup setup = MakeSetup("keyboard", Licensed());
    const std::string dest = OnSecondDrive(FreshFolder("keyboard\\dest"));
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
    Wizard wizard(setup.path, "/D=" + dest.substr(0, dest.size() - 1));

    SCOPED_TRACE("welcome");
    EXPECT_EQ(Focused(wizard), wizard[WizardId::ButNext]);
    ExpectTabCycle(wizard, {WizardId::ButBack, WizardId::ButNext, WizardId::ButCancel});
    ExpectEscapeAsks(wizard);
    Type(wizard.window, {{VK_RETURN}});
    wizard.WaitForPage(WizardId::Panel2);

    SCOPED_TRACE("destination");
    EXPECT_EQ(Focused(wizard), wizard[WizardId::ButNext]);
    ExpectTabCycle(wizard, {WizardId::EditFolder, WizardId::ButBrowser, WizardId::ButBack,
                            WizardId::ButNext, WizardId::ButCancel});
    ExpectEscapeAsks(wizard);
    Type(wizard.window, {{VK_RETURN}});
    wizard.WaitForPage(WizardId::Panel3);

    SCOPED_TRACE("license");
    // The license page opens with focus on RadioButton2, the checked one, while RadioButton1 is
    // clear.
    EXPECT_EQ(Focused(wizard), wizard[WizardId::RadioButton2]);
    EXPECT_FALSE(IsChecked(wizard[WizardId::RadioButton1]));
    // The two choices are one stop, the one that holds; the arrow keys move between them.
    ExpectTabCycle(wizard, {WizardId::RichEditLicense0, WizardId::RadioButton2, WizardId::ButBack,
                            WizardId::ButNext, WizardId::ButCancel});
    ExpectEscapeAsks(wizard);
    // The license scrolls by keys where it has the focus.
    Type(wizard.window, {{VK_TAB, true}, {VK_NEXT}, {VK_DOWN}});
    EXPECT_EQ(Focused(wizard), wizard[WizardId::RichEditLicense0]);
    EXPECT_TRUE(IsChecked(wizard[WizardId::RadioButton2]));
    // Tab returns to the radio group at RadioButton2, and Up moves both the focus and the check to
    // RadioButton1.
    Type(wizard.window, {{VK_TAB}, {VK_UP}});
    EXPECT_EQ(Focused(wizard), wizard[WizardId::RadioButton1]);
    EXPECT_TRUE(IsChecked(wizard[WizardId::RadioButton1]));
    // Enter still moves on with a radio button focused, here to the ready page.
    Type(wizard.window, {{VK_RETURN}});
    wizard.WaitForPage(WizardId::Panel4);

    SCOPED_TRACE("ready");
    EXPECT_EQ(Focused(wizard), wizard[WizardId::ButNext]);
    EXPECT_EQ(wizard.Field(WizardId::ButNext), "Install");
    ExpectTabCycle(wizard, {WizardId::RichEditReady, WizardId::ButBack, WizardId::ButNext,
                            WizardId::ButCancel});
    ExpectEscapeAsks(wizard);
    Type(wizard.window, {{VK_RETURN}});
    wizard.WaitForPage(WizardId::Panel6);

    SCOPED_TRACE("final");
    EXPECT_EQ(Focused(wizard), wizard[WizardId::ButNext]);
    ExpectTabCycle(wizard, {WizardId::CheckExecute, WizardId::ButNext});
    // Shift+Tab goes back to CheckExecute, and Space clears it before Enter finishes the wizard.
    Type(wizard.window, {{VK_TAB, true}, {VK_SPACE}});
    EXPECT_FALSE(IsChecked(wizard[WizardId::CheckExecute]));
    Type(wizard.window, {{VK_RETURN}});
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    for (const auto& [name, contents] : Licensed().files)
        EXPECT_EQ(ReadFileBytes(dest + name), contents);

    SCOPED_TRACE("uninstall");
    Wizard uninstaller(dest + "Uninstall0.exe");
    EXPECT_EQ(Focused(uninstaller), uninstaller[WizardId::ButNext]);
    Type(uninstaller.window, {{VK_RETURN}});
    // The uninstall shows two boxes in turn, a question and then its result. Enter answers each,
    // and the loop waits for each box to close before looking for the next.
    for (const char* expected : {"This program will uninstall", "Uninstall Successful."}) {
        const MessageBoxSeen box = WaitForMessageBox(uninstaller.process);
        EXPECT_TRUE(box.text.starts_with(expected)) << box.text;
        Type(box.window, {{VK_RETURN}});
        WaitUntilGone(box.window);
    }
    EXPECT_EQ(uninstaller.process.WaitForExit(), 0u);
    // Polls at most 200 times 50 ms, which is ten seconds, for dest to empty before the check that
    // nothing is left.
    for (int i = 0; i < 200 && !FilesIn(dest).empty(); ++i) Sleep(50);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
}

// Wine's accessibility proxy names only plain edits by their label, so this looks at what
// Windows reads: the label just before each control in window order.
TEST(Keyboard, FieldsWithoutALabelOnTheScreenAreNamedByTheLabelBeforeThemInWindowOrder) {
    const CompiledSetup setup = MakeSetup("keyboard-names", Licensed());
    Wizard wizard(setup.path);
    for (const auto& [field, name] : {std::pair{WizardId::EditFolder, "Destination folder"},
                                      {WizardId::RichEditLicense0, "License agreement"},
                                      {WizardId::RichEditReady, "Ready to install"}}) {
        // The previous sibling must be a hidden static whose text is the name; a visible one would
        // show on the page.
        const HWND label = GetWindow(wizard[field], GW_HWNDPREV);
        EXPECT_EQ(ClassOf(label), "Static");
        EXPECT_EQ(Text(label), name);
        EXPECT_FALSE(IsWindowVisible(label)) << "shows nothing on the page";
    }
    PostMessageA(wizard.window, WM_CLOSE, 0, 0);
    wizard.process.WaitForExit();
}

TEST(Keyboard, TheBuilderStartsWithTheFocusOnItsFirstField) {
    Builder builder(FreshFolder("keyboard-builder"));
    Sync(builder.window);
    EXPECT_EQ(FocusedControl(builder.window), builder[BuilderId::EditProject]);
}

// The system's high-contrast setting with a black page and white text, for one test.
class HighContrastOn {
  public:
    // Saves the current high-contrast setting and turns it on. It then saves and replaces three
    // system colours: black window and button face, white window text.
    HighContrastOn() {
        SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof earlier_, &earlier_, 0);
        HIGHCONTRASTW on{};
        on.cbSize = sizeof on;
        on.dwFlags = HCF_HIGHCONTRASTON;
        set_ = SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof on, &on, 0) != FALSE;
        for (int i = 0; i < 3; ++i) colours_[i] = GetSysColor(kElements[i]);
        const COLORREF contrast[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0)};
        SetSysColors(3, kElements, contrast);
    }
    // Restores the colours before the setting, the reverse of the constructor's order, with cbSize
    // set again and the default scheme pointer cleared.
    ~HighContrastOn() {
        SetSysColors(3, kElements, colours_);
        earlier_.cbSize = sizeof earlier_;
        earlier_.lpszDefaultScheme = nullptr;
        SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof earlier_, &earlier_, 0);
    }
    // True only when the system accepted SPI_SETHIGHCONTRAST; the colours are set either way.
    bool Set() const { return set_; }

  private:
    static constexpr int kElements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE};
    HIGHCONTRASTW earlier_{sizeof(HIGHCONTRASTW), 0, nullptr};
    COLORREF colours_[3]{};
    bool set_ = false;
};

TEST(HighContrast, TheWizardDrawsItsPagesInTheSystemsColours) {
    const CompiledSetup setup = MakeSetup("high-contrast", Licensed());
    // Made after the setup is compiled and before the wizard starts. Its destructor puts the
    // colours back at the end of the test, even when the test is skipped.
    const HighContrastOn contrast;
    if (!contrast.Set()) GTEST_SKIP() << "the system takes no high-contrast setting here";
    Wizard wizard(setup.path);
    Screenshot(wizard.window, "wizard-high-contrast");
    // The welcome text's page, white as designed, is the system's black.
    EXPECT_GT(ShareOfColour(wizard[WizardId::RichEdit1], RGB(0, 0, 0)), 0.5);
    EXPECT_LT(ShareOfColour(wizard[WizardId::RichEdit1], RGB(255, 255, 255)), 0.2);
    PostMessageA(wizard.window, WM_CLOSE, 0, 0);
    wizard.process.WaitForExit();
}

}  // namespace
}  // namespace kolvane::e2e
