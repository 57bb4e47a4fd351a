#include "installer/InstallTransaction_win.h"

#include <windows.h>

#include <optional>

#include "installer/DestinationFolder_win.h"
#include "package/ExeMod.h"
#include "package/FileHandle_win.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"
#include "script/PathParts.h"

namespace kolvane {

namespace {

[[noreturn]] void DropAndThrow(const std::string& staged, const std::string& target) {
    const DWORD error = GetLastError();
    kolvane::RemoveFile(staged);
    SetLastError(error);
    ThrowFileError("Cannot create file", target);
}

}  // namespace

InstallTransaction::~InstallTransaction() {
    RollBack();
}

void InstallTransaction::MakeFolder(const std::string& folder, InstallScope scope) {
    std::vector<std::string> made;
    try {
        PrepareDestination(folder, scope, made);
    } catch (...) {
        for (const std::string& path : made) journal_.FolderCreated(path);
        throw;
    }
    for (const std::string& path : made) journal_.FolderCreated(path);
}

NewFile InstallTransaction::CreateFor(const std::string& target) {
    // A second file of the same name replaces the first with a rename: the machine's earlier
    // file is aside already.
    if (journal_.Wrote(target)) return CreateBeside(target);
    // The name is probed by creating the file, not asked for first: under Wine each look at a
    // name that the folder does not hold reads the whole folder, and one such look more per
    // file costs about as much as copying the file. An earlier file is moved aside first, so
    // the new one is written under its name as well, with no second name and no rename.
    // A dangling link at the name is not followed to create its target.
    const auto createNew = [&target] {
        return FileHandle(OpenPath(target, GENERIC_WRITE, 0, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
    };
    FileHandle file = createNew();
    if (file.Valid()) {
        journal_.FileCreated(target);
        return {std::move(file), target};
    }
    if (GetLastError() != ERROR_FILE_EXISTS) ThrowFileError("Cannot create file", target);
    // The undo puts the earlier file back over whatever this run then writes there.
    const std::optional<std::string> aside = asides_.MoveAside(target);
    if (!aside) ThrowFileError("Cannot create file", target);
    journal_.FileReplaced(target, *aside);
    file = createNew();
    if (!file.Valid()) ThrowFileError("Cannot create file", target);
    return {std::move(file), target};
}

void InstallTransaction::PutInPlace(const std::string& staged, const std::string& target) {
    if (staged == target) return;  // made there by CreateFor, and noted then
    if (journal_.Wrote(target)) {
        if (!MovePath(staged, target, MOVEFILE_REPLACE_EXISTING)) DropAndThrow(staged, target);
        return;
    }
    if (const std::optional<std::string> aside = asides_.MoveAside(target)) {
        journal_.FileReplaced(target, *aside);
        if (!MovePath(staged, target, 0)) DropAndThrow(staged, target);
    } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
        if (!MovePath(staged, target, 0)) DropAndThrow(staged, target);
        journal_.FileCreated(target);
    } else {
        DropAndThrow(staged, target);
    }
}

void InstallTransaction::SetAside(const std::string& path) {
    // A folder of the same name is not the file that was listed.
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    const std::optional<std::string> aside = asides_.MoveAside(path);
    if (!aside) ThrowFileError("Cannot delete file", path);
    journal_.FileReplaced(path, *aside);
}

void InstallTransaction::NoteLink(const std::string& path) {
    if (!FileExists(path)) {
        journal_.Changed([path] { return kolvane::RemoveFile(path) || !FileExists(path); }, path);
        return;
    }
    // A link is small: its bytes are kept rather than the file.
    journal_.Changed(
        [path, bytes = LoadFileToString(path)] {
            try {
                const std::string staged = StageString(bytes, path);
                if (MovePath(staged, path, MOVEFILE_REPLACE_EXISTING)) return true;
                kolvane::RemoveFile(staged);
                return false;
            } catch (const std::exception&) {
                return false;
            }
        },
        path);
}

RegistryChangeRecorder::Record InstallTransaction::RegistryJournal() {
    return [this](std::function<bool()> undo, std::string what) {
        journal_.Changed(std::move(undo), std::move(what));
    };
}

std::vector<std::string> InstallTransaction::RollBack() {
    std::vector<std::string> left = journal_.RollBack(*this);
    asides_.Forget();
    return left;
}

std::vector<InstallTransaction::AsideLeft> InstallTransaction::Commit() {
    std::vector<AsideLeft> left;
    // The queue takes an administrator's rights: without them the file stays for good.
    for (const std::string& aside : journal_.Commit(*this))
        left.push_back({aside, MoveFileExW(WidePath(aside).c_str(), nullptr,
                                           MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE});
    asides_.RemoveFolders();
    return left;
}

bool InstallTransaction::RemoveFile(const std::string& path) {
    // A file that is gone already is undone: one this run created and could not write whole
    // was deleted at once.
    return kolvane::RemoveFile(path) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool InstallTransaction::MoveOver(const std::string& from, const std::string& to) {
    return MovePath(from, to, MOVEFILE_REPLACE_EXISTING);
}

bool InstallTransaction::RemoveEmptyFolder(const std::string& path) {
    return RemoveFolder(path);
}

}  // namespace kolvane
