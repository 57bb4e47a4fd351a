#include "compiler/ReplacingFile.h"

#include <algorithm>
#include <exception>
#include <string_view>

namespace kolvane {

namespace {

// A longer target name is left out of the temporary name, which must stay a valid name too.
constexpr size_t kLongestKeptName = 64;

constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::string_view kAsideEnd = ".tmp.old";  // the temporary name's end, + ".old"

// What temporary names for `name` begin with, in front of the process's number.
std::string TemporaryStart(const std::string& name) {
    return "." + (name.size() <= kLongestKeptName ? name : std::string("kolvane")) + ".";
}

// A hidden name (where a leading dot hides) beside `name`, that no other process takes at the
// same time.
std::string TemporaryName(const std::string& name) {
    return TemporaryStart(name) + std::to_string(CurrentProcessNumber()) +
           std::string(kTemporaryEnd);
}

// Whether `entry` is an earlier file set aside for `name` by any process: the temporary name
// with ".old", the number in between nothing but digits.
bool IsSetAside(std::string_view entry, const std::string& name) {
    const std::string start = TemporaryStart(name);
    if (entry.size() <= start.size() + kAsideEnd.size() || !entry.starts_with(start) ||
        !entry.ends_with(kAsideEnd))
        return false;
    const std::string_view number =
        entry.substr(start.size(), entry.size() - start.size() - kAsideEnd.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An earlier target that a running program held when it was set aside could not be removed
// then; once that program has ended it can. Leftovers that stay are no reason to stop.
void RemoveSetAsideFiles(TargetFolder& folder, const std::string& name) noexcept {
    try {
        for (const std::string& entry : folder.Names())
            if (IsSetAside(entry, name) && folder.HoldsFile(entry)) folder.Remove(entry);
    } catch (const std::exception&) {
    }
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target)
    : target_(OpenFolderOf(target)), temporary_(TemporaryName(target_.name)) {
    RemoveSetAsideFiles(*target_.folder, target_.name);
    target_.folder->CreateNew(temporary_);
}

ReplacingFile::~ReplacingFile() {
    if (!committed_) target_.folder->Remove(temporary_);
}

void ReplacingFile::Commit() {
    TargetFolder& folder = *target_.folder;
    // Renaming over an existing file makes some file systems (ext4) write the new file's data
    // out first: 0.34 s for a setup of 512 MiB. An earlier file is moved aside instead, and
    // removed once the new one has its name; one that cannot be moved is renamed over.
    const std::string aside = temporary_ + ".old";
    bool movedAside = false;
    if (folder.HoldsFile(target_.name)) {
        try {
            folder.RenameOver(target_.name, aside);
            movedAside = true;
        } catch (const std::exception&) {
        }
    }
    try {
        folder.RenameOver(temporary_, target_.name);
    } catch (const std::exception&) {
        if (movedAside) folder.RenameOver(aside, target_.name);
        throw;
    }
    committed_ = true;
    if (movedAside) folder.Remove(aside);
}

}  // namespace kolvane
