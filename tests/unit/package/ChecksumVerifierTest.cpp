/*
 * Tests ChecksumVerifier, which is fed a file in pieces and judges its stored PE checksum. A file
 * checksummed by iconchanger::PeImageChecksum must be Intact for every piece size, on PE32 and
 * PE32+. A flipped bit, a truncated file or a non-program is Damaged. A zero checksum field gives
 * Unchecked.
 */
#include <gtest/gtest.h>

#include "PeFixture.h"
#include "iconchanger/IconChangerUnit.h"
#include "package/ChecksumVerifier.h"

namespace kolvane {
namespace {

// A program file with a package behind it and its checksum stored, as compiling leaves it.
std::string CompiledFile(bool pe32Plus) {
    testing::PeLayout layout;
    layout.pe32Plus = pe32Plus;
    // 100001 payload bytes give a file whose length is neither even nor a multiple of common piece
    // sizes, so the verifier must handle a partial word at the end.
    layout.appended = "SO!#YOURFILE0\xB6" + std::string(100001, 'p') + "EO!#YOURFILE0";
    std::string file = testing::BuildPe(layout);
    iconchanger::PeImageChecksum(reinterpret_cast<uint8_t*>(file.data()), file.size());
    return file;
}

Integrity Verify(const std::string& file, size_t piece) {
    ChecksumVerifier verifier;
    // Every piece is `piece` bytes long except the last, which std::min shortens to what remains.
    for (size_t at = 0; at < file.size(); at += piece) verifier.Add(file.data() + at, std::min(piece, file.size() - at));
    return verifier.Result();
}

TEST(ChecksumVerifier, AcceptsAWholeFileInPiecesOfAnySize) {
    for (bool pe32Plus : {false, true}) {
        const std::string file = CompiledFile(pe32Plus);
        // Piece sizes of 1 and 3 split every 16-bit word and the checksum field itself. 65537
        // crosses a 64 KiB boundary. file.size() sends everything in one call.
        for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}, size_t{65537}, file.size()})
            EXPECT_EQ(Verify(file, piece), Integrity::Intact) << piece;
    }
}

TEST(ChecksumVerifier, RefusesAChangedByteAnywhereAndACutFile) {
    const std::string file = CompiledFile(false);
    // Damage is placed in the headers, early in the file, inside the payload and at the final
    // byte, so no region escapes the sum.
    for (size_t at : {size_t{0x80}, size_t{0x400}, size_t{70000}, file.size() - 1}) {
        std::string damaged = file;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        EXPECT_EQ(Verify(damaged, 8192), Integrity::Damaged) << at;
    }
    EXPECT_EQ(Verify(file.substr(0, file.size() - 100), 8192), Integrity::Damaged);
    EXPECT_EQ(Verify("MZ not a program", 4), Integrity::Damaged);
}

TEST(ChecksumVerifier, AZeroChecksumMeansNotChecked) {
    testing::PeLayout layout;
    layout.appended = "anything";
    std::string file = testing::BuildPe(layout);
    const uint32_t peOffset = testing::U32At(file, 0x3C);
    // Zeroes the CheckSum field, 64 bytes into the optional header.
    file.replace(peOffset + 24 + 64, 4, std::string(4, '\0'));
    EXPECT_EQ(Verify(file, 1000), Integrity::Unchecked);
}

}  // namespace
}  // namespace kolvane
