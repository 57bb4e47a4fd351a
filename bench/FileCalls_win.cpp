// What each file call costs per file, under wine64 as on Windows: the calls an installation
// makes for each of its files, each timed over many files of one folder, beside a bare
// round trip to the system (under Wine, every call that opens, renames or closes a file asks
// the wine server) and the install journal's own work per file.
// Usage: file_calls FOLDER [COUNT BYTES ROUNDS]   (FOLDER is made and emptied again;
//        by default 2,000 files of 10 KiB, five rounds; medians, in microseconds per file)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "installer/InstallJournal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each byte becomes one wide character of the same value, so only plain ASCII text keeps its
// meaning.
std::wstring Wide(const std::string& text) {
    return {text.begin(), text.end()};
}

// Names the bench's files by a kind letter and an index, all in one folder, and holds how many
// files each step goes over.
class Folder {
  public:
    Folder(std::string path, int count) : path_(std::move(path)), count_(count) {}
    // For kind 'a' and index 7 this gives PATH\a00007.bin; five digits keep the names the same
    // length up to 99,999 files.
    std::wstring Path(char kind, int i) const {
        char name[32];
        std::snprintf(name, sizeof name, "%c%05d.bin", kind, i);
        return Wide(path_) + L"\\" + Wide(name);
    }
    int Count() const { return count_; }

  private:
    std::string path_;
    int count_;
};

// Opens with the given disposition, writes all of bytes, and optionally flushes; a short write
// counts as failure, and the handle is closed whenever the open succeeded.
bool Write(const std::wstring& path, DWORD disposition, const std::string& bytes, bool flush) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    if (flush) ok = ok && FlushFileBuffers(file);
    return CloseHandle(file) && ok;
}

// One ReadFile call for the whole file: the buffer is made as large as every file the bench
// writes.
bool Read(const std::wstring& path, std::string& buffer) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    const bool ok = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
    return CloseHandle(file) && ok;
}

// One timed pass: its text labels the result row and also keys the per-round times.
struct Step {
    const char* what;
    // Does the call for file `i`; false when it did not do what it should.
    std::function<bool(int i)> call;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: see bench/FileCalls_win.cpp\n");
        return 2;
    }
    const std::string folderPath = argv[1];
    // With only FOLDER given, the defaults are 2,000 files of 10 KiB over five rounds.
    const int count = argc == 5 ? std::stoi(argv[2]) : 2000;
    const size_t bytes = argc == 5 ? std::stoul(argv[3]) : 10240;
    const int rounds = argc == 5 ? std::stoi(argv[4]) : 5;
    const Folder folder(folderPath, count);
    const std::string payload(bytes, 'x');
    std::string buffer(bytes, '\0');
    // A manual-reset event that is never set, so a zero wait on it always times out at once: the
    // cost of the call alone.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Shared by every round; each round's notes are committed after the timed steps.
    kolvane::InstallJournal journal;

    // In this order, each pass over every file: the steps before one make what it needs.
    const Step steps[] = {
        {"a round trip to the system alone (WaitForSingleObject)",
         [&](int) { return WaitForSingleObject(event, 0) == WAIT_TIMEOUT; }},
        {"create new, write, close (CREATE_NEW, a free name)",
         [&](int i) { return Write(folder.Path('a', i), CREATE_NEW, payload, false); }},
        {"create or replace, write, close (CREATE_ALWAYS: the copy limit)",
         [&](int i) { return Write(folder.Path('b', i), CREATE_ALWAYS, payload, false); }},
        {"create new, write, flush, close",
         [&](int i) { return Write(folder.Path('d', i), CREATE_NEW, payload, true); }},
        {"create new on a taken name (refused: the name is probed)",
         [&](int i) {
             // Succeeds only when the system refuses the name with ERROR_FILE_EXISTS, which the
             // 'a' files of the second step guarantee.
             return CreateFileW(folder.Path('a', i).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                0, nullptr) == INVALID_HANDLE_VALUE &&
                    GetLastError() == ERROR_FILE_EXISTS;
         }},
        {"attributes of a free name (GetFileAttributes)",
         [&](int i) {
             // No step ever makes a 'z' file, so the name stays free.
             return GetFileAttributesW(folder.Path('z', i).c_str()) == INVALID_FILE_ATTRIBUTES;
         }},
        {"attributes of a taken name (GetFileAttributes)",
         [&](int i) {
             return GetFileAttributesW(folder.Path('a', i).c_str()) != INVALID_FILE_ATTRIBUTES;
         }},
        {"attributes of a taken name spelled in other case",
         [&](int i) {
             // Capital 'A' names are never written; this passes only when names are matched
             // regardless of case.
             return GetFileAttributesW(folder.Path('A', i).c_str()) != INVALID_FILE_ATTRIBUTES;
         }},
        {"attributes and size (GetFileAttributesEx)",
         [&](int i) {
             WIN32_FILE_ATTRIBUTE_DATA data;
             return GetFileAttributesExW(folder.Path('a', i).c_str(), GetFileExInfoStandard,
                                         &data) != FALSE;
         }},
        {"open, read, close (the copy limit's source)",
         [&](int i) { return Read(folder.Path('a', i), buffer); }},
        {"rename to a free name (MoveFileEx)",
         [&](int i) {
             // The 'c' names are free again here, as the last step of the previous round deleted
             // them.
             return MoveFileExW(folder.Path('a', i).c_str(), folder.Path('c', i).c_str(), 0) !=
                    FALSE;
         }},
        {"rename over a file (MoveFileEx, MOVEFILE_REPLACE_EXISTING)",
         [&](int i) {
             // Replaces each 'c' file just made from 'a', leaving neither 'a' nor 'b' names
             // behind.
             return MoveFileExW(folder.Path('b', i).c_str(), folder.Path('c', i).c_str(),
                                MOVEFILE_REPLACE_EXISTING) != FALSE;
         }},
        {"delete, two files each (DeleteFile)",
         [&](int i) {
             // Removes the last 'c' and 'd' files, so the folder is empty for the next round's
             // CREATE_NEW and for the final RemoveDirectory; its per-file time covers two
             // deletions.
             return DeleteFileW(folder.Path('c', i).c_str()) &&
                    DeleteFileW(folder.Path('d', i).c_str());
         }},
        {"install journal: asked whether written, then noted (in memory)",
         [&](int i) {
             // Paths here are only strings, never files; a path the journal already reports as
             // written makes the step fail.
             const std::string path = folderPath + "\\f" + std::to_string(i) + ".bin";
             if (journal.Wrote(path)) return false;
             journal.FileCreated(path);
             return true;
         }},
    };

    CreateDirectoryW(Wide(folderPath).c_str(), nullptr);
    // Keyed by the address of each step's text, which is the same object every round, not by
    // comparing strings.
    std::map<const char*, std::vector<double>> perFile;
    for (int round = 0; round < rounds; ++round) {
        for (const Step& step : steps) {
            const auto start = Clock::now();
            // A whole pass over all files is timed and divided out: e.g. 0.4 s over 2,000 files
            // gives 200 µs per file.
            for (int i = 0; i < folder.Count(); ++i) {
                // The first failing call ends the bench with 1, printing the step, the file index
                // and the system's last error.
                if (!step.call(i)) {
                    std::fprintf(stderr, "%s: failed at file %d (error %lu)\n", step.what, i,
                                 GetLastError());
                    return 1;
                }
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            perFile[step.what].push_back(seconds * 1e6 / folder.Count());
        }
        // Journal file operations that touch nothing and report success, so Commit's work stays in
        // memory.
        struct NoFiles : kolvane::JournalFiles {
            bool RemoveFile(const std::string&) override { return true; }
            bool MoveOver(const std::string&, const std::string&) override { return true; }
            bool RemoveEmptyFolder(const std::string&) override { return true; }
        } none;
        journal.Commit(none);
    }
    RemoveDirectoryW(Wide(folderPath).c_str());
    std::printf("%d files of %zu bytes, medians of %d rounds:\n\n| call | per file |\n|---|---:|\n",
                count, bytes, rounds);
    for (const Step& step : steps) {
        std::vector<double>& values = perFile[step.what];
        // The median taken is the upper middle value: with four rounds, the third smallest.
        std::sort(values.begin(), values.end());
        std::printf("| %s | %.0f µs |\n", step.what, values[values.size() / 2]);
    }
    return 0;
}
