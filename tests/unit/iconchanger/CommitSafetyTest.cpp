// A commit either keeps everything outside the resources as it was, at its possibly moved
// place, or refuses and leaves the file untouched. Each case is a small file built here,
// as a PE32 and as a PE32+ file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "PeInvariants.h"
#include "unit/iconchanger/IconChangerTestSupport.h"

namespace kolvane::iconchanger {
namespace {

using testing::BuildIcon;
using testing::BuildPe;
using testing::ChangedOutsideResources;
using testing::PeLayout;
using testing::U32At;

constexpr uint64_t kOpt = FixtureHeaders::kOptional;
constexpr uint64_t kFileHeader = 0x84;
constexpr uint32_t kWritable = 0x80000000, kExecutable = 0x20000000;
// The icon that every case puts in: the section grows from one page and 0x200 bytes of
// file data to two pages and 0x1600 bytes.
constexpr uint32_t kRawDelta = 0x1400, kVirtDelta = 0x1000;
const std::string kPackage = "SO!#PACKAGE\xB6-the-package-EO!#PACKAGE";

void Patch(std::string& file, uint64_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
}

PeLayout Layout(bool pe32Plus) {
    PeLayout layout;
    layout.pe32Plus = pe32Plus;
    layout.resources = {{{10, {}}, {1, {}}, 0, "some resource"}};
    layout.appended = kPackage;
    return layout;
}

// The output of a shell command, or none when it cannot run or fails.
std::optional<std::string> Shell(const std::string& command) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

bool HaveTool(const std::string& versionCommand) {
    return Shell(versionCommand).has_value();
}

class CommitSafety : public TempFolderTest {
  protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        icon_ = Put("a.ico", BuildIcon({5000})).string();
    }
    bool Change(const std::filesystem::path& exe) {
        return ChangeIconGroup(exe.string(), "MAINICON", icon_);
    }
    // Changes `file` and expects everything outside the resources kept and a valid checksum.
    std::string ExpectKept(const std::string& file) {
        const auto path = Put("kept.exe", file);
        EXPECT_TRUE(Change(path));
        const std::string after = ReadAll(path);
        EXPECT_EQ(ChangedOutsideResources(file, after), "");
        EXPECT_EQ(U32At(after, kOpt + 64), ReferenceChecksum(after, kOpt + 64));
        return after;
    }
    // Expects `file` refused by the whole change and left byte for byte as it was.
    void ExpectRefused(const std::string& file) {
        const auto path = Put("refused.exe", file);
        EXPECT_FALSE(Change(path));
        EXPECT_TRUE(ReadAll(path) == file) << "the file changed";
    }

    std::string icon_;
};

TEST_F(CommitSafety, AResourceSectionThatHoldsAnythingElseIsRefusedLikeAFileWithoutResources) {
    for (bool pe32Plus : {false, true}) {
        const FixtureHeaders at(pe32Plus);
        const uint64_t rsrc = at.Section(2), reloc = at.Section(3);
        auto patched = [&](std::initializer_list<std::pair<uint64_t, uint32_t>> fields) {
            PeLayout layout = Layout(pe32Plus);
            layout.debugDirectorySize = 28;
            std::string file = BuildPe(layout);
            for (auto [offset, value] : fields) Patch(file, offset, value);
            return file;
        };
        PeLayout single = Layout(pe32Plus);
        single.codeInResources = true;
        const uint32_t inside = testing::kFixtureResourceRva + 0x10;
        const uint32_t insideFile = testing::kFixtureResourceRaw + 0x10;
        struct Case {
            const char* what;
            std::string file;
        };
        const Case cases[] = {
            {"a single section holding code, imports and resources", BuildPe(single)},
            {"the entry point", patched({{kOpt + 16, inside}})},
            {"the import directory", patched({{at.dirs + 8, inside}, {at.dirs + 12, 40}})},
            {"the relocations", patched({{at.dirs + 40, inside}})},
            {"the TLS directory", patched({{at.dirs + 72, inside}, {at.dirs + 76, 24}})},
            {"code", patched({{rsrc + 36, 0x60000020}})},
            {"another section's file data", patched({{reloc + 20, insideFile}})},
            {"another section's pages", patched({{reloc + 12, inside + 0x100}})},
            {"the symbol table", patched({{kFileHeader + 8, insideFile}, {kFileHeader + 12, 1}})},
            {"debug data", patched({{0x600 + 24, insideFile}})},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (pe32Plus ? " (PE32+)" : " (PE32)"));
            const auto path = Put("shared.exe", c.file);
            EXPECT_FALSE(BeginResUpdate(Wide(path), false));
            EXPECT_EQ(LastErrorCode(), kErrorFileNotFound);
            ExpectRefused(c.file);
        }
        // Debug data elsewhere, as the layout has it, is fine.
        ExpectKept(patched({}));
    }
}

TEST_F(CommitSafety, OnlySectionsThatNothingButTheHeadersAddressesMoveInMemory) {
    for (bool pe32Plus : {false, true}) {
        const FixtureHeaders at(pe32Plus);
        const uint64_t reloc = at.Section(3), characteristics = reloc + 36;
        const uint32_t relocRva = testing::kFixtureResourceRva + 0x1000;
        struct Case {
            const char* what;
            std::vector<std::pair<uint64_t, uint32_t>> fields;  // patched into the section behind
            bool kept;
        };
        const Case cases[] = {
            {"discardable relocations, as linkers write them", {}, true},
            {"relocations, not discardable, wholly the directory",
             {{characteristics, 0x40000040}, {at.dirs + 44, 0x100}},
             true},
            {"read-only data that only partly is the relocations",
             {{characteristics, 0x40000040}},
             false},
            {"writable data", {{characteristics, 0x42000040 | kWritable}}, false},
            {"code", {{characteristics, 0x42000020 | kExecutable}}, false},
            {"the entry point", {{kOpt + 16, relocRva + 0x80}}, false},
            {"the import directory", {{at.dirs + 8, relocRva + 0x80}, {at.dirs + 12, 40}}, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (pe32Plus ? " (PE32+)" : " (PE32)"));
            std::string file = BuildPe(Layout(pe32Plus));
            for (auto [offset, value] : c.fields) Patch(file, offset, value);
            if (!c.kept) {
                ExpectRefused(file);
                continue;
            }
            const std::string after = ExpectKept(file);
            EXPECT_EQ(U32At(after, reloc + 12), relocRva + kVirtDelta);
            EXPECT_EQ(U32At(after, reloc + 20), U32At(file, reloc + 20) + kRawDelta);
        }

        // A section stays where it is in memory as long as the resources keep their pages.
        std::string writable = BuildPe(Layout(pe32Plus));
        Patch(writable, characteristics, 0xC0000040);
        const auto path = Put("small.exe", writable);
        EXPECT_TRUE(
            ChangeIconGroup(path.string(), "MAINICON", Put("b.ico", BuildIcon({40})).string()));
        EXPECT_EQ(ChangedOutsideResources(writable, ReadAll(path)), "");
    }
}

// The sections behind move by the pages the resource section gains, not by what its
// directory claimed: a directory larger than the section would otherwise leave the grown
// section over the next one.
TEST_F(CommitSafety, TheNextSectionStartsBehindTheGrownSection) {
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        const FixtureHeaders at(pe32Plus);
        std::string file = BuildPe(Layout(pe32Plus));
        Patch(file, at.dirs + 8 * 2 + 4, 0x1100);  // two pages, the section has one
        const std::string after = ExpectKept(file);
        const uint32_t resourceEnd =
            U32At(after, at.Section(2) + 12) + U32At(after, at.Section(2) + 8);
        EXPECT_GE(U32At(after, at.Section(3) + 12), resourceEnd);
        EXPECT_EQ(U32At(after, at.Section(3) + 12), U32At(file, at.Section(3) + 12) + kVirtDelta);
    }
}

// Found by fuzzing: the commit rewrites header fields, which must not be other file data
// as well.
TEST_F(CommitSafety, FileDataOverTheHeadersIsRefused) {
    for (bool pe32Plus : {false, true}) {
        PeLayout layout = Layout(pe32Plus);
        layout.debugDirectorySize = 28;
        const std::string file = BuildPe(layout);
        // A section's position, a debug entry's and the symbol table's.
        for (uint64_t field :
             {FixtureHeaders(pe32Plus).Section(3) + 20, uint64_t{0x600 + 24}, kFileHeader + 8}) {
            SCOPED_TRACE(field);
            std::string over = file;
            Patch(over, field, 0x0C);
            ExpectRefused(over);
        }
    }
}

TEST_F(CommitSafety, FileDataBehindTheResourcesMovesByFilePositionWhateverItsAddress) {
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        PeLayout layout = Layout(pe32Plus);
        layout.rdataBehindResources = true;
        layout.debugDirectorySize = 56;  // the entries are in .rdata, behind the resources
        const std::string file = BuildPe(layout);
        const FixtureHeaders at(pe32Plus);
        const uint64_t rdata = at.Section(1);
        const uint32_t rdataRaw = U32At(file, rdata + 20);
        ASSERT_GT(rdataRaw, U32At(file, at.Section(3) + 20)) << "the layout puts it last";

        const std::string after = ExpectKept(file);
        EXPECT_EQ(U32At(after, rdata + 12), 0x2000u) << "its address is below the resources";
        EXPECT_EQ(U32At(after, rdata + 20), rdataRaw + kRawDelta);
        EXPECT_EQ(after.substr(rdataRaw + kRawDelta + 0x80, 0x180),
                  file.substr(rdataRaw + 0x80, 0x180))
            << "the bytes behind the debug entries";
        EXPECT_EQ(U32At(after, rdataRaw + kRawDelta + 24), U32At(file, rdataRaw + 24) + kRawDelta)
            << "the debug entry there points at its moved data";
    }
}

PeLayout Unstripped(bool pe32Plus) {
    PeLayout layout = Layout(pe32Plus);
    layout.symbols = true;
    return layout;
}

TEST_F(CommitSafety, TheSymbolTableMovesWithTheFileData) {
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        const std::string file = BuildPe(Unstripped(pe32Plus));
        const uint32_t symbols = U32At(file, kFileHeader + 8);
        ASSERT_EQ(file.substr(symbols + 36 + 4, 11), ".debug_info");
        const std::string after = ExpectKept(file);
        EXPECT_EQ(U32At(after, kFileHeader + 8), symbols + kRawDelta);
    }
}

// The section names and symbols as another reader sees them.
TEST_F(CommitSafety, ObjdumpReadsTheSameSectionNamesAndSymbolsAfterwards) {
    if (!HaveTool("objdump --version")) GTEST_SKIP() << "objdump is missing";
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        const std::string file = BuildPe(Unstripped(pe32Plus));
        const auto before = Put("before.exe", file);
        const auto changed = Put("after.exe", file);
        ASSERT_TRUE(Change(changed));
        const std::string names = " | awk '/^ *[0-9]+ /{print $2}'";
        const std::string symbols = " | grep -o '[_a-z]*$'";
        const auto namesAfter = Shell("objdump -h " + changed.string() + names);
        const auto symbolsAfter = Shell("objdump -t " + changed.string() + symbols);
        EXPECT_EQ(Shell("objdump -h " + before.string() + names), namesAfter);
        EXPECT_EQ(Shell("objdump -t " + before.string() + symbols), symbolsAfter);
        ASSERT_TRUE(namesAfter && symbolsAfter);
        EXPECT_NE(namesAfter->find(".debug_info"), std::string::npos);
        EXPECT_NE(symbolsAfter->find("a_long_symbol_name"), std::string::npos);
    }
}

TEST_F(CommitSafety, ACertificateTableIsDroppedWithItsDirectory) {
    for (bool pe32Plus : {false, true}) {
        const FixtureHeaders at(pe32Plus);
        const std::string program = BuildPe(Layout(pe32Plus)), certificate(0x48, 'C');
        // The certificate table of a signed file, with or without data appended behind it.
        auto signedFile = [&](uint64_t position, const std::string& behind) {
            std::string file = program;
            file.insert(position, certificate);
            file += behind;
            Patch(file, at.dirs + 32, static_cast<uint32_t>(position));
            Patch(file, at.dirs + 36, static_cast<uint32_t>(certificate.size()));
            return file;
        };
        const uint64_t end = program.size(), afterSections = end - kPackage.size();
        struct Case {
            const char* what;
            std::string file;
            std::string appended;  // what must follow the sections afterwards
        };
        const Case cases[] = {
            {"signed last", signedFile(end, ""), kPackage},
            {"signed, then a package appended", signedFile(afterSections, ""), kPackage},
            {"signed program, package behind", signedFile(end, "second package"),
             kPackage + "second package"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (pe32Plus ? " (PE32+)" : " (PE32)"));
            const std::string after = ExpectKept(c.file);
            EXPECT_EQ(U32At(after, at.dirs + 32), 0u);
            EXPECT_EQ(U32At(after, at.dirs + 36), 0u);
            EXPECT_EQ(after.find(certificate), std::string::npos);
            EXPECT_TRUE(after.ends_with(c.appended));
        }

        // A directory that claims bytes of a section only loses its entry, and a table with
        // a symbol table behind it (that would have to move twice) is refused.
        std::string inSection = program;
        Patch(inSection, at.dirs + 32, 0x400);
        Patch(inSection, at.dirs + 36, 0x10);
        const std::string after = ExpectKept(inSection);
        EXPECT_EQ(U32At(after, at.dirs + 32), 0u);
        std::string symbolsBehind = signedFile(end, "");
        Patch(symbolsBehind, kFileHeader + 8, static_cast<uint32_t>(symbolsBehind.size()) - 8);
        ExpectRefused(symbolsBehind);
    }
}

// With a real signature by a throwaway certificate: afterwards the file is plainly
// unsigned, holds no byte of the certificate, and its checksum is valid.
TEST_F(CommitSafety, ASignedProgramComesOutPlainlyUnsigned) {
    if (!HaveTool("osslsigncode --version") || !HaveTool("openssl version"))
        GTEST_SKIP() << "osslsigncode or openssl is missing (scripts/install-deps.sh)";
    const std::string key = (dir_ / "key.pem").string(), cert = (dir_ / "cert.pem").string();
    ASSERT_TRUE(
        Shell("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Throwaway -days 1 -keyout " +
              key + " -out " + cert));
    ASSERT_TRUE(
        Shell("openssl x509 -in " + cert + " -outform DER -out " + (dir_ / "cert.der").string()));
    const std::string der = ReadAll(dir_ / "cert.der");
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        const auto unsignedPath = Put("unsigned.exe", BuildPe(Layout(pe32Plus)));
        const auto signedPath = dir_ / "signed.exe";
        std::filesystem::remove(signedPath);
        ASSERT_TRUE(Shell("osslsigncode sign -certs " + cert + " -key " + key + " -in " +
                          unsignedPath.string() + " -out " + signedPath.string()));
        const std::string signedFile = ReadAll(signedPath);
        ASSERT_NE(signedFile.find(der), std::string::npos);
        ASSERT_NE(U32At(signedFile, FixtureHeaders(pe32Plus).dirs + 32), 0u);

        const std::string after = ExpectKept(signedFile);
        EXPECT_EQ(after.find(der), std::string::npos);
        EXPECT_EQ(U32At(after, FixtureHeaders(pe32Plus).dirs + 36), 0u);
        const auto changed = Put("changed.exe", after);
        EXPECT_FALSE(Shell("osslsigncode verify -in " + changed.string())) << "still signed";
    }
}

}  // namespace
}  // namespace kolvane::iconchanger
