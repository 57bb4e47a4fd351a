#include "installer/AsideStore_win.h"

#include <windows.h>

#include "package/Markers.h"
#include "package/WideFiles_win.h"
#include "script/PathParts.h"

namespace kolvane {

namespace {

// Small enough that a look for a name in a group costs next to nothing.
constexpr size_t kFilesPerGroup = 32;

}  // namespace

std::optional<std::string> AsideStore::MoveAside(const std::string& path) {
    const size_t nameStart = path.find_last_of("\\:") + 1;
    Store* store = StoreFor(path.substr(0, nameStart));
    if (!store) return std::nullopt;
    const std::string name = path.substr(nameStart);
    for (;;) {
        if (store->inGroup == kFilesPerGroup && !OpenGroup(*store)) return std::nullopt;
        if (MovePath(path, store->group + name, 0)) {
            ++store->inGroup;
            return store->group + name;
        }
        const DWORD error = GetLastError();
        const bool taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
        // The same name in another case, set aside before, goes into a group of its own.
        if (!taken || store->inGroup == 0) return std::nullopt;
        store->inGroup = kFilesPerGroup;
    }
}

AsideStore::Store* AsideStore::StoreFor(const std::string& folder) {
    const std::string key = AsciiUpper(folder);
    if (auto found = stores_.find(key); found != stores_.end()) return &found->second;
    // A name that something else holds already, a folder or a link planted there, is never
    // used: the run takes the next number.
    for (uint64_t number = GetCurrentProcessId();; ++number) {
        const std::string root = folder + SideName("setup", number, "aside");
        if (MakeNoted(root)) {
            SetFileAttributesW(WidePath(root).c_str(), FILE_ATTRIBUTE_HIDDEN);
            Store& store = stores_[key];
            store.root = root + "\\";
            if (!OpenGroup(store)) return nullptr;
            return &store;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    }
}

bool AsideStore::OpenGroup(Store& store) {
    const std::string group = store.root + std::to_string(store.groups);
    if (!MakeNoted(group)) return false;
    ++store.groups;
    store.group = group + "\\";
    store.inGroup = 0;
    return true;
}

bool AsideStore::MakeNoted(const std::string& folder) {
    if (!MakeFolder(folder)) return false;
    journal_.FolderCreated(folder);
    made_.push_back(folder);
    return true;
}

void AsideStore::RemoveFolders() {
    // The groups before the store that holds them. One that a file in use keeps goes at the
    // next start of the system, after that file, when the queue takes the run's rights.
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
        if (!RemoveFolder(*folder))
            MoveFileExW(WidePath(*folder).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    Forget();
}

void AsideStore::Forget() {
    made_.clear();
    stores_.clear();
}

}  // namespace kolvane
