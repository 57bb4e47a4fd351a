#pragma once
// The programs that hold the files a run is about to replace or delete, and asking them to
// close. A working Restart Manager names them, and its answer is final, empty or not;
// where it is missing, fails or proves a stub (Wine's), only the processes whose program
// file is one of those files stand in. No other program is ever touched: none is matched
// by its name or its folder alone.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kolvane {

// What a program is to the system, as the Restart Manager tells them apart.
enum class ProgramKind { Windowed, Console, Service, Explorer, Critical, Unknown };

// A program that runs.
struct RunningProgram {
    DWORD processId = 0;
    // With the id, names the process uniquely: an id passes to another process once its
    // holder ends.
    uint64_t started = 0;
    std::string name;   // as the user knows it: the application's name, or its file's
    std::string image;  // its program file's full path
    ProgramKind kind = ProgramKind::Unknown;
    // Whether it can be started again: the Restart Manager knows how, or its file is known.
    bool restartable = false;
    DWORD sessionId = 0;
    std::vector<BYTE> account;  // the SID it runs as; empty when unknown
    // Held from the moment it is found, so that its id cannot pass to another process
    // before it is closed; empty in tests.
    std::shared_ptr<void> process;
};

// The seam in front of the Restart Manager, so that tests can feed its answers.
class RestartManager {
  public:
    virtual ~RestartManager() = default;
    // The programs that hold any of `files`; nothing when the Restart Manager failed.
    virtual std::optional<std::vector<RunningProgram>> ProgramsHolding(
        const std::vector<std::string>& files) = 0;
    // Asks these programs, and no other, to close as they would on the system's shutdown.
    // Those asked with `restartLater` are the ones Restart starts again.
    virtual void Shutdown(const std::vector<RunningProgram>& programs, bool restartLater) = 0;
    // Starts again those of the programs asked with `restartLater` that closed; false when
    // the Restart Manager could not.
    virtual bool Restart() = 0;
};

// The system's, from rstrtmgr.dll in the system folder; one that always fails where it is
// missing.
std::unique_ptr<RestartManager> SystemRestartManager();

// Every process that runs whose program file can be read, with a handle held.
std::vector<RunningProgram> SnapshotProcesses();

struct ProgramsInUse {
    // The programs to name to the user, and the only ones ever asked to close.
    std::vector<RunningProgram> programs;
    // Found by a working Restart Manager, which then also closes them.
    bool foundByRestartManager = false;
};

// What holds `files`. `heldFile` is a file this process holds open: a Restart Manager that
// does not name this process as its holder is a stub, and the processes of `snapshot`
// whose program file is one of `files` stand in. This process and any other copy of
// `ownImage` (the copy that started it) are never among them; nor are services, Explorer
// and the processes the system cannot go without, which are not closed for a run.
ProgramsInUse FindProgramsInUse(const std::vector<std::string>& files, const std::string& heldFile,
                                const std::string& ownImage, RestartManager& restartManager,
                                const std::function<std::vector<RunningProgram>()>& snapshot);

// Whether `path` lies inside `folder` (at any depth), comparing whole path components
// without regard to case, by the system's rules. False for text that is no Unicode.
bool IsInsideFolder(const std::string& path, const std::string& folder);

// Whose programs a run may start again: only the user's who started it, in that session.
struct StartingUser {
    DWORD sessionId = 0;
    std::vector<BYTE> account;  // the SID; empty when unknown, which matches no program
};

// Whether the run may offer to start `program` again once it has closed: it can be
// started again, it ran as `user` in the user's session, and its program file lies
// inside the run's `folder`.
bool MayStartAgain(const RunningProgram& program, const StartingUser& user,
                   const std::string& folder);

// Asks the programs to close: through the Restart Manager when it found them, or else by
// a close message to each of their top-level windows; then waits for them, at most
// `patience`, while `pump` keeps the caller's window answering. Those for which
// `startAgain` holds are the ones a later Restart starts. Gives those that ended.
std::vector<RunningProgram> ClosePrograms(
    const ProgramsInUse& inUse, RestartManager& restartManager,
    const std::function<bool(const RunningProgram&)>& startAgain,
    std::chrono::milliseconds patience, const std::function<void()>& pump);

}  // namespace kolvane
