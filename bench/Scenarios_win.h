#pragma once
// The rounds of a whole-run benchmark over one payload (a folder of project files): the
// real builder, setup and uninstaller operated from outside as a user would, side by side
// with the copy limit and, when one is given, a peer tool's setup. Each round adds its
// figures under a name "row.tool" (seconds, MiB or bytes, as the row says).
#include <string>
#include <vector>

#include "Measure_win.h"

namespace kolvane::bench {

struct Payload {
    std::string name;   // names its work folder
    std::string files;  // the folder of its files, with a trailing backslash
};

class PayloadBench {
public:
    // `limit` is the copy-limit program; `icon` the icon the project is given.
    PayloadBench(Payload payload, std::string limit, std::string icon);

    const std::string& Name() const { return payload_.name; }
    std::string FileNames() const;  // the files' names, quoted, as the open dialog takes them
    uint64_t PayloadBytes() const { return bytes_; }

    // A builder in a fresh folder, the project's fields set and every file added through
    // the open dialog; then compiles against concatenating the files. Leaves the setup.
    void Compile(Figures& figures, int rounds);
    // Starting a builder that loads that project at start, against one with none.
    void StartupLoad(Figures& figures, int rounds);
    // Starting the setup to its first page against starting `other` ("start.<otherName>"):
    // an NSIS setup, or one of ours when `otherIsOurs`.
    void Start(Figures& figures, int rounds, const std::string& other, const std::string& otherName,
               bool otherIsOurs);
    // Installing through the wizard and uninstalling through the uninstaller, against copying
    // and deleting the files; and against an NSIS setup when `nsis` is given.
    void InstallAndUninstall(Figures& figures, int rounds, const std::string& nsis);

    const std::string& Setup() const { return setup_; }

private:
    void AddFiles(Figures& figures, DWORD builder, HWND window);

    Payload payload_;
    std::string limit_;
    std::string icon_;
    std::vector<std::string> names_;
    uint64_t bytes_ = 0;
    std::string work_;  // the payload's work folder, with a trailing backslash
    std::string builderFolder_;
    std::string setup_;
};

// Starting `setup` to its first page against starting `other`, in turns, `rounds` times, with
// the figures PayloadBench::Start adds; `label` names the rounds in what is printed.
void CompareStarts(Figures& figures, int rounds, const std::string& label, const std::string& setup,
                   const std::string& other, const std::string& otherName, bool otherIsOurs);

}  // namespace kolvane::bench
