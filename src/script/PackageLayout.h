#pragma once
// Names of the sections that a setup's package carries besides its pictures.
#include <string>
#include <string_view>

namespace kolvane::package_sections {

// A project file travels as two sections per slot: its name without folder, and its bytes.
inline constexpr std::string_view kFileName = "YourFileName";
inline constexpr std::string_view kFile = "YourFile";
// The slots every setup probes, whatever its script's count says; slots behind them count as
// long as they follow on.
inline constexpr int kProbedSlots = 65;
// A setup may carry the files' bytes compressed instead, all in one stream beside their sizes
// (package/PackedPayload.h), under names of their own: a setup finds either, and a program
// that knows only the plain form sees none.
inline constexpr std::string_view kPackedFiles = "PackedFiles";
inline constexpr std::string_view kPackedSizes = "PackedSizes";
inline constexpr std::string_view kLicense = "license0";
// The project's own language files ("LanguageFile=" lines), one a slot in their order, and
// its license for a language ("License.de="), after which the tag follows.
inline constexpr std::string_view kLanguageFile = "LanguageFile";
inline constexpr std::string_view kLicenseFor = "license.";
// The project script travels as its file name and its text.
inline constexpr std::string_view kScriptFileName = "ScriptFileName0";
inline constexpr std::string_view kScriptFile = "scriptFile0";
// The certificate table of the uninstaller's Authenticode signature (package/Authenticode.h),
// when the author signed the uninstaller: the setup writes its uninstaller signed with it.
inline constexpr std::string_view kUninstallerSignature = "UninstallerSignature";

// A prerequisite's redistributable travels in a section of its own, never among the
// project's files, with its file version as text ("14.40.33810.0") in another: the setup
// judges the installed runtime by it before it extracts anything.
inline std::string PrerequisiteSection(std::string_view kind) {
    return "Prerequisite." + std::string(kind);
}
inline std::string PrerequisiteVersionSection(std::string_view kind) {
    return "PrerequisiteVersion." + std::string(kind);
}

// `prefix` followed by the slot in decimal: "YourFile0", "YourFile12".
inline std::string SlotSection(std::string_view prefix, int slot) {
    return std::string(prefix) + std::to_string(slot);
}

}  // namespace kolvane::package_sections

namespace kolvane {

// The uninstaller's name in the installation folder.
inline constexpr char kUninstallerName[] = "Uninstall0.exe";

}  // namespace kolvane
