#include "app/Elevation_win.h"

#include <shellapi.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <future>
#include <string_view>
#include <utility>

#include "app/ShellRun_win.h"
#include "installer/ExitCodes.h"
#include "installer/ProcessAccount_win.h"
#include "installer/SetupArguments.h"
#include "package/ExeMod.h"
#include "package/FileHandle_win.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "ui/Application_win.h"

namespace kolvane {
namespace {

// The command line without the program: the program is quoted, or ends at the first blank.
std::string_view ArgumentsOf(std::string_view commandLine) {
    size_t end = 0;
    if (commandLine.starts_with('"')) {
        end = commandLine.find('"', 1);
        end = end == std::string_view::npos ? commandLine.size() : end + 1;
    } else {
        end = std::min(commandLine.find_first_of(" \t"), commandLine.size());
    }
    const size_t arguments = commandLine.find_first_not_of(" \t", end);
    return arguments == std::string_view::npos ? std::string_view() : commandLine.substr(arguments);
}

// The mark of a restarted copy: the last argument, "/elevated" alone or with its channel.
std::string_view RestartMark(std::string_view arguments) {
    const size_t blank = arguments.find_last_of(" \t");
    const std::string_view last =
        blank == std::string_view::npos ? arguments : arguments.substr(blank + 1);
    const std::string_view mark = kElevatedRestartArgument;
    return last == mark || last.starts_with(std::string(mark) + ":") ? last : std::string_view();
}

bool IsElevatedRestart(std::string_view arguments) {
    return !RestartMark(arguments).empty();
}

// The starting copy's process id and its handle, from "/elevated:P.H".
struct Channel {
    DWORD process = 0;
    uint64_t handle = 0;
};

std::optional<Channel> ChannelOf(std::string_view commandLine) {
    std::string_view mark = RestartMark(ArgumentsOf(commandLine));
    if (mark.size() <= std::string_view(kElevatedRestartArgument).size()) return std::nullopt;
    mark.remove_prefix(std::string_view(kElevatedRestartArgument).size() + 1);
    Channel channel;
    const char* end = mark.data() + mark.size();
    auto [dot, error] = std::from_chars(mark.data(), end, channel.process);
    if (error != std::errc() || dot == end || *dot != '.') return std::nullopt;
    auto [last, handleError] = std::from_chars(dot + 1, end, channel.handle);
    if (handleError != std::errc() || last != end) return std::nullopt;
    return channel;
}

// The longest text the copy hands over: any path, each of its UTF-16 units at most three
// bytes in UTF-8, and no more, so that a copy cannot make this process hold much.
constexpr size_t kLongestHandOver = 3 * 32768;
// All the copy may hand over: the application and the programs it closed and starts again.
constexpr size_t kMostHandedOver = 8 * (kLongestHandOver + 1);

// What the copy writes into the pipe, up to its end, which comes once no one holds its
// writing end. Read while the copy runs, so that a copy writing more than the pipe holds
// never waits for a reader that waits for it; more than kMostHandedOver gives nothing,
// and is read to the end all the same.
std::string ReadAllOf(HANDLE reader) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0)
        if (text.size() <= kMostHandedOver) text.append(buffer, got);
    return text.size() <= kMostHandedOver ? text : std::string();
}

bool NeedsElevation(Role role) {
    return role == Role::Installer || role == Role::Uninstaller;
}

// An installation for the current user alone writes only where the user may: it never
// asks for the rights, and neither does its uninstaller.
bool ForCurrentUser(const ProcessStart& start, std::string_view arguments) {
    const InstallScope scope = start.entryScope.value_or(ParseSetupArguments(arguments).Scope());
    return scope == InstallScope::CurrentUser;
}

ElevatedRun StartWithRunAs(const std::string& file, const std::string& parameters) {
    return StartAndWait("runas", file, parameters, SW_SHOWNORMAL);
}

}  // namespace

std::optional<int> RestartElevatedIfNeeded(const ProcessStart& start,
                                           const ElevatedStarter& startElevated,
                                           const UserStarter& startAsUser) {
    const std::string arguments =
        WithAbsoluteLogFile(ArgumentsOf(start.commandLine), start.startFolder);
    if (!NeedsElevation(start.role) || start.isAdministrator || start.ending ||
        IsElevatedRestart(arguments) || ForCurrentUser(start, arguments))
        return std::nullopt;
    // The copy writes into this pipe what the user should start; it inherits nothing, so
    // it takes the writing end from this process by its number.
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    std::string mark = kElevatedRestartArgument;
    std::future<std::string> handedOver;
    if (CreatePipe(&reader, &writer, nullptr, 0)) {
        mark += ":" + std::to_string(GetCurrentProcessId()) + "." +
                std::to_string(reinterpret_cast<uintptr_t>(writer));
        handedOver = std::async(std::launch::async, ReadAllOf, reader);
    }
    const std::string parameters = arguments.empty() ? mark : arguments + " " + mark;
    const ElevatedRun run = startElevated(start.executable, parameters);
    std::string programs;
    if (reader) {
        // The copy's end went with it: closing this one ends the read.
        CloseHandle(writer);
        programs = handedOver.get();
        CloseHandle(reader);
        if (run.error != ERROR_SUCCESS) programs.clear();
    }
    if (run.error == ERROR_CANCELLED) return exit_codes::kElevationRefused;
    if (run.error != ERROR_SUCCESS) return std::nullopt;
    // Each program handed over ends in a NUL, which no path holds.
    for (size_t from = 0, end; (end = programs.find('\0', from)) != std::string::npos;
         from = end + 1)
        if (end > from) startAsUser(programs.substr(from, end - from));
    return static_cast<int>(run.exitCode);
}

ElevatedStarter WhileHeld(ElevatedStarter startElevated) {
    return [startElevated = std::move(startElevated)](const std::string& file,
                                                      const std::string& parameters) {
        // Readers only: the shell and the loader read the file, nobody may change it.
        const FileHandle held(OpenPath(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
        if (!held.Valid()) return ElevatedRun{GetLastError(), 0};
        return startElevated(file, parameters);
    };
}

bool StartedElevated(std::string_view commandLine) {
    return IsElevatedRestart(ArgumentsOf(commandLine));
}

bool HandToUnelevatedCopy(std::string_view commandLine, const std::string& program) {
    const std::optional<Channel> channel = ChannelOf(commandLine);
    if (!channel || program.empty() || program.size() > kLongestHandOver) return false;
    HANDLE starter = OpenProcess(PROCESS_DUP_HANDLE, FALSE, channel->process);
    if (!starter) return false;
    HANDLE writer = nullptr;
    const bool duplicated =
        DuplicateHandle(starter, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(channel->handle)),
                        GetCurrentProcess(), &writer, GENERIC_WRITE, FALSE, 0);
    CloseHandle(starter);
    if (!duplicated) return false;
    const std::string ended = program + '\0';
    DWORD written = 0;
    const bool sent =
        WriteFile(writer, ended.data(), static_cast<DWORD>(ended.size()), &written, nullptr) &&
        written == ended.size();
    CloseHandle(writer);
    return sent;
}

bool ShareWithUnelevatedCopy(std::string_view commandLine, HANDLE handle) {
    const std::optional<Channel> channel = ChannelOf(commandLine);
    if (!channel) return false;
    HANDLE starter = OpenProcess(PROCESS_DUP_HANDLE, FALSE, channel->process);
    if (!starter) return false;
    HANDLE held = nullptr;
    const bool duplicated = DuplicateHandle(GetCurrentProcess(), handle, starter, &held, 0, FALSE,
                                            DUPLICATE_SAME_ACCESS);
    CloseHandle(starter);
    return duplicated;
}

StartingUser UserWhoStarted(std::string_view commandLine) {
    StartingUser user;
    ProcessIdToSessionId(GetCurrentProcessId(), &user.sessionId);
    const std::optional<Channel> channel = ChannelOf(commandLine);
    if (!channel) {
        if (!StartedElevated(commandLine)) user.account = RunningAccount();
        return user;
    }
    if (HANDLE starter = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, channel->process)) {
        user.account = AccountOf(starter);
        CloseHandle(starter);
    }
    return user;
}

std::string_view ProgramArguments(std::string_view commandLine) {
    std::string_view arguments = ArgumentsOf(commandLine);
    if (IsElevatedRestart(arguments)) {
        arguments.remove_suffix(RestartMark(arguments).size());
        arguments = arguments.substr(0, arguments.find_last_not_of(" \t") + 1);
    }
    return arguments;
}

Role RoleOfProgram(const ByteSource& program) {
    if (program.Size() <= kRoleMarkerOffset) return Role::Unknown;
    char marker = 0;
    program.Read(kRoleMarkerOffset, &marker, 1);
    return RoleFromMarker(static_cast<uint8_t>(marker));
}

HeldProgram HoldRunningProgram(const std::string& path, const void* runningImage) {
    HeldProgram held{FileHandle(OpenPath(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL)),
                     Role::Unknown};
    if (!held.file.Valid()) ThrowFileError("Cannot open file", path);
    const auto* image = static_cast<const char*>(runningImage);
    const auto* dos = static_cast<const IMAGE_DOS_HEADER*>(runningImage);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    const size_t size = nt->OptionalHeader.SizeOfHeaders;
    std::string headers(size, '\0');
    DWORD got = 0;
    if (!ReadFile(held.file.Get(), headers.data(), static_cast<DWORD>(size), &got, nullptr))
        ThrowFileError("Cannot read file", path);
    const size_t base =
        static_cast<size_t>(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS, OptionalHeader.ImageBase);
    const size_t afterBase = base + sizeof nt->OptionalHeader.ImageBase;
    if (got != size || headers.compare(0, base, image, base) != 0 ||
        headers.compare(afterBase, size - afterBase, image + afterBase, size - afterBase) != 0)
        throw PlatformError("The file \"" + path +
                            "\" is not the program that runs: another program was put in its "
                            "place. Start the program again.");
    held.role = RoleFromMarker(static_cast<uint8_t>(headers[kRoleMarkerOffset]));
    return held;
}

Role RoleOfProgramFile(const std::string& path) {
    return RoleOfProgram(*OpenFileSource(path));
}

std::optional<int> RestartElevatedIfNeeded(Role role, const std::string& startFolder,
                                           std::optional<InstallScope> entryScope) {
    if (!NeedsElevation(role)) return std::nullopt;
    const ProcessStart start{role,
                             HasAdministratorRights(),
                             App().Terminated(),
                             ExecutablePath(),
                             ProcessCommandLine(),
                             startFolder,
                             entryScope};
    return RestartElevatedIfNeeded(
        start, WhileHeld(StartWithRunAs), [](const std::string& program) {
            ShellExecuteW(nullptr, nullptr, Wide(program).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        });
}

}  // namespace kolvane
