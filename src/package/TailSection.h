#pragma once
// A section that lies near the end of a package, read without indexing the package: for a
// copy that must learn something of its package before it asks for an administrator's
// rights, when reading the whole of a large file would keep the user waiting twice.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "package/ByteSource.h"

namespace kolvane {

// The payload of the last section named `name` that lies whole within the last `window`
// bytes of `source`: a hint only, since the package's own rule (the first section of a
// name wins) may name another. Nothing when there is no such section there.
std::optional<std::string> SectionNearEnd(const ByteSource& source, std::string_view name,
                                          size_t window);

}  // namespace kolvane
