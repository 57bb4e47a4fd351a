// The copy limit: what plain file operations cost for the work a setup tool does, done by the
// least program that does it. Prints the seconds its work took, without its own start.
// Usage: file_limit concat OUTPUT_FILE FOLDER   (the files of FOLDER, by name, into one file)
//        file_limit copy FOLDER DESTINATION     (each file of FOLDER into DESTINATION)
//        file_limit delete FOLDER               (each file of FOLDER)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "FolderFiles_win.h"

namespace {

using kolvane::testing_support::FilesIn;

constexpr DWORD kBuffer = 1u << 20;

HANDLE Create(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
}

bool CopyInto(HANDLE out, const std::string& path, std::vector<char>& buffer) {
    HANDLE in = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0, written = 0;
    bool ok = true;
    while (ok && ReadFile(in, buffer.data(), kBuffer, &got, nullptr) && got > 0)
        ok = WriteFile(out, buffer.data(), got, &written, nullptr) && written == got;
    CloseHandle(in);
    return ok;
}

std::string InFolder(std::string folder) { return folder.ends_with('\\') ? folder : folder + '\\'; }

bool Run(int argc, char** argv) {
    const std::string mode = argv[1];
    std::vector<char> buffer(kBuffer);
    if (mode == "concat" && argc == 4) {
        HANDLE out = Create(argv[2]);
        if (out == INVALID_HANDLE_VALUE) return false;
        const std::string folder = InFolder(argv[3]);
        bool ok = true;
        for (const std::string& name : FilesIn(folder)) ok = ok && CopyInto(out, folder + name, buffer);
        CloseHandle(out);
        return ok;
    }
    if (mode == "copy" && argc == 4) {
        const std::string folder = InFolder(argv[2]), destination = InFolder(argv[3]);
        CreateDirectoryA(destination.c_str(), nullptr);
        for (const std::string& name : FilesIn(folder)) {
            HANDLE out = Create(destination + name);
            if (out == INVALID_HANDLE_VALUE) return false;
            const bool ok = CopyInto(out, folder + name, buffer);
            CloseHandle(out);
            if (!ok) return false;
        }
        return true;
    }
    if (mode == "delete" && argc == 3) {
        const std::string folder = InFolder(argv[2]);
        for (const std::string& name : FilesIn(folder))
            if (!DeleteFileA((folder + name).c_str())) return false;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const auto start = std::chrono::steady_clock::now();
    if (!Run(argc, argv)) return 1;
    std::printf("%.4f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
