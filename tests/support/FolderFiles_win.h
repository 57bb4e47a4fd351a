#pragma once
// The names of the files in a folder, for tests and benchmarks that look at what a run left.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kolvane::testing_support {

// The files (not folders) in `folder`, by name, sorted; `folder` ends with a backslash.
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kolvane::testing_support
