#pragma once
// An installation that can be undone: the folders it makes, the files it puts in place,
// the links and the registry values it writes are noted as they happen, so that a run
// that fails leaves the machine as it found it.
#include <string>
#include <vector>

#include "installer/AsideStore_win.h"
#include "installer/InstallJournal.h"
#include "installer/SetupArguments.h"
#include "package/ExeMod.h"
#include "ui/Registry_win.h"

namespace kolvane {

class InstallTransaction : private JournalFiles {
  public:
    InstallTransaction() = default;
    InstallTransaction(const InstallTransaction&) = delete;
    InstallTransaction& operator=(const InstallTransaction&) = delete;
    // A run that ends without Commit, by an error for example, is undone.
    ~InstallTransaction();

    // Makes `folder` ready for `scope`, with its missing parents (PrepareDestination).
    void MakeFolder(const std::string& folder, InstallScope scope);
    // The new file that a file of this run is written into (a CreateNewFile, see
    // StageFileSection). That is `target` itself, noted at once, before a byte is written,
    // so that undo deletes it whatever becomes of it: an earlier file there is first renamed
    // aside and kept until Commit, and throws "Cannot create file "<target>". <reason>" when
    // it cannot be moved (a program holds it open). Over a file this run wrote, it is a file
    // beside `target`, which PutInPlace then renames.
    NewFile CreateFor(const std::string& target);
    // Gives the file `staged` (written whole, see StageString) the name `target`: nothing
    // to do when CreateFor made it there. An earlier file there is first renamed aside and
    // kept until Commit. When the earlier file cannot be moved (a program holds it open),
    // `staged` is deleted and "Cannot create file "<target>". <the system's reason>" is
    // thrown.
    void PutInPlace(const std::string& staged, const std::string& target);
    // Removes the earlier file `path` for this run: it is renamed aside and kept until
    // Commit, so that undo puts it back. Nothing to do when no file is there. When it cannot
    // be moved (a program holds it open), throws "Cannot delete file "<path>". <reason>".
    void SetAside(const std::string& path);
    // Before a link is written at `path`: an earlier link there comes back on undo, a new
    // one goes.
    void NoteLink(const std::string& path);
    // Notes every registry change while it lives.
    RegistryChangeRecorder::Record RegistryJournal();

    // Undoes everything this run did, the latest change first; gives what could not be
    // undone.
    std::vector<std::string> RollBack();
    // An earlier file kept aside that is still in use, such as a program that runs.
    struct AsideLeft {
        std::string path;
        bool untilRestart;  // queued to go at the next start of the system
    };
    // The run succeeded: the earlier files kept aside go; gives those that stay.
    std::vector<AsideLeft> Commit();

  private:
    bool RemoveFile(const std::string& path) override;
    bool MoveOver(const std::string& from, const std::string& to) override;
    bool RemoveEmptyFolder(const std::string& path) override;

    InstallJournal journal_;
    AsideStore asides_{journal_};
};

}  // namespace kolvane
