#pragma once
// The names of the files in a folder, for tests and benchmarks that look at what a run left.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kolvane::testing_support {

// A path (ANSI) in a form the wide calls take at any length: a long one must be absolute.
// In the code page the caller's strings are in: UTF-8 for the end-to-end driver.
inline std::wstring WideText(const std::string& text) {
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                               nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        static_cast<int>(wide.size()));
    return wide;
}

inline std::string NarrowText(const std::wstring& text) {
    std::string narrow(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                              nullptr, 0, nullptr, nullptr)),
                       '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        static_cast<int>(narrow.size()), nullptr, nullptr);
    return narrow;
}

inline std::wstring LongPathForm(const std::string& path) {
    const std::wstring wide = WideText(path);
    return wide.size() < MAX_PATH - 12 ? wide : L"\\\\?\\" + wide;
}

// The files (not folders) in `folder`, by name, sorted; `folder` ends with a backslash.
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((LongPathForm(folder) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        char name[MAX_PATH * 2];
        const int length = WideCharToMultiByte(CP_ACP, 0, found.cFileName, -1, name, sizeof name, nullptr, nullptr);
        names.emplace_back(name, length > 0 ? length - 1 : 0);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kolvane::testing_support
