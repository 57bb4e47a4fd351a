/*
 * Takes a snapshot of what a setup can touch: the destination folder, the list of installed
 * programs, HKEY_CLASSES_ROOT and the user's Programs, Desktop and Startup folders. Each item goes
 * into state.things under a key of the form "where|path", with its contents. Folders and keys get
 * an entry ending in a backslash, with empty contents, so an empty one still shows. Snapshots
 * taken before and after a run are passed to Differences, which names every item that went away,
 * changed or appeared.
 */
#include "MachineState.h"

#include <windows.h>

#include "Driver.h"

namespace kolvane::e2e {

namespace {

// relative grows as the walk goes down, e.g. "sub\\" then "sub\\deeper\\". Keys therefore name a
// file by its path below folder, which keeps snapshots of two different destinations comparable.
void ReadFolder(const std::string& where, const std::string& folder, const std::string& relative,
                MachineState& state) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + relative + "*").c_str(), &found);
    // A missing folder adds nothing, so a destination that is missing and one that is empty give
    // the same snapshot.
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            state.things[where + "|" + relative + name + "\\"] = "";
            ReadFolder(where, folder, relative + name + "\\", state);
        } else {
            state.things[where + "|" + relative + name] = ReadFileBytes(folder + relative + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The system's own registrations of classes and interfaces: thousands of keys that no
// setup writes, and that would take most of the time of reading HKEY_CLASSES_ROOT.
bool IsSystemRegistration(const std::string& path) {
    // The whole path is compared, ignoring case, so only top-level keys match: "clsid" is skipped,
    // "FileDemo\\CLSID" is still read.
    for (const char* key : {"CLSID", "Interface", "TypeLib", "Wow6432Node", "AppID"})
        if (_stricmp(path.c_str(), key) == 0) return true;
    return false;
}

// Every value below `path`, by key and name, with its type and bytes; keys without values
// count too.
void ReadKeyTree(const std::string& where, HKEY root, const std::string& path,
                 MachineState& state) {
    HKEY key = nullptr;
    // An empty path opens the root itself. KEY_WOW64_64KEY reads the 64-bit view whatever the
    // build.
    if (RegOpenKeyExA(root, path.empty() ? nullptr : path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS)
        return;
    // Recorded before any values, so a key with no values still counts.
    state.things[where + "|" + path + "\\"] = "";
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameLength = sizeof name;
        DWORD type = 0;
        DWORD size = 0;
        // The first call passes no buffer and only learns the data size; the loop ends at the
        // first index that fails.
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            break;
        std::string data(size, '\0');
        // The first call overwrote the length with the name's length, so it is reset to the buffer
        // size.
        nameLength = sizeof name;
        RegEnumValueA(key, index, name, &nameLength, nullptr, &type,
                      reinterpret_cast<BYTE*>(data.data()), &size);
        // The type number comes before the bytes: a DWORD value becomes "4:" followed by its 4
        // bytes. The bytes are cut to the size the second call reports.
        state.things[where + "|" + path + "|" + name] =
            std::to_string(type) + ":" + data.substr(0, size);
    }
    std::vector<std::string> subkeys;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof name;
        if (RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name, nameLength);
    }
    // The handle is closed before recursing, so open handles do not pile up with the depth of the
    // tree.
    RegCloseKey(key);
    for (const std::string& subkey : subkeys) {
        const std::string below = path.empty() ? subkey : path + "\\" + subkey;
        // Skipped subtrees still get their key entry, so one that appears or goes away is still
        // seen.
        if (IsSystemRegistration(below))
            state.things[where + "|" + below + "\\"] = "";
        else
            ReadKeyTree(where, root, below, state);
    }
}

}  // namespace

MachineState ReadMachineState(const std::string& destination) {
    MachineState state;
    ReadFolder("dest", destination, "", state);
    ReadKeyTree("Uninstall", HKEY_LOCAL_MACHINE,
                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", state);
    ReadKeyTree("HKCR", HKEY_CLASSES_ROOT, "", state);
    for (const char* folder : {"Programs", "Desktop", "Startup"})
        ReadFolder(folder, UserShellFolder(folder) + "\\", "", state);
    return state;
}

// Items present in both snapshots are compared by contents only. The second loop adds what only
// the after snapshot holds.
std::vector<std::string> Differences(const MachineState& before, const MachineState& after) {
    std::vector<std::string> differences;
    for (const auto& [thing, contents] : before.things) {
        const auto now = after.things.find(thing);
        if (now == after.things.end())
            differences.push_back("gone: " + thing);
        else if (now->second != contents)
            differences.push_back("changed: " + thing);
    }
    for (const auto& [thing, contents] : after.things)
        if (!before.things.contains(thing)) differences.push_back("new: " + thing);
    return differences;
}

}  // namespace kolvane::e2e
