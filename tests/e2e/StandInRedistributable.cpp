// A stand-in for a runtime's redistributable in the end-to-end tests. It ends with the code
// the test wrote into its control folder (0 when none), records how it was started, and,
// when the code means the runtime was installed, records that runtime as Windows does.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "StandInControl.h"
#include "StandInVersion.h"

namespace {

// Measures the length first and then converts. Empty input gives a size of 0, so the result is an
// empty string.
std::string Utf8(const std::wstring& text) {
    std::string out(
        static_cast<size_t>(WideCharToMultiByte(
            CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                        static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

std::wstring OwnPath() {
    // The buffer holds 32768 wide characters, room for an extended-length path. It is then cut to
    // the count GetModuleFileNameW returns.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// The access list of the folder it runs from, in the descriptor language.
std::string FolderAccessList(const std::wstring& program) {
    // The folder is everything before the last backslash of the program's own path.
    const std::wstring folder = program.substr(0, program.rfind(L'\\'));
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return "(unreadable)";
    wchar_t* text = nullptr;
    // "(unreadable)" stands for either failure, so the record line always has its three
    // tab-separated fields.
    std::string result = "(unreadable)";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = Utf8(text);
        LocalFree(text);
    }
    // The descriptor is freed whether or not the conversion succeeded.
    LocalFree(descriptor);
    return result;
}

DWORD RequestedCode() {
    HANDLE file = CreateFileA(kStandInExitCodeFile, GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // Reads at most 31 bytes, so the zeroed buffer stays terminated. strtoul returns 0 for text
    // that holds no number, just as a missing file does.
    char text[32] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
}

void AppendRecord(const std::string& line) {
    // OPEN_ALWAYS with FILE_APPEND_DATA creates the file on the first start and appends to it
    // after that, so each start adds its own line.
    HANDLE file = CreateFileA(kStandInRecordFile, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

void RecordRuntime() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kStandInRuntimeKey, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const std::pair<const char*, DWORD> values[] = {{"Installed", 1},
                                                    {"Major", KOLVANE_STANDIN_MAJOR},
                                                    {"Minor", KOLVANE_STANDIN_MINOR},
                                                    {"Bld", KOLVANE_STANDIN_BUILD}};
    for (const auto& [name, value] : values)
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    RegCloseKey(key);
}

}  // namespace

int main() {
    const std::wstring program = OwnPath();
    // The start is recorded before the exit code is read, so every start leaves a line whatever
    // code it ends with.
    AppendRecord(Utf8(GetCommandLineW()) + "\t" + Utf8(program) + "\t" + FolderAccessList(program) +
                 "\n");
    const DWORD code = RequestedCode();
    // Only 0 and 3010 write the runtime key; any other code ends the run without it.
    if (code == 0 || code == 3010) RecordRuntime();
    return static_cast<int>(code);
}
