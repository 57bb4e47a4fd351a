/*
 * Tests the pure helpers behind an installed program's uninstall registry entry. A version string
 * yields a 32-bit major and minor only when it starts with a digit. The uninstaller path becomes a
 * quoted command, with switches for a per-user removal and a silent one. An InstalledProduct
 * becomes an ordered list of named string or number values. Complete() is one fully filled
 * product; the entry tests compare against it whole, then blank some of its fields to see which
 * values drop out.
 */
#include "installer/UninstallEntry.h"

#include <gtest/gtest.h>

namespace kolvane {
namespace {

using Numbers = std::optional<std::pair<uint32_t, uint32_t>>;

// Anything before the first digit (a letter, blank, sign or dot) gives nothing. Text after the
// major that is not a dot and digits is ignored, so "3.x" and "5-rc1" give a minor of 0. Each
// field must fit in 32 bits: 4294967295 is kept, but 4294967296 in either place rejects the whole
// version.
TEST(VersionNumbers, OnlyAVersionThatBeginsWithANumberGivesMajorAndMinor) {
    const std::pair<const char*, Numbers> cases[] = {
        {"1.05", std::pair(1u, 5u)},
        {"10.2.3 beta", std::pair(10u, 2u)},
        {"7", std::pair(7u, 0u)},
        {"2.", std::pair(2u, 0u)},
        {"3.x", std::pair(3u, 0u)},
        {"4 build 9", std::pair(4u, 0u)},
        {"5-rc1", std::pair(5u, 0u)},
        {"0.0", std::pair(0u, 0u)},
        {"4294967295.4294967295", std::pair(4294967295u, 4294967295u)},
        {"4294967296.1", std::nullopt},
        {"1.4294967296", std::nullopt},
        {"", std::nullopt},
        {"v1.2", std::nullopt},
        {" 1.2", std::nullopt},
        {".5", std::nullopt},
        {"+1.2", std::nullopt},
        {"-1.2", std::nullopt},
        {"beta", std::nullopt},
    };
    // The version is printed in quotes so that a failure on the empty or blank-led case is
    // readable.
    for (const auto& [version, numbers] : cases) EXPECT_EQ(VersionNumbers(version), numbers) << '"' << version << '"';
}

// The path holds a blank, so the quotes are needed; /CURRENTUSER comes before the quiet /S.
TEST(UninstallCommand, QuotesTheUninstallerAndSaysWhenItRemovesTheUsersOwnInstallation) {
    const std::string uninstaller = "C:\\My Apps\\Demo\\Uninstall0.exe";
    EXPECT_EQ(UninstallCommand(uninstaller, InstallScope::AllUsers), "\"" + uninstaller + "\"");
    EXPECT_EQ(QuietUninstallCommand(uninstaller, InstallScope::AllUsers), "\"" + uninstaller + "\" /S");
    EXPECT_EQ(UninstallCommand(uninstaller, InstallScope::CurrentUser),
              "\"" + uninstaller + "\" /CURRENTUSER");
    EXPECT_EQ(QuietUninstallCommand(uninstaller, InstallScope::CurrentUser),
              "\"" + uninstaller + "\" /CURRENTUSER /S");
}

// installedBytes is 5 KiB plus one byte, so EstimatedSize must round up to 6.
InstalledProduct Complete() {
    InstalledProduct product;
    product.displayName = "Demo 1.05";
    product.uninstallCommand = "C:\\Demo\\Uninstall0.exe";
    product.quietUninstallCommand = "\"C:\\Demo\\Uninstall0.exe\" /S";
    product.version = "1.05";
    product.publisher = "Acme";
    product.location = "C:\\Demo";
    product.icon = "C:\\Demo\\App.exe";
    product.installedBytes = 5 * 1024 + 1;
    product.installDate = "20261212";
    return product;
}

// DisplayIcon gets ",0" appended to the icon path, and "1.05" gives minor 5, not 50, because the
// field is read as a number.
TEST(UninstallEntryValues, EveryFieldInItsOrderAndType) {
    EXPECT_EQ(UninstallEntryValues(Complete()),
              (std::vector<EntryValue>{{"DisplayName", "Demo 1.05"},
                                       {"UnInstallString", "C:\\Demo\\Uninstall0.exe"},
                                       {"QuietUninstallString", "\"C:\\Demo\\Uninstall0.exe\" /S"},
                                       {"DisplayVersion", "1.05"},
                                       {"Publisher", "Acme"},
                                       {"InstallLocation", "C:\\Demo"},
                                       {"DisplayIcon", "C:\\Demo\\App.exe,0"},
                                       {"InstallDate", "20261212"},
                                       {"EstimatedSize", 6u},
                                       {"VersionMajor", 1u},
                                       {"VersionMinor", 5u},
                                       {"NoModify", 1u},
                                       {"NoRepair", 1u}}));
}

// An empty version drops DisplayVersion, VersionMajor and VersionMinor together; zero bytes still
// writes EstimatedSize, as 0.
TEST(UninstallEntryValues, AnEmptyFieldWritesNoValueAndSizesRoundUp) {
    InstalledProduct product = Complete();
    product.version = "";
    product.publisher = "";
    product.icon = "";
    product.installedBytes = 0;
    EXPECT_EQ(UninstallEntryValues(product),
              (std::vector<EntryValue>{{"DisplayName", "Demo 1.05"},
                                       {"UnInstallString", "C:\\Demo\\Uninstall0.exe"},
                                       {"QuietUninstallString", "\"C:\\Demo\\Uninstall0.exe\" /S"},
                                       {"InstallLocation", "C:\\Demo"},
                                       {"InstallDate", "20261212"},
                                       {"EstimatedSize", 0u},
                                       {"NoModify", 1u},
                                       {"NoRepair", 1u}}));

    // Sizes in KiB round up: 1 gives 1, 1024 gives 1, 1025 gives 2. 5 << 40 bytes is 5 · 2^30 KiB,
    // past 32 bits, so it is held at 0xFFFFFFFF.
    const std::pair<uint64_t, uint32_t> sizes[] = {
        {1, 1u}, {1024, 1u}, {1025, 2u}, {uint64_t{5} << 40, 0xFFFFFFFFu}};
    for (const auto& [bytes, kib] : sizes) {
        product.installedBytes = bytes;
        const std::vector<EntryValue> values = UninstallEntryValues(product);
        // With version, publisher and icon empty, EstimatedSize is the sixth value, so index 5.
        EXPECT_EQ(values[5].name, "EstimatedSize");
        EXPECT_EQ(std::get<uint32_t>(values[5].data), kib) << bytes;
    }
}

}  // namespace
}  // namespace kolvane
