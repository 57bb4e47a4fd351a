#include "installer/PrerequisiteRun_win.h"

#include <windows.h>

#include "installer/PrerequisiteTexts.h"
#include "installer/ProtectedFolder_win.h"
#include "package/ExeMod.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "script/PackageLayout.h"
#include "ui/Registry_win.h"

namespace kolvane {

namespace {

namespace texts = prerequisite_texts;
namespace sections = package_sections;

constexpr char kRuntimesKey[] = "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\";
constexpr char kFolderPrefix[] = "KolvanePrerequisite-";
// How often, and how long apart, the extracted copy is asked to go while the program that
// ran from it may still be ending.
constexpr int kDeleteTries = 20;
constexpr uint32_t kDeletePause = 100;
// How often a wait for a redistributable lets the caller's windows answer.
constexpr uint32_t kWaitSlice = 50;

std::optional<uint32_t> DwordOf(const RegistryKey& key, const char* name) {
    const std::optional<RegistryValue> value = key.ReadValue(name);
    if (!value || value->type != REG_DWORD || value->bytes.size() != sizeof(uint32_t))
        return std::nullopt;
    uint32_t number = 0;
    for (size_t i = 0; i < sizeof number; ++i)
        number |= uint32_t{static_cast<uint8_t>(value->bytes[i])} << (8 * i);
    return number;
}

RuntimeRecord ReadRuntimeRecordIn(const PrerequisiteKind& kind, REGSAM view) {
    const RegistryKey key = RegistryKey::Open(
        HKEY_LOCAL_MACHINE, kRuntimesKey + std::string(kind.registryName), KEY_READ | view);
    if (!key) return {};
    return {DwordOf(key, "Installed"), DwordOf(key, "Major"), DwordOf(key, "Minor"),
            DwordOf(key, "Bld")};
}

// The record in the kind's own view, or the other view's when that one names no installed
// runtime: which view a redistributable writes its key through depends on the view its own
// setup runs in, and a runtime missed in one view would have its setup run again each time.
RuntimeRecord ReadRuntimeRecord(const PrerequisiteKind& kind) {
    const REGSAM own = kind.in32BitView ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const RuntimeRecord record = ReadRuntimeRecordIn(kind, own);
    if (record.installed == 1u) return record;
    const RuntimeRecord other =
        ReadRuntimeRecordIn(kind, own == KEY_WOW64_32KEY ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
    return other.installed == 1u ? other : record;
}

uint32_t RunAndWait(const std::string& program, const std::string& arguments) {
    std::wstring command = Wide("\"" + program + "\" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(WidePath(program).c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        throw PlatformError(SystemErrorText(GetLastError()));
    CloseHandle(process.hThread);
    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) Delay(kWaitSlice);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return code;
}

// The redistributable extracted into a folder of its own, which goes with it on every path.
class ExtractedCopy {
  public:
    ExtractedCopy(const PrerequisiteKind& kind, const std::string& temporaryFolder)
        : folder_(MakeNewProtectedFolder(
              temporaryFolder, kFolderPrefix,
              [](const std::string&) { return std::string(kPrerequisiteFolderAccess); })),
          file_(folder_ + "vc_redist." + std::string(kind.registryName) + ".exe") {
        // A new name in a new folder: nothing of anyone else's is written through it.
        const auto create = [](const std::string& target) {
            NewFile made{
                FileHandle(OpenPath(target, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL)),
                target};
            if (!made.file.Valid()) ThrowFileError("Cannot create file", target);
            return made;
        };
        try {
            if (StageFileSection(sections::PrerequisiteSection(kind.name), file_, create).empty())
                throw DamagedPayloadError("The setup lacks the redistributable of " +
                                          std::string(kind.title) + ".");
        } catch (...) {
            Remove();
            throw;
        }
    }
    ~ExtractedCopy() { Remove(); }
    ExtractedCopy(const ExtractedCopy&) = delete;
    ExtractedCopy& operator=(const ExtractedCopy&) = delete;

    const std::string& File() const { return file_; }

  private:
    void Remove() {
        const std::string folder = folder_.substr(0, folder_.size() - 1);
        for (int attempt = 0; attempt < kDeleteTries; ++attempt) {
            RemoveFile(file_);
            if (RemoveFolder(folder) || GetLastError() == ERROR_FILE_NOT_FOUND ||
                GetLastError() == ERROR_PATH_NOT_FOUND)
                return;
            Sleep(kDeletePause);
        }
        // Still held by what it started: the system deletes it when it restarts.
        MoveFileExW(WidePath(file_).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        MoveFileExW(WidePath(folder).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }

    std::string folder_;
    std::string file_;
};

}  // namespace

PrerequisiteSystem WindowsPrerequisiteSystem() {
    return {ReadRuntimeRecord, RunAndWait};
}

std::vector<CarriedPrerequisite> CarriedPrerequisites(const std::vector<std::string>& namedLines,
                                                      const PrerequisiteSystem& system) {
    std::vector<CarriedPrerequisite> carried;
    for (const DeclaredPrerequisite& declared : DeclaredPrerequisites(namedLines)) {
        std::string text;
        ExtractSection(sections::PrerequisiteVersionSection(declared.kind->name), text);
        const std::optional<FileVersion> version = ParseFileVersion(text);
        if (!version)
            throw DamagedPayloadError("The setup lacks the version of " +
                                      std::string(declared.kind->title) + ".");
        carried.push_back(
            {declared.kind, *version, JudgeRuntime(system.readRecord(*declared.kind), *version)});
    }
    return carried;
}

std::vector<const PrerequisiteKind*> InstallMissingPrerequisites(
    const std::vector<CarriedPrerequisite>& prerequisites, InstallScope scope,
    const std::string& temporaryFolder, const PrerequisiteSystem& system, const Texts& text,
    const PrerequisiteReport& report) {
    // The runtime is the machine's: a user alone may not install it.
    if (scope == InstallScope::CurrentUser)
        for (const CarriedPrerequisite& prerequisite : prerequisites)
            if (prerequisite.state != RuntimeState::Present)
                throw PrerequisiteFailure(texts::NeedsAdministrator(text, prerequisite.kind->title));
    std::vector<const PrerequisiteKind*> restart;
    for (const CarriedPrerequisite& prerequisite : prerequisites) {
        if (prerequisite.state == RuntimeState::Present) continue;
        const std::string_view title = prerequisite.kind->title;
        if (report.status) report.status(texts::Installing(text, title));
        const ExtractedCopy copy(*prerequisite.kind, temporaryFolder);
        uint32_t code = 0;
        try {
            code = system.run(copy.File(), kRedistributableSwitches);
        } catch (const PlatformError& error) {
            throw PrerequisiteFailure(texts::NotStarted(text, title, error.what()));
        }
        if (report.note) report.note(texts::Ran(title, code));
        switch (ResultOfExitCode(code)) {
            case RedistributableResult::Installed:
                break;
            case RedistributableResult::RestartNeeded:
                restart.push_back(prerequisite.kind);
                break;
            case RedistributableResult::Failed:
                throw PrerequisiteFailure(texts::Failed(text, title, code));
        }
    }
    return restart;
}

}  // namespace kolvane
