#pragma once
// What an installation run changed, in the order it changed it, so that a run that fails
// can be undone and one that succeeds can let go of what it kept for that.
//
// A file of the run is created under its name and noted before anything is written into it;
// undoing deletes it. An earlier file it replaces is first renamed aside (AsideStore), and
// undoing renames it back, byte for byte as it was; nothing large is ever copied.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kolvane {

// The file operations an undo needs; each tells whether it succeeded.
class JournalFiles {
  public:
    virtual ~JournalFiles() = default;
    virtual bool RemoveFile(const std::string& path) = 0;
    // Renames `from` to `to`, replacing whatever `to` holds.
    virtual bool MoveOver(const std::string& from, const std::string& to) = 0;
    // Removes the folder when it is empty; false otherwise.
    virtual bool RemoveEmptyFolder(const std::string& path) = 0;
};

class InstallJournal {
  public:
    void FolderCreated(const std::string& folder);
    // `path` is a file this run created, perhaps not written whole yet: undo deletes it.
    void FileCreated(const std::string& path);
    // `path` held an earlier file, now renamed to `aside`.
    void FileReplaced(const std::string& path, const std::string& aside);
    // Any other change, with the step that undoes it and what it is, for a report when
    // the step fails.
    void Changed(std::function<bool()> undo, std::string what);

    // Whether this run has already put a file at `path` (compared as the system compares
    // names, without regard to ASCII case): a second file of the same name replaces it
    // without setting it aside, since the earlier file of the machine is aside already.
    // Asked once for every file, so it looks in a set rather than through the steps.
    bool Wrote(const std::string& path) const;

    // Undoes everything, the latest change first: files this run created go, earlier
    // files come back, folders it created go when empty. Gives what could not be undone;
    // the journal is empty afterwards.
    std::vector<std::string> RollBack(JournalFiles& files);
    // The run succeeded: the earlier files kept aside are deleted, and the journal is
    // empty; an aside name that a later file of the run took keeps that file. Gives the
    // aside files that could not be deleted.
    std::vector<std::string> Commit(JournalFiles& files);

    bool Empty() const { return steps_.empty(); }

  private:
    enum class Kind { Folder, Created, Replaced, Other };
    struct Step {
        Kind kind;
        std::string path;   // the folder or file; for Other, what it is
        std::string aside;  // for Replaced
        std::function<bool()> undo;
    };
    void ForgetAll();

    std::vector<Step> steps_;
    std::unordered_set<std::string> written_;  // the files' paths, upper-cased
};

}  // namespace kolvane
