/*
 * Holds the process's single application object and its message loop. App returns one
 * function-local static Application. Forms report themselves through FormCreated, so the first one
 * becomes the main form. Run shows that form and pumps messages until Terminate or WM_QUIT, and
 * ProcessMessages drains the queue while long work runs. RunHandler wraps event handlers, so an
 * exception ends in an error box and never reaches the window procedure.
 */
#include "ui/Application_win.h"

#include <commctrl.h>
#include <ole2.h>

#include <exception>

#include "package/ExeMod.h"
#include "package/WideText_win.h"
#include "ui/Form_win.h"
#include "ui/MessageBox_win.h"

namespace kolvane {

Application& App() {
    static Application application;
    return application;
}

void Application::Initialize() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    OleInitialize(nullptr);
    // The returned handle is not kept or freed, so the rich-text library stays loaded for the life
    // of the process.
    LoadSystemLibrary("riched20.dll");
}

HMODULE LoadSystemLibrary(const std::string& name) {
    const std::string folder = SystemFolder();
    // When the system folder is unknown the result is null, rather than a load by bare name.
    return folder.empty() ? nullptr : LoadLibraryW(Wide(folder + "\\" + name).c_str());
}

void Application::FormCreated(Form& form) {
    if (!mainForm_) mainForm_ = &form;
}

void Application::Run() {
    if (showMainForm_ && mainForm_) mainForm_->Show();
    MSG message;
    while (!terminated_ && GetMessageW(&message, nullptr, 0, 0) > 0) Handle(message);
    // This is also set when GetMessageW returns 0 for WM_QUIT or -1 for an error, so Terminated
    // reports the loop as ended in every case.
    terminated_ = true;
}

void Application::Terminate() {
    terminated_ = true;
    PostQuitMessage(0);
}

void Application::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Leave the request for the message loop, which ends on it.
            terminated_ = true;
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        Handle(message);
    }
}

void Application::Handle(MSG& message) {
    // Tab and arrow keys move between the controls of a form.
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // Only windows whose root is a Form go through IsDialogMessageW; a message it handles is
    // neither translated nor dispatched.
    if (root && Form::FromHandle(root) && IsDialogMessageW(root, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowMessageBox(error.what(), MessageKind::Error);
    } catch (...) {
        // Nothing may cross the window procedure, whatever was thrown.
        ShowMessageBox("An unexpected error stopped this action.", MessageKind::Error);
    }
}

}  // namespace kolvane
