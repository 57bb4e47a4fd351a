#pragma once
// A file that replaces `target` whole or not at all: written under a temporary name in the
// target's folder and put in the target's place at the end. Until then the target stays as it
// was; a file that is not committed is removed. An earlier target is set aside under the
// temporary name + ".old" and removed; one that a running program holds stays until it can
// go, at the latest until the next file for the same target is written. The builder and the
// command-line compiler write their setups this way, so that a compile that fails half-way leaves
// neither part of a setup under the product's name nor an earlier setup spoilt.
//
// This file holds what the platforms share; each supplies the target's folder.
#include <memory>
#include <string>
#include <vector>

namespace kolvane {

// A folder whose files are named without a folder.
class TargetFolder {
  public:
    virtual ~TargetFolder() = default;
    // Creates the file new and empty; throws when one of that name exists or it cannot be
    // made.
    virtual void CreateNew(const std::string& name) = 0;
    // Puts the file `from` in the place of `to`, replacing it; throws on failure.
    virtual void RenameOver(const std::string& from, const std::string& to) = 0;
    // True when `name` is a plain file (not a folder or a link).
    virtual bool HoldsFile(const std::string& name) const = 0;
    // Removes the file as far as it can; never throws.
    virtual void Remove(const std::string& name) noexcept = 0;
    // The names of the entries in the folder; none when it cannot be read.
    virtual std::vector<std::string> Names() const = 0;
    // The path under which the platform's file services reach the file.
    virtual std::string PathOf(const std::string& name) const = 0;
};

struct FolderOfTarget {
    std::unique_ptr<TargetFolder> folder;
    std::string name;  // the target's, in that folder
};

// The platform's part: the folder that holds `target`; throws when it cannot be opened.
FolderOfTarget OpenFolderOf(const std::string& target);
// A number that no other process running meanwhile has.
unsigned long CurrentProcessNumber();

class ReplacingFile {
  public:
    explicit ReplacingFile(const std::string& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The temporary file's path.
    std::string Path() const { return target_.folder->PathOf(temporary_); }
    void Commit();

  private:
    FolderOfTarget target_;
    std::string temporary_;
    bool committed_ = false;
};

}  // namespace kolvane
