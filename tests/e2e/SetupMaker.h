#pragma once
// Setups for the wizard's tests, made by the real builder: a project script is laid
// beside a copy of the builder, which loads it at start, and "Compile" is pressed.
#include <string>
#include <utility>
#include <vector>

#include "Driver.h"

namespace kolvane::e2e {

inline constexpr char kTestGuid[] = "{2C6B1E4A-7D35-4F0B-9A1C-5E8D3B2F6A01}";

struct Project {
    std::string product = "My Product";
    std::string version = "1.05";
    std::string manuf = "My Company";
    // Name (possibly in a folder of its own) and contents.
    std::vector<std::pair<std::string, std::string>> files;
    std::string shortCut;                                    // one of the files' names
    bool startMenu = true;
    bool desktop = true;
    bool startup = false;
    // Picture files of the project: a name, and the fixture picture it holds.
    std::pair<std::string, std::string> bigImage;
    std::pair<std::string, std::string> smallImage;
    std::string license;  // its text; none when empty
    std::string destination = "C:\\Program Files\\My Product";
    std::string guid = kTestGuid;
    std::string format;
    std::vector<std::string> namedLines;  // behind "Format="
};

struct CompiledSetup {
    std::string folder;  // the project's folder, with a trailing backslash
    std::string files;   // where the project's files lie
    std::string path;    // the setup program
};

// A small picture drawn as a metafile, enhanced or not, filled mostly with red.
std::string MetafilePicture(bool enhanced);

// Compiles `project` in a fresh folder of that name; the setup goes into <folder>out\ .
CompiledSetup MakeSetup(const std::string& name, const Project& project);

// The setup with lines of its packaged script replaced, as a crafted project would have
// them (the builder refuses such projects), and its checksum made to match again.
void EditScript(const std::string& setup,
                const std::vector<std::pair<std::string, std::string>>& edits);

}  // namespace kolvane::e2e
