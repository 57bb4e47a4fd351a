/*
 * Turns a project script's text into a checked ProjectScript by reading its lines strictly in the
 * order the builder writes them, and refuses anything else with a CompileRefusal that names the
 * 1-based line. FileCount reads the file count first, so it knows how many file lines sit between
 * the fixed head and tail. A LineCursor then walks the lines once, and every named line left after
 * the tail goes to namedLines. ScriptWithGuid uses the same line positions to put a new GUID into
 * the original text without disturbing any other byte. GuidText formats 16 random bytes as a
 * registry GUID.
 */
#include "compiler/CompileScript.h"

#include <cstdio>
#include <vector>

#include "script/ProjectNaming.h"
#include "script/ProjectRules.h"

namespace kolvane {

namespace {

namespace k = script_keys;

// The lines read after the file lines are ShortCut, Start, Desktop, Startup, Icon, ImageSetup,
// ImageSmall, License, Destination, Size and then GUID, which makes GUID index 10 in that order.
constexpr size_t kGuidLineAfterFiles = 10;  // counted from 0 behind the file lines
constexpr char kAnyFormat[] = "*.*";

[[noreturn]] void RefuseLine(size_t index, const std::string& why) {
    throw CompileRefusal("line " + std::to_string(index + 1) + " " + why);
}

// Reads the lines front to back, once. FileCount has already checked that the script has as many
// lines as its count calls for before any reading starts.
class LineCursor {
  public:
    explicit LineCursor(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    // Returns what follows the key on the current line and moves on. For example, key "Icon=" on
    // the line "Icon=a.ico" gives "a.ico". A line that does not begin with the key is refused, and
    // the message quotes both the key and the line.
    std::string Value(std::string_view key) {
        const std::string& line = lines_.at(next_);
        if (!line.starts_with(key))
            RefuseLine(next_, "should begin with " + Quoted(key) + ": " + Quoted(line));
        ++next_;
        return line.substr(key.size());
    }
    // Only the exact lines key+"1" (true) and key+"0" (false) are accepted. Anything else, even "1
    // " with a trailing space, is refused.
    bool Flag(std::string_view key) {
        const std::string& line = lines_.at(next_);
        const std::string on = std::string(key) + "1";
        const std::string off = std::string(key) + "0";
        if (line != on && line != off)
            RefuseLine(next_,
                       "should read " + Quoted(off) + " or " + Quoted(on) + ": " + Quoted(line));
        ++next_;
        return line == on;
    }
    // Takes the current line without any check, for the count line and the file paths.
    std::string Line() { return lines_.at(next_++); }
    // Hands over every line not yet read, such as the named lines after Format, and leaves the
    // cursor at the end.
    std::vector<std::string> Rest() {
        std::vector<std::string> rest(lines_.begin() + static_cast<std::ptrdiff_t>(next_),
                                      lines_.end());
        next_ = lines_.size();
        return rest;
    }

  private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

// Refuses a script that is too short to even hold the count line. It then reads the count from the
// last line before the files and refuses a count that is missing, not decimal, or negative.
// Finally, it checks that the script is long enough for the head, that many files and the tail.
size_t FileCount(const std::vector<std::string>& lines) {
    if (lines.size() < kLinesBeforeFiles)
        throw CompileRefusal("the script has " + std::to_string(lines.size()) +
                             " lines; a project has at least " +
                             std::to_string(kLinesBeforeFiles + kLinesAfterFiles));
    // The count line is the last line of the head, which is read just before the file paths.
    const std::string& line = lines[kLinesBeforeFiles - 1];
    const int count =
        line.starts_with(k::kCountFiles)
            ? ParseDecimal(std::string_view(line).substr(k::kCountFiles.size())).value_or(-1)
            : -1;
    // ParseDecimal failing and a wrong key both end up here as -1, so they are reported by the
    // same message.
    if (count < 0)
        RefuseLine(kLinesBeforeFiles - 1, "should be " + Quoted(k::kCountFiles) +
                                              " followed by the number of files: " + Quoted(line));
    const size_t files = static_cast<size_t>(count);
    const size_t expected = kLinesBeforeFiles + files + kLinesAfterFiles;
    // Named lines may follow; fewer lines than the count makes leave a file line unread.
    if (lines.size() < expected)
        throw CompileRefusal("the script has " + std::to_string(lines.size()) + " lines, where " +
                             Quoted(line) + " makes " + std::to_string(expected));
    return files;
}

}  // namespace

// Reserves room for the text plus its two quote marks, so the appends do not reallocate.
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    return quoted.append(1, '"').append(text).append(1, '"');
}

// Control characters are refused before the count is read, so a stray character is named for what
// it is rather than causing a confusing line-order refusal.
ProjectScript ReadScriptForCompile(std::string_view text) {
    std::vector<std::string> lines = ScriptLines(text);
    if (std::optional<std::string> refusal = ControlCharacterRefusal(lines))
        throw CompileRefusal(*refusal);
    const size_t files = FileCount(lines);
    LineCursor cursor(std::move(lines));
    ProjectScript script;
    script.project = cursor.Value(k::kProject);
    script.folder = cursor.Value(k::kFolder);
    script.product = cursor.Value(k::kProduct);
    script.version = cursor.Value(k::kVersion);
    script.manuf = cursor.Value(k::kManuf);
    // The count line is skipped here because FileCount has already parsed it.
    cursor.Line();  // the count, read above
    for (size_t i = 0; i < files; ++i) script.files.push_back(cursor.Line());
    script.shortCut = cursor.Value(k::kShortCut);
    script.startMenu = cursor.Flag(k::kStart);
    script.desktop = cursor.Flag(k::kDesktop);
    script.startup = cursor.Flag(k::kStartup);
    script.icon = cursor.Value(k::kIcon);
    script.imageSetup = cursor.Value(k::kImageSetup);
    script.imageSmall = cursor.Value(k::kImageSmall);
    script.license = cursor.Value(k::kLicense);
    script.destination = cursor.Value(k::kDestination);
    script.size = cursor.Value(k::kSize);
    script.guid = cursor.Value(k::kGuid);
    script.format = cursor.Value(k::kFormat);
    // Anything after Format is kept as named lines, in the order given, for prerequisites,
    // languages and licenses.
    script.namedLines = cursor.Rest();

    // The builder keeps a script under its project's name and compiles only from there.
    if (script.project.empty() || !IsPlainProjectName(script.project))
        throw CompileRefusal("the project name " + Quoted(script.project) +
                             " cannot name a script: it is empty or holds \"\\\", \"/\" or \":\"");
    // Only the exact text "*.*" is refused here; other formats are left to ProjectRefusal.
    if (script.format == kAnyFormat)
        throw CompileRefusal(
            "the file type \"*.*\" is refused: give \"*.\" and an extension, or leave "
            "\"Format=\" empty");
    // What the builder refuses to compile, refused in the same words.
    if (std::optional<std::string> refusal = ProjectRefusal(script)) throw CompileRefusal(*refusal);
    return script;
}

// Returns the text unchanged unless the GUID line reads exactly "GUID=". A script whose GUID is
// already set therefore keeps it, and calling this twice writes the GUID only once.
std::string ScriptWithGuid(std::string_view text, std::string_view guid) {
    // Only the lines are counted: the text may be in another encoding than the one read.
    const std::vector<std::string> lines = ScriptLines(text);
    // This counts the same way as ReadScriptForCompile: the head, then the files, then the tenth
    // line after the files.
    const size_t guidLine = kLinesBeforeFiles + FileCount(lines) + kGuidLineAfterFiles;
    if (lines[guidLine] != k::kGuid) return std::string(text);
    // Walk to the start of that line by the same line endings that ScriptLines knows.
    size_t start = 0;
    for (size_t line = 0; line < guidLine; ++line) {
        start = text.find_first_of("\r\n", start);
        start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
    }
    std::string result(text);
    // The GUID is inserted right after "GUID=" and before that line's ending, so the ending is
    // kept as it was.
    result.insert(start + k::kGuid.size(), guid);
    return result;
}

std::string GuidText(const std::array<uint8_t, 16>& random) {
    std::array<uint8_t, 16> bytes = random;
    // Clearing the high four bits and setting them to 4 marks a random GUID. For example, 0xFF
    // becomes 0x4F.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    // The top two bits become 10, so 0xFF becomes 0xBF, which is the standard variant.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    std::string text = "{";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 hex
        // digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        // Three bytes hold two hex digits and the terminating NUL.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text + "}";
}

}  // namespace kolvane
