#pragma once
// Installing the prerequisites a setup carries, before it writes anything of the product:
// each runtime that Windows does not record, or records older than the carried one, gets
// its redistributable run quietly from a folder that only administrators can change.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/Prerequisite.h"
#include "installer/SetupArguments.h"
#include "languages/Texts.h"
#include "script/Prerequisites.h"

namespace kolvane {

// Why a run stops on a prerequisite, in words for the user.
class PrerequisiteFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What Windows answers, behind seams that tests feed.
struct PrerequisiteSystem {
    // The runtime's record in the registry; an empty record when there is none.
    std::function<RuntimeRecord(const PrerequisiteKind& kind)> readRecord;
    // Starts `program` by its full path with `arguments`, waits for it to end and gives its
    // exit code. Throws PlatformError when it cannot be started.
    std::function<uint32_t(const std::string& program, const std::string& arguments)> run;
};

// Windows' own: HKLM\SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\<name>, and programs
// started while the caller's windows keep answering.
PrerequisiteSystem WindowsPrerequisiteSystem();

// A prerequisite this setup carries, and how the machine stands with it.
struct CarriedPrerequisite {
    const PrerequisiteKind* kind = nullptr;
    FileVersion version;
    RuntimeState state = RuntimeState::Missing;
};

// The prerequisites that the script's named lines declare, each judged on this machine.
// Throws DamagedPayloadError when the setup lacks the version of one.
std::vector<CarriedPrerequisite> CarriedPrerequisites(const std::vector<std::string>& namedLines,
                                                      const PrerequisiteSystem& system);

// The access list of the folder a redistributable runs from: full control for
// Administrators and SYSTEM, nothing for anyone else, nothing from the folder above.
inline constexpr char kPrerequisiteFolderAccess[] = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

struct PrerequisiteReport {
    // Told the status text before a redistributable runs.
    std::function<void(const std::string&)> status;
    // Told what each one that ran ended with.
    std::function<void(const std::string&)> note;
};

// Runs the redistributable of each prerequisite that is not present, extracted into a new
// folder in `temporaryFolder` made with kPrerequisiteFolderAccess, and deletes it again
// whatever happened. Gives those that ask for a restart to finish. Throws
// PrerequisiteFailure, before anything else is run, for an installation for the current
// user alone that lacks one, with the message in `text`'s language, and when a redistributable cannot be started or ends with a
// code that means failure; DamagedPayloadError when the setup lacks a redistributable.
std::vector<const PrerequisiteKind*> InstallMissingPrerequisites(
    const std::vector<CarriedPrerequisite>& prerequisites, InstallScope scope,
    const std::string& temporaryFolder, const PrerequisiteSystem& system, const Texts& text,
    const PrerequisiteReport& report);

}  // namespace kolvane
