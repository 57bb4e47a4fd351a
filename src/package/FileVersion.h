#pragma once
// The file version that a Windows program's version resource states, as Explorer shows it
// in the file's properties: four numbers, "14.40.33810.0".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolvane {

struct FileVersion {
    std::array<uint16_t, 4> parts{};
    auto operator<=>(const FileVersion&) const = default;
};

// The version of the program in `image`; nothing when it is no PE file or holds no version
// resource with its fixed part. Every offset is checked against the bytes there are.
std::optional<FileVersion> ReadFileVersion(std::string_view image);

// "a.b.c.d", and back; the text must be exactly four numbers below 65536 with dots between.
std::string FileVersionText(const FileVersion& version);
std::optional<FileVersion> ParseFileVersion(std::string_view text);

}  // namespace kolvane
