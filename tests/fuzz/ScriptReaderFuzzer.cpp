// Arbitrary bytes as a project script, through both readers: the builder's reading by
// position, and the setup's and the uninstaller's reading by key with the uninstaller's list
// of installed files. A damaged count may stop a reader with std::runtime_error; anything
// else thrown, any hang (a count of two thousand million lines), and any result that differs
// from the small models here is a fault.
//
// Input: a selector byte, the current folder (its length byte and bytes), then the script.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "installer/InstallerState.h"
#include "script/PathParts.h"
#include "script/ProjectScript.h"

using namespace kolvane;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Lines as a text file reader sees them, one byte at a time.
std::vector<std::string> ModelLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

// A whole decimal integer of 32 bits with at most one sign, "+" or "-", before its digits.
std::optional<int> ModelDecimal(std::string_view text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        value = value * 10 + (text[at] - '0');
        if (value > int64_t{1} << 32) value = int64_t{1} << 32;  // out of range either way
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// The builder's load, as far as it reads: the fields, the counted file lines (no more than
// there are), the rest. A count that is no number ends it.
void ReadPositionally(std::string_view text) {
    namespace k = script_keys;
    const std::vector<std::string> lines = ModelLines(text);
    PositionalScriptReader script(text);
    Check(script.RemainingLines() == lines.size());
    std::string first = script.NextLine();
    if (first.empty()) return;
    for (std::string_view key : {k::kFolder, k::kProduct, k::kVersion, k::kManuf})
        script.NextValue(key);
    const std::string countLine = script.NextValue(k::kCountFiles);
    const std::optional<int> expected =
        lines.size() > 5 && lines[5].size() >= k::kCountFiles.size()
            ? ModelDecimal(std::string_view(lines[5]).substr(k::kCountFiles.size()))
            : ModelDecimal("");
    int count = 0;
    try {
        count = ParseCount(countLine);
    } catch (const std::runtime_error&) {
        Check(!expected);
        return;
    }
    Check(expected && *expected == count);
    const int64_t files = std::min<int64_t>(count, static_cast<int64_t>(script.RemainingLines()));
    for (int64_t i = 0; i < files; ++i)
        Check(script.NextLine() == lines[static_cast<size_t>(6 + i)]);
    for (int rest = 0; rest < 14; ++rest) {
        const size_t index = 6 + static_cast<size_t>(std::max<int64_t>(files, 0)) + rest;
        const size_t remaining = script.RemainingLines();
        Check(remaining == (index < lines.size() ? lines.size() - index : 0));
        Check(script.NextLine() == (index < lines.size() ? lines[index] : std::string()));
    }
}

void ReadByKey(const std::vector<std::string>& lines, ScriptReader reader,
               std::string_view currentFolder) {
    InstallerState state;
    try {
        ReadScriptValues(lines, reader, currentFolder, state);
    } catch (const std::runtime_error& error) {
        // Only a count that is no number stops the reading, and the message quotes it whole,
        // control bytes as "?". Keys that stand before "CountFiles=" on its line are cut
        // first, so any place of it in a line may be the one.
        bool found = false;
        for (const std::string_view line : lines) {
            for (size_t at = line.find(script_keys::kCountFiles); at != std::string_view::npos;
                 at = line.find(script_keys::kCountFiles, at + 1)) {
                const std::string_view value = line.substr(at + script_keys::kCountFiles.size());
                std::string quoted;
                for (char c : value) quoted += c >= 0 && c < ' ' ? '?' : c;
                found = found || (!ModelDecimal(value) &&
                                  error.what() == "'" + quoted + "' is not a valid integer value.");
            }
        }
        Check(found);
        return;
    }
    // A folder without a drive letter (a network path) takes the system drive's root.
    constexpr std::string_view kSystemRoot = "C:\\";
    PlaceOnCurrentDrive(currentFolder, state, kSystemRoot);
    const bool lettered = currentFolder.size() >= 2 && currentFolder[1] == ':' &&
                          std::isalpha(static_cast<unsigned char>(currentFolder[0]));
    Check(state.DriveRoot == (lettered ? currentFolder.substr(0, 3) : kSystemRoot));
    if (reader == ScriptReader::Installer) return;

    // The uninstaller's list: the lines each count covers, as many as there are, by the part
    // of their name after the last "\" or ":", in its folder; lines whose name is not plain
    // apart, as they stand.
    InstalledFileList list;
    try {
        list = InstalledFiles(lines, state);
    } catch (const std::runtime_error&) {
        Check(false);  // the same counts were read above
    }
    std::vector<std::string> expected, expectedRefused;
    const std::string folder = state.DriveRoot + state.DestFolder;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with(script_keys::kCountFiles)) continue;
        // The reading above took every count line, so each is a number.
        const std::optional<int> counted =
            ModelDecimal(std::string_view(lines[i]).substr(script_keys::kCountFiles.size()));
        Check(counted.has_value());
        int count = *counted;
        while (count-- > 0 && i + 1 < lines.size()) {
            ++i;
            const size_t cut = lines[i].find_last_of("\\:");
            const std::string name = cut == std::string::npos ? lines[i] : lines[i].substr(cut + 1);
            if (IsPlainFileName(name))
                expected.push_back(folder + name);
            else
                expectedRefused.push_back(lines[i]);
        }
    }
    Check(list.files == expected && list.refused == expectedRefused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    const size_t folderLength = size > 1 ? std::min<size_t>(data[1] % 32, size - 2) : 0;
    const std::string_view currentFolder(reinterpret_cast<const char*>(data) + 2, folderLength);
    const std::string_view text =
        size > 2 + folderLength
            ? std::string_view(reinterpret_cast<const char*>(data) + 2 + folderLength,
                               size - 2 - folderLength)
            : std::string_view();

    const std::vector<std::string> lines = ScriptLines(text);
    Check(lines == ModelLines(text));
    switch (selector % 3) {
        case 0:
            ReadPositionally(text);
            break;
        case 1:
            ReadByKey(lines, ScriptReader::Installer, currentFolder);
            break;
        default:
            ReadByKey(lines, ScriptReader::Uninstaller, currentFolder);
            break;
    }
    return 0;
}
