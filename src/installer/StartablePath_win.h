#pragma once
// The shell and CreateProcess start no program whose path is MAX_PATH units long or
// longer. What the list of installed programs and the links start from a long folder is
// therefore named through the folder's short (8.3) form, where the drive keeps one.
#include <functional>
#include <string>
#include <string_view>

#include "package/WideFiles_win.h"

namespace kolvane {

using ShortPathReader = std::function<std::string(std::string_view path)>;

// The path of `name` in the existing `folder` (ending in "\") as a command can start it:
// as it is while short enough, else through the folder's short form as `shortPathOf`
// reads it. Throws PlatformError saying why when neither is short enough: the folder is
// no place for a program that anyone must be able to start.
std::string StartablePath(const std::string& folder, std::string_view name,
                          const ShortPathReader& shortPathOf = ShortPathOf);

}  // namespace kolvane
