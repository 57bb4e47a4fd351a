#pragma once
// The programs that hold the files a run is about to replace or delete, and asking them to
// close. The Restart Manager names them where it can; where it names none or is missing
// (Wine's is a stub), the programs whose file lies inside the destination folder stand in.
// No other program is ever touched: none is matched by its name alone.
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kolvane {

// A program that runs.
struct RunningProgram {
    DWORD processId = 0;
    std::string name;   // as the user knows it: the application's name, or its file's
    std::string image;  // its program file's full path
    bool restartable = false;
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
    // Asks the programs it listed to close, as they would on the system's shutdown.
    virtual void Shutdown() = 0;
};

// The system's, from rstrtmgr.dll in the system folder; one that always fails where it is
// missing.
std::unique_ptr<RestartManager> SystemRestartManager();

// Every process that runs whose program file can be read, with a handle held.
std::vector<RunningProgram> SnapshotProcesses();

struct ProgramsInUse {
    std::vector<RunningProgram> programs;
    // Closed through the Restart Manager, which closes every program it listed: only when
    // it listed no program that must stay.
    bool closeThroughRestartManager = false;
};

// What holds `files`, which lie in `folder`: the Restart Manager's answer when it names
// any program, or else the processes of `snapshot` whose program file lies inside
// `folder`. This process and any other copy of `ownImage` (the copy that started it) are
// never among them.
ProgramsInUse FindProgramsInUse(const std::vector<std::string>& files, const std::string& folder,
                                const std::string& ownImage, RestartManager& restartManager,
                                const std::function<std::vector<RunningProgram>()>& snapshot);

// Whether `path` lies inside `folder` (at any depth), comparing whole path components
// without regard to case, by the system's rules.
bool IsInsideFolder(const std::string& path, const std::string& folder);

// Asks the programs to close: through the Restart Manager where it may, or else by a
// close message to each of their top-level windows; then waits for them, at most
// `patience`, while `pump` keeps the caller's window answering. Gives those that ended.
std::vector<RunningProgram> ClosePrograms(const ProgramsInUse& inUse,
                                          RestartManager& restartManager,
                                          std::chrono::milliseconds patience,
                                          const std::function<void()>& pump);

}  // namespace kolvane
