#pragma once
// Pieces of paths as the project script and the package use them.
#include <cstdint>
#include <string>
#include <string_view>

namespace kolvane {

// The text after the last "\" or ":"; the whole text when there is neither.
std::string_view FileNamePart(std::string_view path);

// From the last "." that follows the last "\" or ":", dot included; empty when none.
std::string_view ExtensionOf(std::string_view path);

inline constexpr std::string_view kImageSectionPrefixes[] = {"jpg", "bmp", "wmf", "ico"};

// The section prefix of a picture file by its extension, compared exactly:
// "jpg", "bmp", "wmf" (both metafile kinds), "ico", or empty when the extension names
// no picture section. The builder packs and the setup looks up pictures by this table.
std::string_view ImageSectionPrefix(std::string_view path);

// The one rule for every name that becomes a path in a folder, written, deleted or
// linked: true for a name that stays inside the folder it is joined to and names there
// exactly the file it says. Refused: "\", "/", ":", control characters and <>"|?*; "."
// and ".."; a dot or a blank at the end, which the system drops; device names such as
// "CON", "com1.txt", "NUL .txt", or "COM" with a superscript digit; and names longer than 255
// UTF-16 units, and names that are no UTF-8.
bool IsPlainFileName(std::string_view name);

// A name of ours beside the file `fileName`, for its new bytes while they are written
// (`kind` "tmp") or for the earlier file kept aside ("old"): ".<name>.<number>.<kind>".
std::string SideName(std::string_view fileName, uint64_t number, std::string_view kind);

}  // namespace kolvane
