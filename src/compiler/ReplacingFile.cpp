#include "compiler/ReplacingFile.h"

namespace kolvane {

namespace {

// A longer target name is left out of the temporary name, which must stay a valid name too.
constexpr size_t kLongestKeptName = 64;

// A hidden name (where a leading dot hides) beside `name`, that no other process takes at the
// same time.
std::string TemporaryName(const std::string& name) {
    const std::string stem = name.size() <= kLongestKeptName ? name : "kolvane";
    return "." + stem + "." + std::to_string(CurrentProcessNumber()) + ".tmp";
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target)
    : target_(OpenFolderOf(target)), temporary_(TemporaryName(target_.name)) {
    target_.folder->CreateNew(temporary_);
}

ReplacingFile::~ReplacingFile() {
    if (!committed_) target_.folder->Remove(temporary_);
}

void ReplacingFile::Commit() {
    target_.folder->RenameOver(temporary_, target_.name);
    committed_ = true;
}

}  // namespace kolvane
