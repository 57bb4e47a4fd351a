#pragma once
// A project script read for compiling outside the builder. The builder reads its scripts
// by position and the wizard by key; a script compiled from the command line must read the
// same both ways, so every key has to stand in the place where the builder writes it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "script/ProjectScript.h"

namespace kolvane {

// Why a project cannot be compiled, as one line for the author.
class CompileRefusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `text` in double quotes, as refusals name files and lines.
std::string Quoted(std::string_view text);

// The script's values. Refuses, naming the line, a script with a control character in a
// line (before anything else is read of it), a script whose lines are not those the builder
// writes, a project name that is no plain name, and the file type "*.*", which the
// builder refuses too, and every project ProjectRefusal names a reason for. The GUID may
// be empty here; the caller decides.
ProjectScript ReadScriptForCompile(std::string_view text);

// The script with `guid` written into its "GUID=" line when that is empty; every other
// byte unchanged. A script that has a GUID keeps it.
std::string ScriptWithGuid(std::string_view text, std::string_view guid);

// A GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case
// digits, made from 16 random bytes as a random (version 4) GUID.
std::string GuidText(const std::array<uint8_t, 16>& random);

}  // namespace kolvane
