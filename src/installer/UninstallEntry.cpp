#include "installer/UninstallEntry.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kolvane {

namespace {

constexpr uint64_t kKiB = 1024;
// The list reads these as "not offered": the setup can neither change nor repair.
constexpr uint32_t kNotOffered = 1;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number at the front of `text`, which it then leaves; nothing when there is
// none or it passes 32 bits.
std::optional<uint32_t> TakeNumber(std::string_view& text) {
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || !IsDigit(text.front())) return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return number;
}

// Rounded up, so that a few bytes still show; a size past the value's range shows as its
// largest.
uint32_t KiBOf(uint64_t bytes) {
    const uint64_t kib = bytes / kKiB + (bytes % kKiB != 0);
    return static_cast<uint32_t>(std::min<uint64_t>(kib, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

std::string UninstallCommand(const std::string& uninstaller, InstallScope scope) {
    // Quoted, so that a blank in the path cannot end the program's name early.
    const std::string command = "\"" + uninstaller + "\"";
    return scope == InstallScope::CurrentUser ? command + " " + kCurrentUserSwitch : command;
}

std::string QuietUninstallCommand(const std::string& uninstaller, InstallScope scope) {
    return UninstallCommand(uninstaller, scope) + " /S";
}

std::optional<std::pair<uint32_t, uint32_t>> VersionNumbers(std::string_view version) {
    if (version.empty() || !IsDigit(version.front())) return std::nullopt;
    const std::optional<uint32_t> major = TakeNumber(version);
    if (!major) return std::nullopt;
    if (!version.starts_with('.')) return std::pair(*major, 0u);
    version.remove_prefix(1);
    if (version.empty() || !IsDigit(version.front())) return std::pair(*major, 0u);
    const std::optional<uint32_t> minor = TakeNumber(version);
    if (!minor) return std::nullopt;
    return std::pair(*major, *minor);
}

std::string DisplayName(std::string_view product, std::string_view version) {
    return std::string(product) + " " + std::string(version);
}

std::vector<EntryValue> UninstallEntryValues(const InstalledProduct& product) {
    std::vector<EntryValue> values{{"DisplayName", product.displayName},
                                   {"UnInstallString", product.uninstallCommand}};
    const std::pair<const char*, std::string> texts[] = {
        {"QuietUninstallString", product.quietUninstallCommand},
        {"DisplayVersion", product.version},
        {"Publisher", product.publisher},
        {"InstallLocation", product.location},
        {"DisplayIcon", product.icon.empty() ? std::string() : product.icon + ",0"},
        {"InstallDate", product.installDate},
    };
    for (const auto& [name, text] : texts)
        if (!text.empty()) values.push_back({name, text});
    if (product.language != 0) values.push_back({kLanguageValue, uint32_t{product.language}});
    values.push_back({"EstimatedSize", KiBOf(product.installedBytes)});
    if (const auto numbers = VersionNumbers(product.version)) {
        values.push_back({"VersionMajor", numbers->first});
        values.push_back({"VersionMinor", numbers->second});
    }
    values.push_back({"NoModify", kNotOffered});
    values.push_back({"NoRepair", kNotOffered});
    return values;
}

}  // namespace kolvane
