/*
 * Records each change of a run in a vector, in order, and keeps the upper-cased paths of the files
 * it placed in a set for Wrote. RollBack walks the steps newest first through JournalFiles. Commit
 * deletes the earlier files set aside. Both clear everything afterwards, so the journal can serve
 * a later run.
 */
#include "installer/InstallJournal.h"

#include <algorithm>
#include <unordered_set>

#include "package/Markers.h"

namespace kolvane {

void InstallJournal::FolderCreated(const std::string& folder) {
    steps_.push_back({Kind::Folder, folder, {}, {}});
}

void InstallJournal::FileCreated(const std::string& path) {
    steps_.push_back({Kind::Created, path, {}, {}});
    // AsciiUpper makes "a.TXT" and "A.txt" one entry, so Wrote finds either.
    written_.insert(AsciiUpper(path));
}

void InstallJournal::FileReplaced(const std::string& path, const std::string& aside) {
    steps_.push_back({Kind::Replaced, path, aside, {}});
    written_.insert(AsciiUpper(path));
}

void InstallJournal::Changed(std::function<bool()> undo, std::string what) {
    steps_.push_back({Kind::Other, std::move(what), {}, std::move(undo)});
}

bool InstallJournal::Wrote(const std::string& path) const {
    return written_.contains(AsciiUpper(path));
}

std::vector<std::string> InstallJournal::RollBack(JournalFiles& files) {
    std::vector<std::string> left;
    for (auto latest = steps_.rbegin(); latest != steps_.rend(); ++latest) {
        const Step& step = *latest;
        bool undone = true;
        switch (step.kind) {
            // The result of RemoveEmptyFolder is ignored, so a folder left in place is never
            // reported.
            case Kind::Folder:
                // A folder that holds something else now is not ours alone: it stays.
                files.RemoveEmptyFolder(step.path);
                break;
            case Kind::Created:
                undone = files.RemoveFile(step.path);
                break;
            case Kind::Replaced:
                undone = files.MoveOver(step.aside, step.path);
                break;
            case Kind::Other:
                undone = step.undo();
                break;
        }
        // For an Other step, path holds its description, so that is what the report names.
        if (!undone) left.push_back(step.path);
    }
    // Cleared even when steps failed, so a second RollBack or Commit finds nothing to do.
    ForgetAll();
    return left;
}

std::vector<std::string> InstallJournal::Commit(JournalFiles& files) {
    // A later file of the run may have been installed under an aside name: it stays.
    std::unordered_set<std::string> written;
    // Example: "A.TXT" replaced with aside "A.TXT.OLD"; if a later file of the run was created at
    // "A.TXT.OLD", that aside now holds it and is not deleted.
    for (const Step& step : steps_)
        if (step.kind == Kind::Created || step.kind == Kind::Replaced)
            written.insert(AsciiUpper(step.path));
    std::vector<std::string> left;
    for (const Step& step : steps_)
        if (step.kind == Kind::Replaced && !written.contains(AsciiUpper(step.aside)) &&
            !files.RemoveFile(step.aside))
            left.push_back(step.aside);
    ForgetAll();
    return left;
}

void InstallJournal::ForgetAll() {
    steps_.clear();
    written_.clear();
}

}  // namespace kolvane
