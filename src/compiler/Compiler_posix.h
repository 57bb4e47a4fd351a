#pragma once
// kolvane-compile's work: a project script and the program file in, the setup that the
// builder's "Compile" writes for them out. Everything is checked before anything is
// written; the setup replaces its target whole or not at all.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kolvane {

struct CompileOptions {
    std::string script;                  // the project script
    std::string program;                 // the program file the setup is made of
    std::optional<std::string> output;   // the setup; by default the script's Folder\Product.exe
    std::map<char, std::string> drives;  // the folder each drive letter of the script stands for
    bool newGuid = false;  // an empty "GUID=" gets a new GUID, written into the script
    std::optional<int> packLevel;  // the files travel compressed, at this level
    unsigned codePage = 1252;      // what a script that is no UTF-8 was written in
    // Instead of the setup, the uninstaller it writes, here, for its author to sign.
    std::optional<std::string> uninstallerOut;
    // That uninstaller signed: the setup carries its signature and writes it signed.
    std::optional<std::string> signedUninstaller;
    // Where the winget manifests of the setup go, and the address users download it from.
    std::optional<std::string> wingetFolder;
    std::string installerUrl;
};

struct CompileReport {
    std::function<void(const std::string&)> warning;                 // one line each
    std::function<void(uint64_t written, uint64_t total)> progress;  // bytes of project files
};

// Writes the setup (or only its uninstaller) and returns its path. A refusal or failure throws
// std::runtime_error with one line for the author, and leaves every file as it was; the
// manifests follow the setup once it is written.
std::string CompileSetup(const CompileOptions& options, const CompileReport& report);

}  // namespace kolvane
