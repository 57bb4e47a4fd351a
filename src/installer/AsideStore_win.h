#pragma once
// Where the earlier files that a run replaces or removes wait until it ends: a hidden folder
// of the run's own inside the folder they come from, split into groups of a few dozen files.
//
// Under Wine each new name, and each deleted one, costs a read of the whole folder that
// holds it. Earlier files renamed aside within a product folder of 2,000 files, and deleted
// from there at the end, cost three times the copy of the new files; within small groups,
// the renames and deletes cost little, on Windows as under Wine.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "installer/InstallJournal.h"

namespace kolvane {

class AsideStore {
  public:
    // The folders it makes are noted in `journal`, so that an undo removes them once the
    // files are back.
    explicit AsideStore(InstallJournal& journal) : journal_(journal) {}

    // Renames the file or link `path` into the store of its folder, made on first use, and
    // gives its new path. Nothing, with the system's error kept, when it cannot be moved or
    // is not there (ERROR_FILE_NOT_FOUND).
    std::optional<std::string> MoveAside(const std::string& path);

    // After a successful run, once the files in them are deleted: removes the folders it
    // made. One that still holds a file a program uses goes when the computer restarts, when
    // the run may queue that (it takes an administrator's rights); it stays otherwise.
    void RemoveFolders();
    // After an undo, which removed the folders with the journal.
    void Forget();

  private:
    struct Store {
        std::string root;   // the hidden folder, ending in "\"
        std::string group;  // the group that takes the next file, ending in "\"
        size_t groups = 0;
        size_t inGroup = 0;
    };
    Store* StoreFor(const std::string& folder);
    bool OpenGroup(Store& store);
    bool MakeNoted(const std::string& folder);

    InstallJournal& journal_;
    std::map<std::string, Store> stores_;  // by folder, upper-cased as Windows compares them
    std::vector<std::string> made_;        // the folders made, in the order they were made
};

}  // namespace kolvane
