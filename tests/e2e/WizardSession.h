#pragma once
// A setup's or an uninstaller's wizard operated by a test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Driver.h"
#include "installer/mainIds.h"

namespace kolvane::e2e {

inline constexpr char kExitQuestion[] =
    "Setup is not complete. If you exit now, the program will not be installed.\r\n\r\n"
    "You may run Setup again at another time to complete the installation.\r\n\r\nExit Setup?";

struct Wizard {
    explicit Wizard(const std::string& program, const std::string& arguments = "")
        : process(program, arguments), window(process.WaitForWindow("TFormInstall")) {}
    explicit Wizard(const CommandLine& command)
        : process(command), window(process.WaitForWindow("TFormInstall")) {}
    // The wizard of a process started some other way.
    explicit Wizard(DWORD processId)
        : process(processId), window(process.WaitForWindow("TFormInstall")) {}

    HWND operator[](WizardId id) const { return Control(window, id); }
    std::string Field(WizardId id) const { return Text(Control(window, id)); }
    // The text of a rich-text box with each line break as "\n".
    std::string RichText(WizardId id) const;
    // The page whose panel shows: the uninstall page first, as the welcome page stays
    // behind it.
    WizardId Page() const;
    // Waits until `panel` shows and the wizard has handled what it was busy with. While one
    // page gives way to the next no page shows for a moment, so it looks at `panel` alone.
    void WaitForPage(WizardId panel) const;
    // A button whose handler runs to its end without a box.
    void Press(WizardId button) const { ClickAndWait(Control(window, button)); }
    // A button whose handler asks something: the box, once it shows.
    MessageBoxSeen PressForBox(WizardId button) const {
        Click(Control(window, button));
        return WaitForMessageBox(process);
    }

    Process process;
    HWND window;
};

// The uninstaller of that product on its page: "Ok", confirmed, up to its end; the texts
// of the boxes it showed after the confirmation, up to "Uninstall Successful.".
std::vector<std::string> ConfirmUninstall(Wizard& wizard, const std::string& product = "My Product",
                                          const std::string& version = "1.05");

}  // namespace kolvane::e2e
