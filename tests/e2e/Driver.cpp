/*
 * Helpers through which the end-to-end tests drive programs under Wine. They start and end
 * processes, find a process's visible windows and controls by polling, read and set their text,
 * press buttons, take screenshots, and read files, links, registry values, access lists and image
 * checksums. Folders come from the environment variables KOLVANE_E2E_WORK,
 * KOLVANE_E2E_SECOND_DRIVE, KOLVANE_PROGRAM and KOLVANE_SCREENSHOTS, and a missing one throws.
 * Waits poll every 50 ms up to a deadline, and every sent message has a 5-second limit, so a hung
 * program fails a test instead of hanging it. Text crosses processes as UTF-16 and is converted to
 * UTF-8 here, and structures a control must read are placed in its process's memory.
 */
#include "Driver.h"

#include <aclapi.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <imagehlp.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/RemoveTree_win.h"

namespace kolvane::e2e {

namespace {

// The pause between two checks in WaitFor.
constexpr auto kPoll = 50ms;
// The limit on every message sent to another process, so that a hung window cannot hang the
// driver.
constexpr UINT kSyncTimeoutMs = 5000;

// Throws when the variable is unset or empty, so a test fails early with the variable's name.
std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

// Checks first, so a condition that already holds returns at once without sleeping; false means
// the deadline passed while the condition was still false.
template <typename Predicate>
bool WaitFor(Predicate&& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

struct WindowSearch {
    // Collects only top-level windows, since the search goes through EnumWindows.
    DWORD process;  // 0: any process
    std::vector<HWND> found;
};

BOOL CALLBACK CollectVisible(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<WindowSearch*>(parameter);
    if ((search.process == 0 || ProcessOf(window) == search.process) && IsWindowVisible(window))
        search.found.push_back(window);
    return TRUE;
}

std::vector<HWND> VisibleWindowsOf(DWORD process) {
    WindowSearch search{process, {}};
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct ChildSearch {
    int id;
    HWND found;
};

// Ends the enumeration at the first match; EnumChildWindows also visits nested children, so a
// control inside a panel is found too.
BOOL CALLBACK FindChild(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<ChildSearch*>(parameter);
    if (GetDlgCtrlID(window) == search.id) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK DescribeChild(HWND window, LPARAM parameter) {
    auto& out = *reinterpret_cast<std::ostringstream*>(parameter);
    out << "    " << ClassOf(window) << " id=" << GetDlgCtrlID(window) << " \"" << Text(window) << "\""
        << (IsWindowVisible(window) ? "" : " hidden") << (IsWindowEnabled(window) ? "" : " disabled")
        << "\n";
    return TRUE;
}

// Lists each visible top-level window of the process and every child beneath it, with hidden and
// disabled marks; used in failure messages.
std::string DescribeWindowsOf(DWORD process) {
    std::ostringstream out;
    for (HWND window : VisibleWindowsOf(process)) {
        out << "  " << ClassOf(window) << " \"" << Text(window) << "\""
            << (IsWindowEnabled(window) ? "" : " disabled") << "\n";
        EnumChildWindows(window, DescribeChild, reinterpret_cast<LPARAM>(&out));
    }
    return out.str();
}

// A match must be visible, of the class, enabled and, unless `caption` is empty, captioned
// exactly; a window disabled behind a modal box is passed over, and of several matches the last
// one enumerated wins.
HWND WaitForWindowOf(DWORD process, const std::string& windowClass, const std::string& caption,
                     std::chrono::milliseconds timeout) {
    HWND match = nullptr;
    WaitFor(
        [&] {
            for (HWND window : VisibleWindowsOf(process))
                if (ClassOf(window) == windowClass && IsWindowEnabled(window) &&
                    (caption.empty() || Text(window) == caption))
                    match = window;
            return match != nullptr;
        },
        timeout);
    if (!match)
        throw std::runtime_error("no window " + windowClass + " \"" + caption + "\"; seen:\n" +
                                 DescribeWindowsOf(process));
    DWORD_PTR ignored;
    // The WM_NULL round trip returns once the window's thread answers messages, so the window is
    // handed back only when its program is answering again.
    SendMessageTimeoutA(match, WM_NULL, 0, 0, SMTO_NORMAL, kSyncTimeoutMs, &ignored);
    return match;
}

// Returns an empty string when the path cannot be queried; on success QueryFullProcessImageNameA
// sets `length` to the characters written.
std::string ImagePathOf(HANDLE process) {
    char path[MAX_PATH];
    DWORD length = sizeof path;
    if (!QueryFullProcessImageNameA(process, 0, path, &length)) return "";
    return std::string(path, length);
}

}  // namespace

// Removes any earlier contents, then creates the folder with its parents; the result ends in a
// backslash, e.g. "<work>\\a\\b\\" for "a\\b", and RemoveTree is given the path without it.
std::string FreshFolder(const std::string& name) {
    const std::string folder = Setting("KOLVANE_E2E_WORK") + "\\" + name + "\\";
    testing_support::RemoveTree(folder.substr(0, folder.size() - 1));
    SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    return folder;
}

// Byte 2 of the program holds the role; at() throws if the file has fewer than three bytes.
std::string CopyProgram(const std::string& folder, char role, const std::string& name) {
    std::string bytes = ReadFileBytes(Setting("KOLVANE_PROGRAM"));
    bytes.at(2) = role;
    WriteFileBytes(folder + name, bytes);
    return folder + name;
}

// Through the wide calls: the C library's own file calls do not take every name in the
// driver's code page.
std::string ReadFileBytes(const std::string& path) {
    // The share flags let a file be read while another process holds it open for writing or
    // deletion.
    HANDLE file = CreateFileW(testing_support::LongPathForm(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS replaces any earlier file, and a short write throws as a failure does.
    HANDLE file = CreateFileW(testing_support::LongPathForm(path).c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool whole = file != INVALID_HANDLE_VALUE &&
                       WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!whole) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(testing_support::LongPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Process::Process(const std::string& exe, const std::string& arguments, const std::string& folder) {
    // The program's path is quoted so that a path with spaces stays one argument.
    Start(exe, "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments), folder);
}

// No application name, so CreateProcessA takes the program from the command line itself.
Process::Process(const CommandLine& command) { Start("", command.text, ""); }

Process::Process(const WideCommandLine& command) {
    // Copied into a writable buffer, since CreateProcessW may change the command line it is given;
    // unlike Start, this makes a single attempt.
    std::wstring commandLine = command.text;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info_))
        throw std::runtime_error("cannot start a program (error " + std::to_string(GetLastError()) + ")");
}

// `commandLine` is taken by value because CreateProcessA needs a writable buffer. Up to three
// attempts are made, 500 ms apart, and the third failure throws.
void Process::Start(const std::string& exe, std::string commandLine, const std::string& folder) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Once, in a full run on another machine, Wine failed to start a setup that had started
    // a moment before, which hundreds of runs here never showed again. A start is tried a few
    // times and every failure is told, so that only a program that cannot start fails a test.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(exe.empty() ? nullptr : exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &info_))
            return;
        const std::string failure =
            "cannot start " + commandLine + " (error " + std::to_string(GetLastError()) + ")";
        if (attempt == 3) throw std::runtime_error(failure);
        std::fprintf(stderr, "%s, trying again\n", failure.c_str());
        std::this_thread::sleep_for(500ms);
    }
}

// Attaches to a running process with just the rights to wait for it, end it and query it; no
// thread handle is opened, so the destructor closes only the process handle.
Process::Process(DWORD processId) {
    info_.hProcess = OpenProcess(
        SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!info_.hProcess)
        throw std::runtime_error("cannot open process " + std::to_string(processId));
    info_.dwProcessId = processId;
}

// A process still running when its Process goes out of scope is ended with code 99, and the
// destructor waits up to 5 seconds for it to go.
Process::~Process() {
    if (Running()) {
        TerminateProcess(info_.hProcess, 99);
        WaitForSingleObject(info_.hProcess, 5000);
    }
    if (info_.hThread) CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

bool Process::Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

// nullopt means the process was still running at the timeout; otherwise its exit code.
std::optional<DWORD> Process::WaitForExit(std::chrono::milliseconds timeout) {
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

std::string Process::ExecutablePath() const { return ImagePathOf(info_.hProcess); }

std::vector<HWND> Process::VisibleWindows() const { return VisibleWindowsOf(info_.dwProcessId); }

// Polls every 20 ms; the first visible window fails the test and returns 0xFFFFFFFF at once,
// leaving the process for its owner to end.
DWORD RunUnseen(Process& process) {
    std::optional<DWORD> exitCode;
    while (!(exitCode = process.WaitForExit(std::chrono::milliseconds(20)))) {
        const std::vector<HWND> shown = process.VisibleWindows();
        EXPECT_TRUE(shown.empty()) << process.DescribeWindows();
        if (!shown.empty()) return static_cast<DWORD>(-1);
    }
    return *exitCode;
}

// The process is ended by its destructor here if a window stopped the wait.
DWORD RunUnseen(const std::string& program, const std::string& arguments) {
    Process process(program, arguments);
    return RunUnseen(process);
}

HWND Process::WaitForWindow(const std::string& windowClass, const std::string& caption,
                            std::chrono::milliseconds timeout) const {
    return WaitForWindowOf(info_.dwProcessId, windowClass, caption, timeout);
}

std::string Process::DescribeWindows() const { return DescribeWindowsOf(info_.dwProcessId); }

// Compares full image paths without regard to case; each match is ended as its Process leaves
// scope, and a constructor that throws means the process ended before it could be opened.
void EndProcessesRunning(const std::string& executable) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!handle) continue;
        const bool match = lstrcmpiA(ImagePathOf(handle).c_str(), executable.c_str()) == 0;
        CloseHandle(handle);
        if (!match) continue;
        try {
            Process ending(entry.th32ProcessID);  // ended as it goes out of scope
        } catch (const std::runtime_error&) {
            // it ended meanwhile
        }
    }
    CloseHandle(snapshot);
}

// Process id 0 makes the search take windows of any process.
HWND WaitForAnyWindow(const std::string& windowClass, std::chrono::milliseconds timeout) {
    return WaitForWindowOf(0, windowClass, "", timeout);
}

// Unlike WaitForWindow, it does not wait and does not require the window to be visible or enabled;
// it takes the first match and throws if there is none.
HWND WindowOfProcess(const Process& process, const std::string& windowClass) {
    struct Search {
        DWORD processId;
        const std::string& windowClass;
        HWND found;
    } search{process.Id(), windowClass, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(parameter);
            if (ProcessOf(window) != wanted.processId || ClassOf(window) != wanted.windowClass) return TRUE;
            wanted.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) throw std::runtime_error("the process has no window of class " + windowClass);
    return search.found;
}

DWORD ProcessOf(HWND window) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner;
}

MessageBoxSeen WaitForMessageBox(const Process& process, std::chrono::milliseconds timeout) {
    HWND box = process.WaitForWindow("#32770", "", timeout);
    // The box's caption is the text by default and is replaced only when the text static exists.
    MessageBoxSeen seen{box, Text(box), {}};
    // The text is the static with id 0xFFFF; the icon is a static too, with id 0x440.
    if (HWND text = GetDlgItem(box, 0xFFFF)) seen.text = Text(text);
    return seen;
}

// Posts the press, then waits for the box to close; WaitUntilGone throws if it stays open.
void Press(const MessageBoxSeen& box, int buttonId) {
    PressButton(box.window, buttonId);
    WaitUntilGone(box.window);
}

// Posted, so the caller is not held inside a handler that may open another modal window; a hidden
// or disabled button throws instead.
void PressButton(HWND dialog, int buttonId) {
    HWND button = GetDlgItem(dialog, buttonId);
    if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button))
        throw std::runtime_error("dialog \"" + Text(dialog) + "\" has no button " + std::to_string(buttonId));
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

namespace {

// Memory in the process that owns a window, for messages whose structures must lie there.
class RemoteMemory {
public:
    // Opens the owner process with read, write and allocation rights and commits `size` read-write
    // bytes there; a failure of either step throws.
    RemoteMemory(HWND window, size_t size) {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
        if (process_)
            address_ = static_cast<char*>(
                VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!address_) throw std::runtime_error("cannot reach the memory of the window's process");
    }
    ~RemoteMemory() {
        VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        CloseHandle(process_);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    // An address in the other process, which is only passed in messages and never dereferenced
    // here.
    char* Address(size_t offset = 0) const { return address_ + offset; }
    void Write(const void* data, size_t size, size_t offset = 0) {
        WriteProcessMemory(process_, address_ + offset, data, size, nullptr);
    }
    void Read(void* data, size_t size, size_t offset = 0) const {
        ReadProcessMemory(process_, address_ + offset, data, size, nullptr);
    }

private:
    HANDLE process_ = nullptr;
    char* address_ = nullptr;
};

// The text room for remote and list box items, in characters.
constexpr size_t kTextRoom = 1024;
// The file-name box of the open dialog, and the tree of the folder browser.
constexpr int kFileNameBox = 0x47C;
constexpr int kFolderTree = 0x3741;
constexpr char kOpenCaption[] = "Open";

// An item's text: the structure and its text buffer side by side in the other process.
template <typename Item>
std::string RemoteItemText(HWND control, UINT message, WPARAM index, Item item) {
    // In UTF-16: Wine hands an ANSI caller the other process's code page, not the driver's.
    RemoteMemory memory(control, sizeof item + kTextRoom * sizeof(wchar_t));
    // Lays out the structure at offset 0 and its text buffer right after it, e.g. sizeof(LVITEMW)
    // bytes followed by 2048 bytes of text; `item` is a copy, so the caller's structure stays
    // unchanged.
    item.pszText = reinterpret_cast<wchar_t*>(memory.Address(sizeof item));
    item.cchTextMax = kTextRoom;
    memory.Write(&item, sizeof item);
    SendMessageW(control, message, index, reinterpret_cast<LPARAM>(memory.Address()));
    wchar_t text[kTextRoom] = L"";
    // Reads one character less than the room, so the last element stays L'\0' and even a full
    // buffer ends there.
    memory.Read(text, sizeof text - sizeof(wchar_t), sizeof item);
    return testing_support::NarrowText(text);
}

// Looks only at the dialog's immediate children, unlike Control, which also searches nested
// children.
HWND DirectChild(HWND dialog, int id) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgCtrlID(child) == id) return child;
    throw std::runtime_error("dialog \"" + Text(dialog) + "\" has no control " + std::to_string(id));
}

}  // namespace

// Reads the text of each item's first column, since the zeroed LVITEMW names subitem 0.
std::vector<std::string> ListViewCaptions(HWND listView) {
    std::vector<std::string> captions;
    const int count = static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMW item{};
        captions.push_back(RemoteItemText(listView, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), item));
    }
    return captions;
}

// One remote structure is reused for every index; only the selected bit is set, so items already
// selected stay selected.
void SelectListViewItems(HWND listView, const std::vector<int>& indexes) {
    RemoteMemory memory(listView, sizeof(LVITEMA));
    for (int index : indexes) {
        LVITEMA item{};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        memory.Write(&item, sizeof item);
        SendMessageA(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(memory.Address()));
    }
}

std::vector<std::string> ListBoxItems(HWND listBox) {
    std::vector<std::string> items;
    const LRESULT count = SendMessageA(listBox, LB_GETCOUNT, 0, 0);
    // Wine hands list box text across processes as UTF-16 even to an ANSI caller, so ask
    // for it as such and convert.
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t wide[kTextRoom] = L"";
        // The local buffer is passed straight to LB_GETTEXT, and the UTF-16 text is then turned
        // into the driver's code page in a buffer twice its size.
        SendMessageW(listBox, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(wide));
        char text[kTextRoom * 2] = "";
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
        items.push_back(text);
    }
    return items;
}

// Types the folder and confirms it, waiting until the dialog has handled that, then types the
// names and presses OK, and returns once the dialog has closed and its owner has answered a
// message.
void ChooseFiles(const Process& process, const std::string& folder, const std::string& names) {
    HWND dialog = process.WaitForWindow("#32770", kOpenCaption);
    HWND nameBox = DirectChild(dialog, kFileNameBox);
    // A folder typed into the name box and confirmed opens there; sent, so that the
    // dialog has moved before the names are typed.
    SetText(nameBox, folder);
    DWORD_PTR ignored;
    SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)), SMTO_NORMAL, kSyncTimeoutMs,
                        &ignored);
    SetText(nameBox, names);
    HWND owner = GetWindow(dialog, GW_OWNER);
    PressButton(dialog, IDOK);
    WaitUntilGone(dialog);
    Sync(owner);
}

// Presses Cancel, waits for the dialog to close, then lets its owner answer before returning.
void CancelOpenDialog(const Process& process) {
    HWND dialog = process.WaitForWindow("#32770", kOpenCaption);
    HWND owner = GetWindow(dialog, GW_OWNER);
    PressButton(dialog, IDCANCEL);
    WaitUntilGone(dialog);
    Sync(owner);
}

// Tells the folder browser from other dialogs by its tree control, waiting up to kPatience for it
// to appear.
HWND WaitForFolderBrowser(const Process& process) {
    HWND browser = nullptr;
    WaitFor(
        [&] {
            for (HWND window : process.VisibleWindows())
                if (ClassOf(window) == "#32770" && GetDlgItem(window, kFolderTree)) browser = window;
            return browser != nullptr;
        },
        kPatience);
    if (!browser) throw std::runtime_error("no folder browser; seen:\n" + process.DescribeWindows());
    return browser;
}

// Waits up to kPatience for the tree to have a selected item and returns an empty string if none
// appears.
std::string SelectedFolderName(HWND browser) {
    HWND tree = GetDlgItem(browser, kFolderTree);
    HTREEITEM selected = nullptr;
    WaitFor(
        [&] {
            selected = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
            return selected != nullptr;
        },
        kPatience);
    if (!selected) return {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = selected;
    return RemoteItemText(tree, TVM_GETITEMW, 0, item);
}

void WaitUntilGone(HWND window, std::chrono::milliseconds timeout) {
    if (!WaitFor([&] { return !IsWindow(window); }, timeout))
        throw std::runtime_error("window \"" + Text(window) + "\" does not close");
}

// Searches nested children as well and returns the first match in enumeration order.
HWND Control(HWND window, ControlId id) {
    ChildSearch search{id.value, nullptr};
    EnumChildWindows(window, FindChild, reinterpret_cast<LPARAM>(&search));
    if (!search.found) throw std::runtime_error("no control with id " + std::to_string(id.value));
    return search.found;
}

// In UTF-16, converted here: Wine turns another process's text into the driver's code page
// by its own, which is not the driver's UTF-8.
std::string Text(HWND window) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kSyncTimeoutMs, &length);
    // One more character than the length for the terminator, trimmed again to what was copied; if
    // the length query times out, the result is empty.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, kSyncTimeoutMs, &copied);
    text.resize(copied);
    // Each UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its
    // two units, so the buffer is always large enough before it is cut to the converted size.
    std::string utf8(text.size() * 3, '\0');
    utf8.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                        utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

// Sent rather than posted, so the text is in place when this returns or when the 5-second limit
// runs out.
void SetText(HWND window, const std::string& text) {
    const std::wstring wide = testing_support::WideText(text);
    DWORD_PTR ignored;
    SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_NORMAL,
                        kSyncTimeoutMs, &ignored);
}

namespace {

void CheckPressable(HWND button) {
    if (!IsWindowVisible(button) || !IsWindowEnabled(button))
        throw std::runtime_error("button \"" + Text(button) + "\" cannot be pressed");
}

}  // namespace

// Posted to the parent as a click notification, returning at once; used where the click opens a
// modal window.
void Click(HWND button) {
    CheckPressable(button);
    PostMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

// Sent, so this returns once the parent has handled the click, or after the 5-second limit.
void ClickAndWait(HWND button) {
    CheckPressable(button);
    DWORD_PTR ignored;
    SendMessageTimeoutA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                        reinterpret_cast<LPARAM>(button), SMTO_NORMAL, kSyncTimeoutMs, &ignored);
}

// Returns once the window's thread has answered a WM_NULL, or after 5 seconds.
void Sync(HWND window) {
    DWORD_PTR ignored;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kSyncTimeoutMs, &ignored);
}

// Asks the window's GUI thread which control has the focus; null when the thread has none.
HWND FocusedControl(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

bool IsChecked(HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

bool IsVisible(HWND window) { return IsWindowVisible(window) != FALSE; }

// GetClassNameA returns 0 on failure, which gives an empty name.
std::string ClassOf(HWND window) {
    char name[256];
    return std::string(name, static_cast<size_t>(GetClassNameA(window, name, sizeof name)));
}

namespace {

// What the screen shows in `frame`, as rows of 24-bit pixels from the bottom up.
struct ScreenCapture {
    explicit ScreenCapture(const RECT& frame)
        : width(frame.right - frame.left), height(frame.bottom - frame.top), rowBytes((width * 3 + 3) & ~3) {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
        SelectObject(memory, old);
        header.biSize = sizeof header;
        header.biWidth = width;
        // A positive height makes the bitmap bottom-up, which At undoes by counting rows from the
        // end.
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = 24;
        pixels.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), '\0');
        GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                  reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }

    COLORREF At(int x, int y) const {
        const auto* pixel = reinterpret_cast<const BYTE*>(pixels.data()) + (height - 1 - y) * rowBytes + x * 3;
        // Stored as blue, green, red, so the bytes are reversed into a COLORREF.
        return RGB(pixel[2], pixel[1], pixel[0]);
    }

    int width;
    int height;
    int rowBytes;
    BITMAPINFOHEADER header{};
    std::string pixels;
};

// Repaints the window and its children now, then waits 300 ms before its rectangle is read and
// captured.
RECT RepaintedFrame(HWND window) {
    // A window found a moment ago may not have painted yet.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::this_thread::sleep_for(300ms);
    RECT frame;
    GetWindowRect(window, &frame);
    return frame;
}

}  // namespace

void Screenshot(HWND window, const std::string& name) {
    const ScreenCapture capture(RepaintedFrame(window));
    // File header, info header, then the pixels: the pixel offset is the size of the two headers,
    // and the file size adds the pixels to that.
    BITMAPFILEHEADER file{0x4D42,
                          static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof capture.header + capture.pixels.size()),
                          0, 0, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof capture.header)};
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&capture.header), sizeof capture.header);
    bytes += capture.pixels;
    WriteFileBytes(Setting("KOLVANE_SCREENSHOTS") + "\\" + name + ".bmp", bytes);
}

// fromX and toX are fractions of the width: at 200 pixels, 0.25 to 0.5 takes columns 50 to 99 of
// every row; an empty range gives 0.
double ShareOfColour(HWND control, COLORREF colour, double fromX, double toX) {
    const ScreenCapture capture(RepaintedFrame(control));
    const int first = static_cast<int>(fromX * capture.width);
    const int end = static_cast<int>(toX * capture.width);
    int matching = 0;
    for (int y = 0; y < capture.height; ++y)
        for (int x = first; x < end; ++x) matching += capture.At(x, y) == colour;
    const int pixels = (end - first) * capture.height;
    return pixels > 0 ? static_cast<double>(matching) / pixels : 0;
}

double PictureCoverage(HWND control) {
    // The share of pixels in that range that differ from the button face colour.
    return 1 - ShareOfColour(control, GetSysColor(COLOR_BTNFACE));
}

// Swaps the work folder's prefix for the second drive's, e.g. "<work>\\x\\setup.exe" becomes
// "<second drive>\\x\\setup.exe"; the prefix must match exactly, case included, or this throws.
std::string OnSecondDrive(const std::string& path) {
    const std::string work = Setting("KOLVANE_E2E_WORK");
    if (path.compare(0, work.size(), work) != 0) throw std::runtime_error(path + " is not in the work folder");
    return Setting("KOLVANE_E2E_SECOND_DRIVE") + path.substr(work.size());
}

testing_support::LinkInfo ReadLink(const std::string& path) {
    // COM is initialised on each call, and the result of CoInitialize is not checked.
    CoInitialize(nullptr);
    const std::optional<testing_support::LinkInfo> link = testing_support::ReadLink(path);
    if (!link) throw std::runtime_error("cannot read the link " + path);
    return *link;
}

std::string UserShellFolder(const std::string& name) {
    char value[MAX_PATH * 2] = {};
    DWORD size = sizeof value;
    RegGetValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 name.c_str(), RRF_RT_REG_SZ, nullptr, value, &size);
    // The buffer starts zeroed, so a missing value gives an empty string.
    return value;
}

std::optional<std::vector<std::pair<std::string, std::string>>> RegistryValues(HKEY root, const std::string& key) {
    HKEY opened = nullptr;
    // Reads the 64-bit view; a missing key gives nullopt, while a key with no values gives an
    // empty list.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> values;
    for (DWORD index = 0;; ++index) {
        char name[512];
        DWORD nameLength = sizeof name;
        char data[4096] = {};
        // One byte less than the buffer, so data without its own terminator still ends in a zero
        // before it is made a string.
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        if (RegEnumValueA(opened, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataLength) != ERROR_SUCCESS)
            break;
        values.emplace_back(name, data);
    }
    RegCloseKey(opened);
    // Sorted by name, then by data, so results compare the same whatever order the registry lists
    // them in.
    std::sort(values.begin(), values.end());
    return values;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Only REG_SZ is accepted; a missing key, a missing value or another type gives nullopt.
std::optional<std::string> RegistryString(HKEY root, const std::string& key, const std::string& name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) return std::nullopt;
    char value[4096];
    DWORD size = sizeof value;
    const LONG status = RegGetValueA(opened, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, value, &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return std::string(value);
}

// The folder's access list as SDDL text, with "(unreadable)" when it cannot be read and "(none)"
// when the text cannot be made.
std::string AccessListOf(const std::string& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return "(unreadable)";
    char* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
    const std::string list = text ? text : "(none)";
    LocalFree(text);
    LocalFree(descriptor);
    return list;
}

// Deletes the key with every subkey and value; a missing key is not reported.
void DeleteRegistryKey(HKEY root, const std::string& key) { RegDeleteTreeA(root, key.c_str()); }

void StoreChecksum(const std::string& path) {
    DWORD stored = 0;
    DWORD computed = 0;
    if (MapFileAndCheckSumA(path.c_str(), &stored, &computed) != CHECKSUM_SUCCESS)
        throw std::runtime_error("cannot sum " + path);
    std::string bytes = ReadFileBytes(path);
    uint32_t peOffset = 0;
    std::memcpy(&peOffset, bytes.data() + 0x3C, 4);
    // The sum is written at the same place that ZeroChecksum in the tests clears: 24 bytes past
    // the PE header's offset and 64 into the optional header.
    std::memcpy(bytes.data() + peOffset + 24 + 64, &computed, 4);
    WriteFileBytes(path, bytes);
}

bool ChecksumMatches(const std::string& path) {
    DWORD stored = 0;
    DWORD computed = 0;
    // True only when the stored value equals the sum of the file as it is.
    return MapFileAndCheckSumA(path.c_str(), &stored, &computed) == CHECKSUM_SUCCESS && stored == computed;
}

// A path of the test prefix's drive Z:, which is this machine's root, as Linux names it.
std::string UnixPath(const std::string& windowsPath) {
    // Drops the drive letter and its colon, e.g. "Z:\\tmp\\run.sh" becomes "/tmp/run.sh".
    std::string path = windowsPath.substr(2);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string ShellQuoted(const std::string& text) {
    // Wraps the text in single quotes for the shell.
    return "'" + text + "'";
}

// Runs a Linux command line to its end and returns its exit status and what it wrote to
// stderr. Wine starts Linux programs but hands back no process to wait for, so a shell runs
// the command and leaves the status in a file.
std::pair<std::string, std::string> RunLinux(const std::string& folder,
                                             const std::string& command) {
    const std::string status = folder + "status", log = folder + "stderr";
    // The status of an earlier command in the folder would be taken for this one's.
    DeleteFileA(status.c_str());
    // The script writes the status to a ".new" file and then renames it, so the status file
    // appears only once it is complete.
    WriteFileBytes(folder + "run.sh", command + " 2>" + ShellQuoted(UnixPath(log)) + "\necho $? >" +
                                          ShellQuoted(UnixPath(status)) + ".new && mv " +
                                          ShellQuoted(UnixPath(status)) + ".new " +
                                          ShellQuoted(UnixPath(status)) + "\n");
    Process shell("Z:\\bin\\sh", "\"" + UnixPath(folder + "run.sh") + "\"");
    // Polls every 50 ms for up to 60 seconds; without a status file the result is "(still
    // running)".
    for (int waited = 0; !FileExists(status) && waited < 60000; waited += 50) Sleep(50);
    if (!FileExists(status)) return {"(still running)", ""};
    std::string code = ReadFileBytes(status);
    // Trailing newlines are removed, so a status written by echo reads as "0", not "0\n".
    code.erase(code.find_last_not_of('\n') + 1);
    return {code, ReadFileBytes(log)};
}

}  // namespace kolvane::e2e
