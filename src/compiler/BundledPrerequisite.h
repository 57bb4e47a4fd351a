#pragma once
// The redistributables of a project's prerequisites, read and checked before anything is
// written: the builder and kolvane-compile refuse them alike, naming the script's line.
#include <functional>
#include <string>

#include "compiler/SetupWriter.h"
#include "script/Prerequisites.h"

namespace kolvane {

// Reads the file the script names; throws with the system's reason when it cannot.
using PrerequisiteReader = std::function<std::string(const std::string& scriptPath)>;

// The redistributable of `declared`. Throws CompileRefusal naming the line when the file
// cannot be read or is no Windows program with a version resource, by which the setup
// judges the installed runtime.
BundledPrerequisite BundlePrerequisite(const DeclaredPrerequisite& declared,
                                       const PrerequisiteReader& read);

}  // namespace kolvane
