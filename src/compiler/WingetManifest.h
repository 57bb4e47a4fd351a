#pragma once
// The manifests that winget's community repository takes for a setup (schema 1.10.0): the
// version manifest, the default locale's and the installer's. The setup is offered twice, for
// the machine and for the current user (/CURRENTUSER), with the switches of its unattended
// run and the entry it writes in the list of installed programs.
#include <string>
#include <vector>

namespace kolvane {

struct WingetPackage {
    std::string product;
    std::string version;
    std::string maker;
    std::string guid;             // the uninstall entry's key, in registry form
    std::string licenseText;      // the project's license file; empty for none
    std::string architecture;     // "x86" or "x64", as the program file is built
    std::string installerUrl;     // where users download the setup
    std::string installerSha256;  // hexadecimal
    // The packages the setup's prerequisites are known by, installed before it.
    std::vector<std::string> dependencies;
};

struct WingetFile {
    std::string name;  // as the repository names the file
    std::string text;  // YAML, UTF-8
};

// What keeps the package's manifests from passing the repository's schema, as one line for
// the author; empty when nothing does. Checked before anything is written.
std::string WingetProblem(const WingetPackage& package);

// The identifier winget knows the package by: maker and product, each part of it their
// ASCII letters, digits, "-" and "_" (at most 32), joined by a dot.
std::string WingetIdentifier(const WingetPackage& package);

// The license as the manifests name it: the first line of its file, or "Proprietary".
std::string WingetLicense(const std::string& licenseText);

// The three files, for a package that WingetProblem finds nothing wrong with.
std::vector<WingetFile> WingetManifests(const WingetPackage& package);

}  // namespace kolvane
