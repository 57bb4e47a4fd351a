#include "installer/ProgramsInUse_win.h"

#include <restartmanager.h>
#include <tlhelp32.h>

#include <algorithm>

#include "package/WideText_win.h"
#include "ui/Application_win.h"

namespace kolvane {

namespace {

std::shared_ptr<void> HoldHandle(HANDLE handle) {
    return handle ? std::shared_ptr<void>(handle, CloseHandle) : nullptr;
}

std::optional<std::string> ImageOf(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) return std::nullopt;
    path.resize(length);
    return TryNarrow(path);
}

std::string FileNameOf(const std::string& path) {
    return path.substr(path.find_last_of("\\/") + 1);
}

// A full path as compared: without the long-path prefix, and ending in "\" when it names a
// folder, so that "C:\App" never matches "C:\Apple\x.exe".
std::string ComparablePath(std::string path) {
    if (path.starts_with("\\\\?\\UNC\\"))
        path = "\\\\" + path.substr(8);
    else if (path.starts_with("\\\\?\\"))
        path = path.substr(4);
    return path;
}

template <typename Function>
void Resolve(HMODULE library, const char* name, Function& function) {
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
        Resolve(library, "RmEndSession", end_);
    }
    ~SystemRestartManagerSession() override {
        if (open_) end_(session_);
    }

    std::optional<std::vector<RunningProgram>> ProgramsHolding(
        const std::vector<std::string>& files) override {
        if (!start_ || !register_ || !list_ || !shutdown_ || !end_) return std::nullopt;
        if (!open_) {
            WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
            if (start_(&session_, 0, key) != ERROR_SUCCESS) return std::nullopt;
            open_ = true;
        }
        std::vector<std::wstring> wide;
        wide.reserve(files.size());
        try {
            for (const std::string& file : files) wide.push_back(Wide(file));
        } catch (const std::exception&) {
            return std::nullopt;  // a name the system could not hold is in no one's hands
        }
        std::vector<LPCWSTR> names;
        names.reserve(wide.size());
        for (const std::wstring& name : wide) names.push_back(name.c_str());
        if (register_(session_, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0,
                      nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        std::vector<RM_PROCESS_INFO> found;
        UINT needed = 0;
        DWORD reasons = 0;
        DWORD result = ERROR_MORE_DATA;
        // The list may grow between the two calls.
        for (int attempt = 0; attempt < 3 && result == ERROR_MORE_DATA; ++attempt) {
            found.resize(needed);
            UINT count = needed;
            result = list_(session_, &needed, &count, found.data(), &reasons);
            if (result == ERROR_SUCCESS) found.resize(count);
        }
        if (result != ERROR_SUCCESS) return std::nullopt;
        std::vector<RunningProgram> programs;
        for (const RM_PROCESS_INFO& info : found) {
            if (std::optional<RunningProgram> program = Describe(info))
                programs.push_back(std::move(*program));
        }
        return programs;
    }

    void Shutdown() override {
        if (open_) shutdown_(session_, 0, nullptr);
    }

  private:
    // The program behind the Restart Manager's entry, as long as it is still the process
    // that was listed: one that ended since, and whose id went to another, is left out.
    static std::optional<RunningProgram> Describe(const RM_PROCESS_INFO& info) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                     info.Process.dwProcessId);
        if (!process) return std::nullopt;
        std::shared_ptr<void> held = HoldHandle(process);
        FILETIME created, exited, kernel, user;
        if (!GetProcessTimes(process, &created, &exited, &kernel, &user) ||
            CompareFileTime(&created, &info.Process.ProcessStartTime) != 0)
            return std::nullopt;
        RunningProgram program;
        program.processId = info.Process.dwProcessId;
        program.image = ImageOf(process).value_or("");
        program.name = TryNarrow(info.strAppName).value_or("");
        if (program.name.empty()) program.name = FileNameOf(program.image);
        program.restartable = info.bRestartable && !program.image.empty();
        program.process = std::move(held);
        return program;
    }

    decltype(&RmStartSession) start_ = nullptr;
    decltype(&RmRegisterResources) register_ = nullptr;
    decltype(&RmGetList) list_ = nullptr;
    decltype(&RmShutdown) shutdown_ = nullptr;
    decltype(&RmEndSession) end_ = nullptr;
    DWORD session_ = 0;
    bool open_ = false;
};

// Posts a close message to each top-level window of one process that a user could see.
BOOL CALLBACK CloseWindowOf(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window) &&
        !GetWindow(window, GW_OWNER))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

bool Ended(const RunningProgram& program) {
    return program.process && WaitForSingleObject(program.process.get(), 0) == WAIT_OBJECT_0;
}

}  // namespace

std::unique_ptr<RestartManager> SystemRestartManager() {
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
        if (!process) continue;
        std::shared_ptr<void> held = HoldHandle(process);
        const std::optional<std::string> image = ImageOf(process);
        if (!image) continue;
        programs.push_back({entry.th32ProcessID, FileNameOf(*image), *image, true, held});
    }
    CloseHandle(snapshot);
    return programs;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    std::string inside = ComparablePath(folder);
    if (inside.empty()) return false;
    if (!inside.ends_with('\\')) inside += '\\';
    const std::string candidate = ComparablePath(path);
    return candidate.size() > inside.size() &&
           EqualIgnoringCase(std::string_view(candidate).substr(0, inside.size()), inside);
}

ProgramsInUse FindProgramsInUse(const std::vector<std::string>& files, const std::string& folder,
                                const std::string& ownImage, RestartManager& restartManager,
                                const std::function<std::vector<RunningProgram>()>& snapshot) {
    const DWORD self = GetCurrentProcessId();
    auto isOwn = [&](const RunningProgram& program) {
        return program.processId == self ||
               (!ownImage.empty() &&
                EqualIgnoringCase(ComparablePath(program.image), ComparablePath(ownImage)));
    };
    ProgramsInUse inUse;
    if (std::optional<std::vector<RunningProgram>> listed = restartManager.ProgramsHolding(files)) {
        const size_t listedCount = listed->size();
        std::erase_if(*listed, isOwn);
        if (!listed->empty()) {
            inUse.closeThroughRestartManager = listed->size() == listedCount;
            inUse.programs = std::move(*listed);
            return inUse;
        }
    }
    for (RunningProgram& program : snapshot())
        if (!isOwn(program) && IsInsideFolder(program.image, folder))
            inUse.programs.push_back(std::move(program));
    return inUse;
}

std::vector<RunningProgram> ClosePrograms(const ProgramsInUse& inUse,
                                          RestartManager& restartManager,
                                          std::chrono::milliseconds patience,
                                          const std::function<void()>& pump) {
    if (inUse.closeThroughRestartManager)
        restartManager.Shutdown();
    else
        for (const RunningProgram& program : inUse.programs)
            EnumWindows(CloseWindowOf, static_cast<LPARAM>(program.processId));
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(patience.count());
    auto allEnded = [&] {
        return std::all_of(inUse.programs.begin(), inUse.programs.end(), Ended);
    };
    while (!allEnded() && GetTickCount64() < deadline) pump();
    std::vector<RunningProgram> ended;
    std::copy_if(inUse.programs.begin(), inUse.programs.end(), std::back_inserter(ended), Ended);
    return ended;
}

}  // namespace kolvane
