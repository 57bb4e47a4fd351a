/*
 * Carries out the wizard helpers declared in WizardSession.h. Page polls every panel against a
 * deadline and throws once it passes. WaitForPage waits for a single panel for a fixed number of
 * tries. ConfirmUninstall drives an uninstaller from its first confirmation through every box that
 * follows.
 */
#include "WizardSession.h"

namespace kolvane::e2e {

std::string Wizard::RichText(WizardId id) const {
    std::string text;
    const std::string raw = Field(id);
    // "\r\n" and a lone "\r" each become one "\n", so "a\r\nb\rc" reads "a\nb\nc"; a lone "\n"
    // passes through unchanged.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            text += raw[i];
        }
    }
    return text;
}

WizardId Wizard::Page() const {
    // A busy wizard may not show its next page yet: wait for one rather than fail.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    do {
        for (WizardId panel :
             {WizardId::PanelUninstall, WizardId::Panel1, WizardId::Panel2, WizardId::Panel3,
              WizardId::Panel4, WizardId::Panel5, WizardId::Panel6})
            if (IsVisible(Control(window, panel))) return panel;
        Sleep(20);
    } while (std::chrono::steady_clock::now() < deadline);
    throw std::runtime_error("the wizard shows no page");
}

void Wizard::WaitForPage(WizardId panel) const {
    HWND page = Control(window, panel);
    // 600 tries of 50 ms give about 30 seconds. It never throws, so callers check Page afterwards.
    for (int i = 0; i < 600 && !IsVisible(page); ++i) Sleep(50);
    Sync(window);
}

std::vector<std::string> ConfirmUninstall(Wizard& wizard, const std::string& product,
                                          const std::string& version) {
    MessageBoxSeen question = wizard.PressForBox(WizardId::ButNext);
    EXPECT_EQ(question.caption, "Information");
    EXPECT_EQ(question.text, "This program will uninstall Setup " + product +
                                 " from your hard drive.\r\nClick OK to continue.");
    Press(question);
    std::vector<std::string> boxes;
    // Every box is pressed and recorded until one starts with "Uninstall Successful." or ends with
    // "again to finish.".
    do {
        MessageBoxSeen box = WaitForMessageBox(wizard.process);
        EXPECT_EQ(box.caption, "Uninstall - " + product + " " + version);
        boxes.push_back(box.text);
        Press(box);
    } while (!boxes.back().starts_with("Uninstall Successful.") &&
             !boxes.back().ends_with("again to finish."));
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    return boxes;
}

}  // namespace kolvane::e2e
