/*
 * Tests that DropCertificateTable removes a certificate table from PE32 and PE32+ files and zeroes
 * the security directory entry, giving back the unsigned bytes. A second call must find nothing to
 * remove. A directory entry that points past the end of the file is only cleared. Input that is
 * not a program file is left unchanged and reported as having no table.
 */
#include <gtest/gtest.h>

#include "PeFixture.h"
#include "package/CertificateTable.h"

namespace kolvane {
namespace {

uint64_t SecurityEntry(const std::string& file, bool pe32Plus) {
    // Data directories begin at offset 96 in a PE32 optional header and at offset 112 in a PE32+
    // one. The security entry is the fifth, 32 bytes in.
    return testing::U32At(file, 0x3C) + 24 + (pe32Plus ? 112 : 96) + 8 * 4;
}

void PutU32(std::string& bytes, uint64_t at, uint32_t value) {
    // Writes little-endian in place, so `at + 4` must lie inside `bytes`.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

TEST(CertificateTable, IsCutOutAndItsDirectoryClearedLeavingEverythingElse) {
    // A package longer than the headers' reach puts the table far behind them.
    for (const size_t payload : {size_t{6}, size_t{200} << 10})
        for (bool pe32Plus : {false, true}) {
            testing::PeLayout layout;
            layout.pe32Plus = pe32Plus;
            layout.appended =
                "SO!#SCRIPTFILE0\xB6" + std::string(payload, 's') + "\r\nEO!#SCRIPTFILE0";
            const std::string unsigned_ = testing::BuildPe(layout);
            const std::string table(0x340, '\xC7');
            std::string signed_ = unsigned_ + table;
            // Points the directory at the start of the appended table. DropCertificateTable must
            // truncate the file at that offset and zero both fields to get `unsigned_` back.
            PutU32(signed_, SecurityEntry(signed_, pe32Plus),
                   static_cast<uint32_t>(unsigned_.size()));
            PutU32(signed_, SecurityEntry(signed_, pe32Plus) + 4,
                   static_cast<uint32_t>(table.size()));

            PackageImage image(signed_);
            EXPECT_TRUE(DropCertificateTable(image));
            EXPECT_EQ(image.ToString(), unsigned_);
            EXPECT_FALSE(DropCertificateTable(image)) << "a second time finds none";
            EXPECT_EQ(image.ToString(), unsigned_);
        }
}

TEST(CertificateTable, ADirectoryPointingOutsideTheFileIsClearedOnly) {
    const std::string plain = testing::BuildPe({});
    std::string file = plain;
    // An offset far beyond the file size. The expected result shows that only the entry is zeroed
    // and no bytes are cut.
    PutU32(file, SecurityEntry(file, false), 0x7FFFFFF0);
    PutU32(file, SecurityEntry(file, false) + 4, 0x100);
    PackageImage image(file);
    EXPECT_TRUE(DropCertificateTable(image));
    EXPECT_EQ(image.ToString(), plain);

    // An empty string, a bare "MZ" and 300 filler bytes all lack a PE header, so nothing may
    // change.
    for (const std::string& other : {std::string(), std::string("MZ"), std::string(300, 'x')}) {
        PackageImage notProgram(other);
        EXPECT_FALSE(DropCertificateTable(notProgram));
        EXPECT_EQ(notProgram.ToString(), other);
    }
}

}  // namespace
}  // namespace kolvane
