/*
 * Builds the three YAML manifests that winget reads for one package (version, default locale and
 * installer) and checks the package against winget's limits first. WingetProblem returns the first
 * field winget would refuse, or an empty text when none. WingetManifests names every file after
 * WingetIdentifier and starts each manifest with the same identification block from
 * Identification. Every free text goes through YamlText, so it reads back unchanged whatever
 * characters it holds.
 */
#include "compiler/WingetManifest.h"

#include <optional>
#include <string_view>

#include "compiler/CompileScript.h"
#include "installer/ExitCodes.h"
#include "installer/UninstallEntry.h"

namespace kolvane {

namespace {

// Written into both the schema link of each header and each footer's ManifestVersion, so the two
// always agree.
constexpr char kManifestVersion[] = "1.10.0";
constexpr char kLocale[] = "en-US";
// Limit on each half of the identifier: IdentifierPart keeps at most this many allowed characters
// from the maker and from the product.
constexpr size_t kIdentifierPart = 32;

// Our exit codes (README) as winget's return responses, where one fits; winget then tells the
// user what to do. Code 6 is the uninstaller's, which winget starts through the entry.
struct ReturnResponse {
    int code;
    const char* response;
};
// Written into ExpectedReturnCodes in this order, one entry per row.
constexpr ReturnResponse kReturnResponses[] = {
    {exit_codes::kDamagedProgram, "contactSupport"},
    {exit_codes::kFileNotWritten, "fileInUse"},
    {exit_codes::kRegistryFailure, "contactSupport"},
    {exit_codes::kDamagedSetup, "contactSupport"},
    {exit_codes::kElevationRefused, "cancelledByUser"},
    {exit_codes::kDestinationRefused, "invalidParameter"},
    {exit_codes::kRestartNeeded, "rebootRequiredToFinish"},
    {exit_codes::kDowngradeRefused, "downgrade"},
    {exit_codes::kPrerequisiteFailed, "missingDependency"},
};

// The number of characters of UTF-8 text; nothing when it is no UTF-8.
std::optional<size_t> Utf8Length(std::string_view text) {
    // Each loop pass counts one character and skips its lead byte plus the continuation bytes that
    // lead calls for. For example, "é" is C3 A9: lead C3 means one continuation byte, so the count
    // is 1. Leads 80–C1 and F5–FF are rejected.
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
        const uint8_t lead = byte(i);
        size_t follow = 0;
        // Only the first continuation byte gets this narrowed range; every later one must lie
        // within 80–BF.
        uint8_t low = 0x80, high = 0xBF;  // the range of the first continuation byte
        if (lead < 0x80) {
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
        } else {
            return std::nullopt;
        }
        // The loop keeps i below the size, so this subtraction cannot wrap. It rejects a sequence
        // that the text cuts short.
        if (text.size() - i - 1 < follow) return std::nullopt;
        for (size_t k = 1; k <= follow; ++k) {
            const uint8_t next = byte(i + k);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return std::nullopt;
        }
        i += follow + 1;
    }
    return count;
}

// Finds only C0 controls and DEL; U+0080–U+009F pass this check.
bool HasControlCharacter(std::string_view text) {
    for (char c : text)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// A YAML scalar in double quotes, which reads back as `text` whatever it holds.
std::string YamlText(std::string_view text) {
    // The output is always wrapped in double quotes. For example, a"b becomes "a\"b" and a tab
    // becomes \x09. Other bytes of 80 and above are copied as they are, so UTF-8 passes through.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // The controls U+0080 to U+009F are not printable in YAML either.
            out += "\\u00";
            out += kDigits[next >> 4];
            out += kDigits[next & 15];
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Disallowed characters are dropped rather than ending the part, and the loop runs to the end.
// "Acme Corp!" gives "AcmeCorp". The result is empty when nothing is kept, which WingetProblem
// reports.
std::string IdentifierPart(std::string_view text) {
    std::string part;
    for (char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (kept && part.size() < kIdentifierPart) part += c;
    }
    return part;
}

std::string Header(std::string_view kind) {
    return "# yaml-language-server: $schema=https://aka.ms/winget-manifest." + std::string(kind) +
           "." + kManifestVersion + ".schema.json\n\n";
}

std::string Footer(std::string_view kind) {
    return "ManifestType: " + std::string(kind) + "\nManifestVersion: " + kManifestVersion + "\n";
}

// Shared by all three manifests, so their PackageIdentifier and PackageVersion match.
std::string Identification(const WingetPackage& package) {
    return "PackageIdentifier: " + YamlText(WingetIdentifier(package)) +
           "\nPackageVersion: " + YamlText(package.version) + "\n";
}

// "" when `text` is UTF-8 of `least` to `most` characters; else why not.
std::string LengthProblem(std::string_view what, std::string_view text, size_t least, size_t most) {
    // The bounds count characters, not bytes: "é" counts once.
    const std::optional<size_t> length = Utf8Length(text);
    if (!length) return std::string(what) + " " + Quoted(text) + " is no UTF-8 text";
    if (*length < least || *length > most)
        return std::string(what) + " " + Quoted(text) + " must have " + std::to_string(least) +
               " to " + std::to_string(most) + " characters for winget";
    return {};
}

std::string VersionManifest(const WingetPackage& package) {
    return Header("version") + Identification(package) + "DefaultLocale: " + kLocale + "\n" +
           Footer("version");
}

std::string LocaleManifest(const WingetPackage& package) {
    return Header("defaultLocale") + Identification(package) + "PackageLocale: " + kLocale +
           "\nPublisher: " + YamlText(package.maker) +
           "\nPackageName: " + YamlText(package.product) +
           "\nLicense: " + YamlText(WingetLicense(package.licenseText)) +
           "\nShortDescription: " + YamlText(DisplayName(package.product, package.version)) + "\n" +
           Footer("defaultLocale");
}

// Lists two installers with the same URL and hash, machine first. The user scope differs only by
// the /CURRENTUSER switch; the machine scope relies on the setup raising itself.
std::string InstallerManifest(const WingetPackage& package) {
    std::string text = Header("installer") + Identification(package);
    text +=
        "InstallerType: exe\n"
        "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n"
        "InstallerSwitches:\n"
        "  Silent: /S\n"
        "  SilentWithProgress: /S\n"
        // winget puts the folder last, where "/D=" takes the rest of the line, blanks and all;
        // the log's path may hold blanks too, and is quoted.
        "  InstallLocation: /D=<INSTALLPATH>\n"
        "  Log: /LOG=\"<LOGPATH>\"\n"
        "ExpectedReturnCodes:\n";
    for (const ReturnResponse& code : kReturnResponses)
        text += "- InstallerReturnCode: " + std::to_string(code.code) +
                "\n  ReturnResponse: " + code.response + "\n";
    // The entry is the same for both scopes, under the GUID as its key.
    text += "UpgradeBehavior: install\nProductCode: " + YamlText(package.guid) +
            "\nAppsAndFeaturesEntries:\n- DisplayName: " +
            YamlText(DisplayName(package.product, package.version)) +
            "\n  Publisher: " + YamlText(package.maker) +
            "\n  DisplayVersion: " + YamlText(package.version) +
            "\n  ProductCode: " + YamlText(package.guid) + "\n";
    if (!package.dependencies.empty()) {
        text += "Dependencies:\n  PackageDependencies:\n";
        for (const std::string& dependency : package.dependencies)
            text += "  - PackageIdentifier: " + YamlText(dependency) + "\n";
    }
    text += "Installers:\n";
    for (bool machine : {true, false}) {
        text += "- Architecture: " + package.architecture +
                "\n  Scope: " + (machine ? "machine" : "user") +
                "\n  InstallerUrl: " + YamlText(package.installerUrl) +
                "\n  InstallerSha256: " + YamlText(package.installerSha256) + "\n";
        // For all users the setup asks for an administrator's rights itself.
        text += machine ? "  ElevationRequirement: elevatesSelf\n"
                        : "  InstallerSwitches:\n    Custom: /CURRENTUSER\n";
    }
    return text + Footer("installer");
}

}  // namespace

// Joins the two filtered parts with a dot: maker "Acme Ltd." and product "Tool 2" give
// "AcmeLtd.Tool2".
std::string WingetIdentifier(const WingetPackage& package) {
    return IdentifierPart(package.maker) + "." + IdentifierPart(package.product);
}

// A leading UTF-8 byte-order mark is skipped before the lines are searched.
std::string WingetLicense(const std::string& licenseText) {
    std::string_view rest = licenseText;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    // The first line that holds more than blanks.
    while (!rest.empty()) {
        const size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end);
        // Removes the whole run of line ends, so blank lines are stepped over at once. The min
        // covers text that ends in line ends, where find_first_not_of gives npos.
        rest.remove_prefix(std::min<size_t>(rest.find_first_not_of("\r\n"), rest.size()));
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        // Trims the trailing blanks and tabs. find_last_not_of cannot miss here because a
        // non-blank character was found above.
        line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
        return std::string(line);
    }
    // Also returned for empty text or text made only of blanks and line ends. At 11 characters it
    // passes the 3-to-512 check in WingetProblem.
    return "Proprietary";
}

// The checks run in this order: identifier halves, version characters, architecture, lengths, then
// the URL's scheme. Only the first failure is reported.
std::string WingetProblem(const WingetPackage& package) {
    for (const auto& [what, text] :
         {std::pair{"the maker", &package.maker}, std::pair{"the product", &package.product}}) {
        if (IdentifierPart(*text).empty())
            return std::string(what) + " " + Quoted(*text) +
                   " gives winget no identifier: it needs an ASCII letter or digit";
    }
    if (HasControlCharacter(package.version) ||
        package.version.find_first_of("\\/:*?\"<>|") != std::string::npos)
        return "the version " + Quoted(package.version) +
               " holds a character winget refuses in versions: \\ / : * ? \" < > | or a control "
               "character";
    if (package.architecture != "x86" && package.architecture != "x64")
        return "the program file is built for neither x86 nor x64";
    const std::string license = WingetLicense(package.licenseText);
    // The license is checked as its derived first line, which is the text that LocaleManifest
    // writes.
    for (const std::string& problem :
         {LengthProblem("the version", package.version, 1, 128),
          LengthProblem("the maker", package.maker, 2, 256),
          LengthProblem("the product", package.product, 2, 256),
          LengthProblem("the product and version", DisplayName(package.product, package.version), 3,
                        256),
          LengthProblem("the license's first line", license, 3, 512),
          LengthProblem("the installer URL", package.installerUrl, 1, 2048)})
        if (!problem.empty()) return problem;
    const std::string_view url = package.installerUrl;
    // When there is no "://", scheme is npos and the min turns the whole URL into the scheme,
    // which then fails the comparison.
    const size_t scheme = url.find("://");
    const std::string lowerScheme = [&] {
        std::string s(url.substr(0, std::min(scheme, url.size())));
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return s;
    }();
    if ((lowerScheme != "http" && lowerScheme != "https") || url.size() == scheme + 3 ||
        HasControlCharacter(url))
        return "the installer URL " + Quoted(url) + " is no http:// or https:// address";
    return {};
}

std::vector<WingetFile> WingetManifests(const WingetPackage& package) {
    // Gives id.yaml, id.locale.en-US.yaml and id.installer.yaml, all built from the same
    // identifier.
    const std::string id = WingetIdentifier(package);
    return {{id + ".yaml", VersionManifest(package)},
            {id + ".locale." + kLocale + ".yaml", LocaleManifest(package)},
            {id + ".installer.yaml", InstallerManifest(package)}};
}

}  // namespace kolvane
