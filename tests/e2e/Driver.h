#pragma once
// Operates the program's windows from outside, as a user would: it starts a copy of the
// program, finds its windows by class and caption and its controls by id, types into
// edits, presses buttons and answers message boxes, all through window messages.
#include <windows.h>

#include <chrono>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "support/ShellFiles_win.h"
#include "ui/ControlId.h"

namespace kolvane::e2e {

using namespace std::chrono_literals;
inline constexpr auto kPatience = 15s;

// A folder of its own for one test, emptied at the start: <work>\<name>\ .
std::string FreshFolder(const std::string& name);

// A copy of the delivered program in `folder`, with byte 2 set to `role`.
std::string CopyProgram(const std::string& folder, char role = 'P', const std::string& name = "kolvane.exe");

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// A whole command line, program and arguments, as the system's list of installed
// programs runs one.
struct CommandLine {
    std::string text;
};
// One that the driver's code page cannot hold.
struct WideCommandLine {
    std::wstring text;
};

class Process {
public:
    Process(const std::string& exe, const std::string& arguments = "", const std::string& folder = "");
    explicit Process(const CommandLine& command);
    explicit Process(const WideCommandLine& command);
    // A process started some other way, for example by the program itself.
    explicit Process(DWORD processId);
    ~Process();  // ends the process if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    DWORD Id() const { return info_.dwProcessId; }
    std::string ExecutablePath() const;
    // The exit code, or nothing when the process still runs after `timeout`.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = kPatience);
    bool Running() const;

    // A visible, enabled top-level window of this process with that class (and caption,
    // when given), once it appears.
    HWND WaitForWindow(const std::string& windowClass, const std::string& caption = "",
                       std::chrono::milliseconds timeout = kPatience) const;
    std::vector<HWND> VisibleWindows() const;
    // Every visible window and its children, for failure messages.
    std::string DescribeWindows() const;

private:
    // `exe` may be empty: the command line then names the program.
    void Start(const std::string& exe, std::string commandLine, const std::string& folder);

    PROCESS_INFORMATION info_{};
};

// Runs the program to its end, checking that it never shows a window; its exit code, or
// -1 when a window showed.
DWORD RunUnseen(Process& process);
DWORD RunUnseen(const std::string& program, const std::string& arguments);

// Ends every process that runs from `executable`, such as one a program started itself.
void EndProcessesRunning(const std::string& executable);

// A visible, enabled top-level window of that class in whichever process shows it.
HWND WaitForAnyWindow(const std::string& windowClass,
                      std::chrono::milliseconds timeout = kPatience);
DWORD ProcessOf(HWND window);
// A top-level window of that class in the process, visible or not.
HWND WindowOfProcess(const Process& process, const std::string& windowClass);

// A message box of the process: waits for it, reads it and presses one of its buttons.
struct MessageBoxSeen {
    HWND window = nullptr;
    std::string caption;
    std::string text;
};
MessageBoxSeen WaitForMessageBox(const Process& process, std::chrono::milliseconds timeout = kPatience);
void Press(const MessageBoxSeen& box, int buttonId = IDOK);
// Presses a button of a dialog without waiting for the dialog to close.
void PressButton(HWND dialog, int buttonId);
void WaitUntilGone(HWND window, std::chrono::milliseconds timeout = kPatience);

// Controls by their stable id, anywhere below `window`.
HWND Control(HWND window, ControlId id);
std::string Text(HWND window);
void SetText(HWND window, const std::string& text);
// Posted: a dialog that the click opens does not block the driver.
void Click(HWND button);
// Sent: returns when the button's handler has run.
void ClickAndWait(HWND button);
// Returns once the window's thread has handled everything it was busy with.
void Sync(HWND window);
bool IsChecked(HWND button);
// The control that has the keyboard focus in the thread of `window`.
HWND FocusedControl(HWND window);
bool IsVisible(HWND window);
std::string ClassOf(HWND window);

// List controls of another process.
std::vector<std::string> ListViewCaptions(HWND listView);
void SelectListViewItems(HWND listView, const std::vector<int>& indexes);
std::vector<std::string> ListBoxItems(HWND listBox);

// The open-file dialog: chooses `names` in `folder` (several as "\"a\" \"b\""), or cancels.
void ChooseFiles(const Process& process, const std::string& folder, const std::string& names);
void CancelOpenDialog(const Process& process);

// The shell's folder browser: the dialog, and the text of the folder selected in its tree,
// once one is.
HWND WaitForFolderBrowser(const Process& process);
std::string SelectedFolderName(HWND browser);

// Saves what the window shows as a bitmap file, for people to look at.
void Screenshot(HWND window, const std::string& name);
// The share of a control's pixels that differ from the page colour: what a picture
// drawn in it covers.
double PictureCoverage(HWND control);
// The share of a control's pixels in `colour`, among its columns from `fromX` to `toX`
// (fractions of its width, as the screen shows it).
double ShareOfColour(HWND control, COLORREF colour, double fromX = 0, double toX = 1);

// The same place in the work folder, reached through a second drive letter.
std::string OnSecondDrive(const std::string& path);

// What a shell link starts, read back through the shell's link object.
testing_support::LinkInfo ReadLink(const std::string& path);
// The text with its ASCII letters in lower case, as links and file types name the
// installed program.
std::string LowerAscii(std::string text);
// The user's shell folder of that "Shell Folders" value, such as "Desktop".
std::string UserShellFolder(const std::string& name);
using testing_support::FilesIn;

// The string values of a key (64-bit view), by name; nothing when the key is missing.
std::optional<std::vector<std::pair<std::string, std::string>>> RegistryValues(HKEY root, const std::string& key);
// One string value of a key (64-bit view); nothing when it is missing or no string.
std::optional<std::string> RegistryString(HKEY root, const std::string& key, const std::string& name);
void DeleteRegistryKey(HKEY root, const std::string& key);
// The entries of a folder's access list, in the system's descriptor language.
std::string AccessListOf(const std::string& folder);
// True when the file's stored PE checksum matches its contents.
bool ChecksumMatches(const std::string& path);
// Stores the checksum of the file's present contents, as compiling does.
void StoreChecksum(const std::string& path);

// A path of the test prefix's drive Z:, which is this machine's root, as Linux names it.
std::string UnixPath(const std::string& windowsPath);
std::string ShellQuoted(const std::string& text);
// Runs a Linux command line to its end, with `folder` for its files; its exit status and
// what it wrote to stderr.
std::pair<std::string, std::string> RunLinux(const std::string& folder, const std::string& command);

}  // namespace kolvane::e2e
