/*
 * Lets callers pass UTF-8 paths to the wide file calls. Most calls route the path through
 * WidePath, which converts it (Wide throws on text that does not convert). When the path is long,
 * WidePath also makes it absolute and prefixed. Calls that answer with text go through AskWhole,
 * which grows a buffer until the answer fits and narrows it back to UTF-8. ChangeCurrentFolder and
 * FullPathOf convert without the prefix.
 */
#include "package/WideFiles_win.h"

#include "package/WideText_win.h"

namespace kolvane {

namespace {

// Below this, every call takes the path as it is (a folder must leave room for an 8.3 name).
constexpr size_t kShortPath = MAX_PATH - 12;

// Asks a system call that fills a buffer and tells the length it needs, until it fits.
template <typename Call>
std::string AskWhole(Call&& call) {
    // A returned length below the buffer size is the count written, without the terminator. A
    // larger one is the size needed, so the buffer grows to it plus one and the call repeats. For
    // a 300-character answer, 260 units gets 301, and 302 units then gets 300. Zero means failure
    // and gives an empty string.
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(static_cast<DWORD>(text.size()), text.data());
        if (length == 0) return {};
        if (length < text.size()) {
            text.resize(length);
            return Narrow(text);
        }
        text.resize(length + 1);
    }
}

}  // namespace

std::wstring WidePath(std::string_view path) {
    std::wstring wide = Wide(path);
    if (wide.size() < kShortPath || wide.starts_with(L"\\\\?\\")) return wide;
    // The prefixed form takes no relative parts: the system resolves them first.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    const DWORD length = needed ? GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr) : 0;
    if (length == 0 || length >= needed) return wide;
    full.resize(length);
    // "\\server\share\x" becomes "\\?\UNC\server\share\x".
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

HANDLE OpenPath(std::string_view path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                SECURITY_ATTRIBUTES* security) {
    return CreateFileW(WidePath(path).c_str(), access, share, security, disposition, flags,
                       nullptr);
}

DWORD AttributesOf(std::string_view path) {
    return GetFileAttributesW(WidePath(path).c_str());
}

bool SetAttributesOf(std::string_view path, DWORD attributes) {
    return SetFileAttributesW(WidePath(path).c_str(), attributes) != FALSE;
}

bool RemoveFile(std::string_view path) {
    return DeleteFileW(WidePath(path).c_str()) != FALSE;
}
bool MakeFolder(std::string_view path, SECURITY_ATTRIBUTES* security) {
    return CreateDirectoryW(WidePath(path).c_str(), security) != FALSE;
}
bool RemoveFolder(std::string_view path) {
    return RemoveDirectoryW(WidePath(path).c_str()) != FALSE;
}

bool MovePath(std::string_view from, std::string_view to, DWORD flags) {
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), flags) != FALSE;
}

bool ChangeCurrentFolder(std::string_view path) {
    return SetCurrentDirectoryW(Wide(path).c_str()) != FALSE;
}

std::string FullPathOf(std::string_view path) {
    const std::wstring wide = Wide(path);
    return AskWhole([&](DWORD size, wchar_t* buffer) {
        return GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
    });
}

std::string ModulePath(HMODULE module) {
    // This call tells no needed length: it fills the buffer and cuts the path.
    return AskWhole([&](DWORD size, wchar_t* buffer) {
        const DWORD length = GetModuleFileNameW(module, buffer, size);
        // A cut path comes back as exactly `size`; reporting twice that makes AskWhole grow the
        // buffer (260 to 521) and ask again.
        return length < size ? length : size * 2;
    });
}

std::string CurrentFolderPath() {
    // These two calls take the size before the buffer, as AskWhole calls it, so they are passed as
    // they are.
    return AskWhole(GetCurrentDirectoryW);
}
std::string TempFolderPath() {
    return AskWhole(GetTempPathW);
}

std::string LongPathOf(std::string_view path) {
    const std::string full = FullPathOf(path);
    // When the full path cannot be had, the caller's own text is returned.
    if (full.empty()) return std::string(path);
    const std::wstring wide = Wide(full);
    const std::string longPath = AskWhole(
        [&](DWORD size, wchar_t* buffer) { return GetLongPathNameW(wide.c_str(), buffer, size); });
    // GetLongPathNameW fails for a path that does not exist, so such a path keeps its full but
    // unchanged form.
    return longPath.empty() ? full : longPath;
}

std::string ShortPathOf(std::string_view path) {
    // WidePath may add the prefix, and the system's answer keeps it; the checks below strip it
    // again.
    const std::wstring wide = WidePath(path);
    std::string shortPath = AskWhole(
        [&](DWORD size, wchar_t* buffer) { return GetShortPathNameW(wide.c_str(), buffer, size); });
    if (shortPath.starts_with("\\\\?\\UNC\\")) return "\\\\" + shortPath.substr(8);
    if (shortPath.starts_with("\\\\?\\")) return shortPath.substr(4);
    return shortPath;
}

}  // namespace kolvane
