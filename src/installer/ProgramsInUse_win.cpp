/*
 * Finds the processes that hold files about to be replaced, and asks them to close.
 * FindProgramsInUse first asks the Restart Manager about a file this process holds itself, and
 * trusts it with the run's files only if that answer names this process; otherwise the process
 * snapshot is matched by program file path. ClosePrograms closes what was found the way it was
 * found, through Restart Manager sessions or close messages to windows, then polls the held
 * handles until each has ended or time is up. SystemRestartManagerSession keeps at most one
 * session open past Shutdown, for Restart.
 */
#include "installer/ProgramsInUse_win.h"

#include <restartmanager.h>
#include <tlhelp32.h>

#include <algorithm>
#include <unordered_set>

#include "installer/ProcessAccount_win.h"
#include "package/Utf8.h"
#include "package/WideText_win.h"
#include "ui/Application_win.h"

namespace kolvane {

namespace {

// Ties the handle's lifetime to the shared pointer, which closes it when the last copy goes; a
// null handle gives an empty pointer.
std::shared_ptr<void> HoldHandle(HANDLE handle) {
    return handle ? std::shared_ptr<void>(handle, CloseHandle) : nullptr;
}

std::optional<std::string> ImageOf(HANDLE process) {
    // 32768 wide characters is the longest path the system allows; length goes in as the buffer
    // size and comes back as the characters written, without the terminator.
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) return std::nullopt;
    path.resize(length);
    return TryNarrow(path);
}

std::string FileNameOf(const std::string& path) {
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
    // name: a.exe stays a.exe, and C:\p\a.exe gives a.exe.
    return path.substr(path.find_last_of("\\/") + 1);
}

uint64_t TimeValue(const FILETIME& time) {
    // FileTimeOf below splits the number back the same way, so a start time survives the round
    // trip into RM_UNIQUE_PROCESS.
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOf(uint64_t value) {
    return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

uint64_t StartOf(HANDLE process) {
    FILETIME created, exited, kernel, user;
    return GetProcessTimes(process, &created, &exited, &kernel, &user) ? TimeValue(created) : 0;
}

// A full path as compared: UTF-16, converted whole, without the long-path prefix. Nothing
// for text that is no Unicode, which names no file of ours.
std::optional<std::wstring> ComparablePath(const std::string& path) {
    const std::optional<std::u16string> converted = Utf8ToUtf16(path);
    if (!converted) return std::nullopt;
    std::wstring wide(converted->begin(), converted->end());
    // The long-path prefix is dropped so that paths written with and without it compare equal:
    // \\?\UNC\srv\share\f loses its 8 prefix characters and becomes \\srv\share\f, and \\?\C:\f
    // becomes C:\f.
    if (wide.starts_with(L"\\\\?\\UNC\\"))
        wide = L"\\\\" + wide.substr(8);
    else if (wide.starts_with(L"\\\\?\\"))
        wide = wide.substr(4);
    return wide;
}

bool SameIgnoringCase(std::wstring_view first, std::wstring_view second) {
    return CompareStringOrdinal(first.data(), static_cast<int>(first.size()), second.data(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

// The key under which two paths that name one file by the system's case rules meet.
std::wstring PathKey(std::wstring path) {
    // Uppercased in place because the hash set below needs exact equality, which the ordinal
    // comparison without case cannot give it.
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    return path;
}

bool SamePath(const std::string& first, const std::string& second) {
    const std::optional<std::wstring> a = ComparablePath(first);
    const std::optional<std::wstring> b = ComparablePath(second);
    return a && b && SameIgnoringCase(*a, *b);
}

ProgramKind KindOf(RM_APP_TYPE type) {
    switch (type) {
        case RmMainWindow:
        case RmOtherWindow: return ProgramKind::Windowed;
        case RmConsole: return ProgramKind::Console;
        case RmService: return ProgramKind::Service;
        case RmExplorer: return ProgramKind::Explorer;
        case RmCritical: return ProgramKind::Critical;
        default: return ProgramKind::Unknown;
    }
}

// Not closed for a run, whatever they hold: the desktop, what the system cannot go
// without, and services, which a desktop program's start would not bring back.
bool StaysRunning(const RunningProgram& program) {
    return program.kind == ProgramKind::Service || program.kind == ProgramKind::Explorer ||
           program.kind == ProgramKind::Critical;
}

template <typename Function>
void Resolve(HMODULE library, const char* name, Function& function) {
    // With no library every function stays null, and Complete then turns down every call of the
    // session.
    function =
        library ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)))
                : nullptr;
}

class SystemRestartManagerSession : public RestartManager {
  public:
    explicit SystemRestartManagerSession(HMODULE library) {
        Resolve(library, "RmStartSession", start_);
        Resolve(library, "RmRegisterResources", register_);
        Resolve(library, "RmGetList", list_);
        Resolve(library, "RmShutdown", shutdown_);
        Resolve(library, "RmRestart", restart_);
        Resolve(library, "RmEndSession", end_);
    }
    ~SystemRestartManagerSession() override {
        if (restartSession_) end_(*restartSession_);
    }

    std::optional<std::vector<RunningProgram>> ProgramsHolding(
        const std::vector<std::string>& files) override {
        if (!Complete()) return std::nullopt;
        std::vector<std::wstring> wide;
        wide.reserve(files.size());
        try {
            // Wide may throw on text it cannot convert; one such name makes the whole question
            // fail.
            for (const std::string& file : files) wide.push_back(Wide(file));
        } catch (const std::exception&) {
            return std::nullopt;  // a name the system could not hold is in no one's hands
        }
        std::vector<LPCWSTR> names;
        names.reserve(wide.size());
        // The pointers lead into wide's strings, which stay unchanged until the session below has
        // ended.
        for (const std::wstring& name : wide) names.push_back(name.c_str());
        // A session of its own for each question: a session's files add up.
        const std::optional<DWORD> session = StartSession();
        if (!session) return std::nullopt;
        std::optional<std::vector<RM_PROCESS_INFO>> found;
        if (register_(*session, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0,
                      nullptr) == ERROR_SUCCESS)
            found = List(*session);
        end_(*session);
        if (!found) return std::nullopt;
        std::vector<RunningProgram> programs;
        for (const RM_PROCESS_INFO& info : *found) {
            // Entries whose process has ended or cannot be opened are dropped here.
            if (std::optional<RunningProgram> program = Describe(info))
                programs.push_back(std::move(*program));
        }
        return programs;
    }

    void Shutdown(const std::vector<RunningProgram>& programs, bool restartLater) override {
        if (programs.empty() || !Complete()) return;
        // A session of their own, which knows them by id and start, holds nothing else to
        // close: not the files, whose other holders the user was not shown.
        std::vector<RM_UNIQUE_PROCESS> unique;
        // Registered by id and start time, so a process that took over the id of one that ended is
        // not closed.
        for (const RunningProgram& program : programs)
            unique.push_back({program.processId, FileTimeOf(program.started)});
        const std::optional<DWORD> session = StartSession();
        if (!session) return;
        if (register_(*session, 0, nullptr, static_cast<UINT>(unique.size()), unique.data(), 0,
                      nullptr) == ERROR_SUCCESS)
            shutdown_(*session, 0, nullptr);
        // Only the first session asked with restartLater is kept; a later one, like every session
        // asked without it, ends here, so Restart starts only that first group.
        if (restartLater && !restartSession_)
            restartSession_ = session;
        else
            end_(*session);
    }

    bool Restart() override {
        // False when no session was kept, as when Shutdown was never asked with restartLater or
        // only with an empty list.
        return restartSession_ && restart_(*restartSession_, 0, nullptr) == ERROR_SUCCESS;
    }

  private:
    bool Complete() const {
        return start_ && register_ && list_ && shutdown_ && restart_ && end_;
    }

    std::optional<std::vector<RM_PROCESS_INFO>> List(DWORD session) {
        std::vector<RM_PROCESS_INFO> found;
        UINT needed = 0;
        DWORD reasons = 0;
        DWORD result = ERROR_MORE_DATA;
        // The list may grow between the two calls.
        for (int attempt = 0; attempt < 3 && result == ERROR_MORE_DATA; ++attempt) {
            // The first pass asks with an empty buffer to learn needed; each pass that gets
            // ERROR_MORE_DATA resizes to the new count, at most three passes. With nothing listed
            // the first pass already succeeds with count 0.
            found.resize(needed);
            UINT count = needed;
            result = list_(session, &needed, &count, found.data(), &reasons);
            if (result == ERROR_SUCCESS) found.resize(count);
        }
        if (result != ERROR_SUCCESS) return std::nullopt;
        return found;
    }

    std::optional<DWORD> StartSession() {
        DWORD session = 0;
        WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
        if (start_(&session, 0, key) != ERROR_SUCCESS) return std::nullopt;
        return session;
    }

    // The program behind the Restart Manager's entry, as long as it is still the process
    // that was listed: one that ended since, and whose id went to another, is left out.
    static std::optional<RunningProgram> Describe(const RM_PROCESS_INFO& info) {
        // SYNCHRONIZE lets Ended wait on this handle later.
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                     info.Process.dwProcessId);
        if (!process) return std::nullopt;
        std::shared_ptr<void> held = HoldHandle(process);
        RunningProgram program;
        program.started = TimeValue(info.Process.ProcessStartTime);
        // A start time other than the listed one, including an unreadable 0, means another process
        // now has the id.
        if (StartOf(process) != program.started) return std::nullopt;
        program.processId = info.Process.dwProcessId;
        program.image = ImageOf(process).value_or("");
        program.name = TryNarrow(info.strAppName).value_or("");
        if (program.name.empty()) program.name = FileNameOf(program.image);
        program.kind = KindOf(info.ApplicationType);
        // A program is offered for restart only if its image path is known.
        program.restartable = info.bRestartable && !program.image.empty();
        program.sessionId = info.TSSessionId;
        program.account = AccountOf(process);
        program.process = std::move(held);
        return program;
    }

    decltype(&RmStartSession) start_ = nullptr;
    decltype(&RmRegisterResources) register_ = nullptr;
    decltype(&RmGetList) list_ = nullptr;
    decltype(&RmShutdown) shutdown_ = nullptr;
    decltype(&RmRestart) restart_ = nullptr;
    decltype(&RmEndSession) end_ = nullptr;
    std::optional<DWORD> restartSession_;
};

// Posts a close message to each top-level window of one process that a user could see.
BOOL CALLBACK CloseWindowOf(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Only visible windows without an owner, the top-level windows a user sees, get WM_CLOSE;
    // posting does not wait for an answer. Returning TRUE goes on through every window.
    if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window) &&
        !GetWindow(window, GW_OWNER))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

bool Ended(const RunningProgram& program) {
    // A program without a held handle never counts as ended; the zero timeout only tests whether
    // the process has exited.
    return program.process && WaitForSingleObject(program.process.get(), 0) == WAIT_OBJECT_0;
}

}  // namespace

std::unique_ptr<RestartManager> SystemRestartManager() {
    // Loaded once for all sessions and never freed, since every session calls into it; null where
    // the library is missing.
    static const HMODULE library = LoadSystemLibrary("rstrtmgr.dll");
    return std::make_unique<SystemRestartManagerSession>(library);
}

std::vector<RunningProgram> SnapshotProcesses() {
    std::vector<RunningProgram> programs;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return programs;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                     entry.th32ProcessID);
        // Processes this account cannot open, or whose image path cannot be read or converted, are
        // left out.
        if (!process) continue;
        std::shared_ptr<void> held = HoldHandle(process);
        std::optional<std::string> image = ImageOf(process);
        if (!image) continue;
        RunningProgram program;
        program.processId = entry.th32ProcessID;
        program.started = StartOf(process);
        program.name = FileNameOf(*image);
        program.image = std::move(*image);
        program.restartable = true;
        // An unknown session gets all bits set rather than 0, so it is not taken for session 0.
        if (!ProcessIdToSessionId(entry.th32ProcessID, &program.sessionId))
            program.sessionId = static_cast<DWORD>(-1);
        program.account = AccountOf(process);
        program.process = std::move(held);
        programs.push_back(std::move(program));
    }
    CloseHandle(snapshot);
    return programs;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    std::optional<std::wstring> inside = ComparablePath(folder);
    const std::optional<std::wstring> candidate = ComparablePath(path);
    if (!inside || !candidate || inside->empty()) return false;
    // The trailing backslash makes whole components count: C:\App holds C:\App\a.exe but not
    // C:\Apple\a.exe, and the strictly greater size keeps the folder itself out.
    if (!inside->ends_with(L'\\')) *inside += L'\\';
    return candidate->size() > inside->size() &&
           SameIgnoringCase(std::wstring_view(*candidate).substr(0, inside->size()), *inside);
}

ProgramsInUse FindProgramsInUse(const std::vector<std::string>& files, const std::string& heldFile,
                                const std::string& ownImage, RestartManager& restartManager,
                                const std::function<std::vector<RunningProgram>()>& snapshot) {
    const DWORD self = GetCurrentProcessId();
    auto isOwn = [&](const RunningProgram& program) {
        // Besides this process, any process started from the same image counts as ours.
        return program.processId == self ||
               (!ownImage.empty() && SamePath(program.image, ownImage));
    };
    ProgramsInUse inUse;
    // Asked apart, so that whatever else holds that file is not taken for a holder of ours.
    const std::optional<std::vector<RunningProgram>> probe =
        restartManager.ProgramsHolding({heldFile});
    // The Restart Manager counts as working only if it names this process among the holders of
    // heldFile; an empty list or a failure sends the search to the snapshot, as does a failure of
    // the second question.
    const bool working = probe && std::any_of(probe->begin(), probe->end(),
                                              [&](const RunningProgram& program) {
                                                  return program.processId == self;
                                              });
    if (working) {
        if (std::optional<std::vector<RunningProgram>> listed =
                restartManager.ProgramsHolding(files)) {
            std::erase_if(*listed, [&](const RunningProgram& program) {
                return isOwn(program) || StaysRunning(program);
            });
            inUse.programs = std::move(*listed);
            inUse.foundByRestartManager = true;
            // A working answer is final even when empty: the snapshot is not consulted.
            return inUse;
        }
    }
    std::unordered_set<std::wstring> targets;
    for (const std::string& file : files)
        if (std::optional<std::wstring> path = ComparablePath(file))
            targets.insert(PathKey(std::move(*path)));
    for (RunningProgram& program : snapshot()) {
        const std::optional<std::wstring> image = ComparablePath(program.image);
        // Only a process whose own program file is one of the files counts; every other process of
        // the snapshot is passed over.
        if (image && !isOwn(program) && targets.contains(PathKey(*image)))
            inUse.programs.push_back(std::move(program));
    }
    return inUse;
}

bool MayStartAgain(const RunningProgram& program, const StartingUser& user,
                   const std::string& folder) {
    return program.restartable && !user.account.empty() && program.account == user.account &&
           program.sessionId == user.sessionId && IsInsideFolder(program.image, folder);
}

std::vector<RunningProgram> ClosePrograms(
    const ProgramsInUse& inUse, RestartManager& restartManager,
    const std::function<bool(const RunningProgram&)>& startAgain,
    std::chrono::milliseconds patience, const std::function<void()>& pump) {
    if (inUse.foundByRestartManager) {
        std::vector<RunningProgram> again, others;
        // Split by startAgain so that only that group goes into the session kept for Restart.
        for (const RunningProgram& program : inUse.programs)
            (startAgain(program) ? again : others).push_back(program);
        // Shutdown returns at once for an empty group, so with no program to start again no
        // session is kept.
        restartManager.Shutdown(again, true);
        restartManager.Shutdown(others, false);
    } else {
        // Without the Restart Manager only windows can be asked; a program with no visible
        // top-level window gets no message but is still waited for.
        for (const RunningProgram& program : inUse.programs)
            EnumWindows(CloseWindowOf, static_cast<LPARAM>(program.processId));
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(patience.count());
    // The loop below calls pump again and again, without sleeping, until every program has ended
    // or the deadline passed; with zero patience pump never runs.
    auto allEnded = [&] {
        return std::all_of(inUse.programs.begin(), inUse.programs.end(), Ended);
    };
    while (!allEnded() && GetTickCount64() < deadline) pump();
    std::vector<RunningProgram> ended;
    // Only those with a held, signaled handle are returned; the rest may still be running.
    std::copy_if(inUse.programs.begin(), inUse.programs.end(), std::back_inserter(ended), Ended);
    return ended;
}

}  // namespace kolvane
