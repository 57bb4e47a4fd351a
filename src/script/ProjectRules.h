#pragma once
// What a project may ask of the machine it is installed on. The builder, kolvane-compile,
// the setup and the uninstaller apply these same rules, so that a project one of them
// refuses is refused by all, in the same words.
#include <optional>
#include <string>
#include <string_view>

#include "script/ProjectScript.h"

namespace kolvane {

// Whether a project's file-type pattern asks for a file type at all: "*." followed by
// something, and not "*.*". Other patterns register nothing.
bool IsRegistrableFormat(std::string_view format);

// Why the setup may not take over the extension of a registrable `format`: it must be
// ASCII letters, digits, "_" and "-", so that it reaches no other key and no reserved
// extension under another spelling, and Windows runs or opens the extensions in
// kReservedExtensions itself. Nothing when the extension is the project's to take, or when
// `format` registers nothing.
std::optional<std::string> FileTypeRefusal(std::string_view format);

// The extensions no setup may associate, compared without case.
inline constexpr std::string_view kReservedExtensions[] = {
    "exe", "com", "bat", "cmd", "pif", "scr", "lnk", "url", "msi", "msp", "msc", "reg",
    "vbs", "vbe", "js",  "jse", "wsf", "wsh", "ps1", "hta", "cpl", "dll", "sys", "inf"};

// Whether `guid` is in the registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, hex
// digits of either case: the only text that names an entry in the list of installed
// programs.
bool IsRegistryGuid(std::string_view guid);

// Why a non-empty GUID names no entry.
std::string GuidRefusal(std::string_view guid);

// Why the file of a project's file line, named after its last "\" or ":", cannot be
// installed or removed; nothing when its name is plain.
std::optional<std::string> FileLineRefusal(std::string_view line);

// Why no link can be made to the shortcut's file; nothing when its name part is plain, or
// empty (the links then carry no file name, and stay in their folders).
std::optional<std::string> ShortcutRefusal(std::string_view shortCut);

// The first reason a setup may not be made of `script`: a value that holds a control
// character (ControlCharacterRefusal), a file line or the shortcut without a plain file
// name, a file type the setup may not take over or that no program of the project opens,
// a GUID that is neither empty nor in registry form, a named line this program does not
// know, or prerequisites that PrerequisitesRefusal refuses. Nothing when the project is sound.
std::optional<std::string> ProjectRefusal(const ProjectScript& script);

}  // namespace kolvane
