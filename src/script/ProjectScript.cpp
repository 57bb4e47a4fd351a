/*
 * Writes a ProjectScript as key-prefixed lines and reads such text back. ProjectScriptLines fixes
 * the order of the lines and WriteProjectScript joins them with CR LF. ScriptLines splits text
 * into lines again. PositionalScriptReader walks those lines by position, while ValueAfterKey
 * serves reading by key. ControlCharacterRefusal and ParseCount check what was read.
 */
#include "script/ProjectScript.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace kolvane {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string_view Flag(bool on) { return on ? "1" : "0"; }

bool IsControlCharacter(char c) {
    return c >= 0 && c < ' ';
}

}  // namespace

std::vector<std::string> ProjectScriptLines(const ProjectScript& script) {
    namespace k = script_keys;
    std::vector<std::string> lines;
    // Every line is its key followed by its value; file lines pass an empty key and so hold the
    // value alone.
    auto line = [&lines](std::string_view key, std::string_view value) {
        lines.emplace_back(key).append(value);
    };
    line(k::kProject, script.project);
    line(k::kFolder, script.folder);
    line(k::kProduct, script.product);
    line(k::kVersion, script.version);
    line(k::kManuf, script.manuf);
    // The count comes before the file lines, so a positional reader knows how many lines to take
    // before "ShortCut=".
    line(k::kCountFiles, std::to_string(script.files.size()));
    for (const std::string& file : script.files) line({}, file);
    line(k::kShortCut, script.shortCut);
    line(k::kStart, Flag(script.startMenu));
    line(k::kDesktop, Flag(script.desktop));
    line(k::kStartup, Flag(script.startup));
    line(k::kIcon, script.icon);
    line(k::kImageSetup, script.imageSetup);
    line(k::kImageSmall, script.imageSmall);
    line(k::kLicense, script.license);
    line(k::kDestination, script.destination);
    line(k::kSize, script.size);
    line(k::kGuid, script.guid);
    line(k::kFormat, script.format);
    // Named lines follow unchanged, so a script has kLinesBeforeFiles + files + kLinesAfterFiles
    // lines before its first named line.
    lines.insert(lines.end(), script.namedLines.begin(), script.namedLines.end());
    return lines;
}

std::string WriteProjectScript(const ProjectScript& script) {
    std::string text;
    for (const std::string& line : ProjectScriptLines(script)) text.append(line).append(kLineEnd);
    return text;
}

std::vector<std::string> ScriptLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        // A CR LF pair is one ending, and a lone CR or LF is one each, so "a\r\n\nb" gives "a", ""
        // and "b", while "a\n" gives only "a".
        pos = end + (text.compare(end, 2, kLineEnd) == 0 ? 2 : 1);
    }
    return lines;
}

std::string PositionalScriptReader::NextLine() {
    // Reading past the end still advances next_, so RemainingLines stays 0 and every later read
    // returns an empty line.
    if (next_ >= lines_.size()) {
        ++next_;
        return {};
    }
    return lines_[next_++];
}

std::string PositionalScriptReader::NextValue(std::string_view key) {
    std::string line = NextLine();
    // erase stops at the end of the string, so a line shorter than its key reads as empty.
    line.erase(0, key.size());
    return line;
}

std::optional<std::string> ControlCharacterRefusal(const std::vector<std::string>& lines) {
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        const auto control = std::find_if(line.begin(), line.end(), IsControlCharacter);
        if (control == line.end()) continue;
        char code[7];
        // Only bytes 0 to 31 get here, so the seven bytes hold "U+", four hex digits and the
        // terminator; a tab gives "U+0009".
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*control));
        return "line " + std::to_string(index + 1) + " holds the control character " + code +
               " after \"" + std::string(line.begin(), control) + "\"";
    }
    return std::nullopt;
}

std::optional<int> ParseDecimal(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes no leading '+', so one is skipped: "+12" gives 12. "+-5" and a lone "+"
    // keep it, and both then fail.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    int value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    // Empty text, a value beyond int, or trailing characters such as "12a" all give nullopt.
    if (first == last || error != std::errc() || end != last) return std::nullopt;
    return value;
}

int ParseCount(std::string_view text) {
    const std::optional<int> count = ParseDecimal(text);
    if (count) return *count;
    // A zero byte would end the message where it stands; no control byte reads well in a box.
    std::string shown(text);
    std::replace_if(shown.begin(), shown.end(), IsControlCharacter, '?');
    throw std::runtime_error("'" + shown + "' is not a valid integer value.");
}

std::optional<std::string_view> ValueAfterKey(std::string_view line, std::string_view key) {
    if (!line.starts_with(key)) return std::nullopt;
    return line.substr(key.size());
}

}  // namespace kolvane
