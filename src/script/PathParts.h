#pragma once
// Pieces of ANSI paths as the project script and the package use them.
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

// True for a name that stays inside the folder it is joined to: no "\", "/" or ":",
// neither "." nor "..", and no device name such as "CON" or "com1.txt". Names from a
// package are used only when they are plain.
bool IsPlainFileName(std::string_view name);

}  // namespace kolvane
