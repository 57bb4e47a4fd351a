/*
 * Tests Authenticode handling of a program file. A separate test checks the SHA-256 helper against
 * standard digests. Helpers build DER by hand, wrap it as signed data over a chosen digest, and
 * pack it as a one-entry certificate table. DigestOf hashes an image the way a signing tool does.
 * The fixtures feed AttachSignature, which must pad the file, append the table, point the security
 * directory at it and store a checksum. SignatureOf must later give the same table back only for
 * the unsigned uninstaller it was made from. UninstallerImage must strip a setup and attach a
 * signature the setup carries.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "PeFixture.h"
#include "package/Authenticode.h"
#include "package/PeChecksum.h"
#include "package/Sha256.h"
#include "package/UninstallerImage.h"

namespace kolvane {
namespace {

// Gives the lowercase hex SHA-256 of `text`, fed to the hash in a single call.
std::string Hex(std::string_view text) {
    Sha256 hash;
    hash.Add(text);
    return HexText(hash.Finish());
}

// The expected values are the well-known SHA-256 test vectors, so any disagreement lies in the
// implementation.
TEST(Sha256, GivesTheStandardDigestsHoweverTheBytesArePieced) {
    EXPECT_EQ(Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits into the block that ends the message.
    EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::string million(1'000'000, 'a');
    Sha256 pieced;
    // Piece sizes cycle 1, 2, …, 97, 1, 2, … so that many different splits cross the 64-byte block
    // boundaries. The last piece is cut at the end of the data by std::min.
    for (size_t at = 0, piece = 1; at < million.size(); at += piece, piece = piece % 97 + 1)
        pieced.Add(million.data() + at, std::min(piece, million.size() - at));
    EXPECT_EQ(HexText(pieced.Finish()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// DER, as a signing tool writes it.
std::string Der(uint8_t tag, const std::string& contents) {
    // Lengths under 0x80 take the short form, one byte. Longer ones take 0x82 followed by two
    // big-endian bytes, so only lengths up to 0xFFFF can be built. For example, 600 gives 82 02
    // 58.
    std::string out(1, static_cast<char>(tag));
    if (contents.size() < 0x80) {
        out += static_cast<char>(contents.size());
    } else {
        out += '\x82';
        out += static_cast<char>(contents.size() >> 8);
        out += static_cast<char>(contents.size());
    }
    return out + contents;
}

// Contents of the algorithm identifier that SignedData puts into the digest info. The default,
// kSha256, is the one the code under test accepts.
const std::string kSha256 = "\x60\x86\x48\x01\x65\x03\x04\x02\x01";
const std::string kSha1 = "\x2B\x0E\x03\x02\x1A";

// The signed data of an Authenticode signature over `digest`, with made-up certificates.
std::string SignedData(const std::string& digest, const std::string& algorithm = kSha256) {
    // The digest, wrapped as an algorithm sequence followed by an octet string. The "a digest cut
    // short" case changes the length of that octet string.
    const std::string digestInfo =
        Der(0x30, Der(0x30, Der(0x06, algorithm) + Der(0x05, "")) + Der(0x04, digest));
    const std::string indirect =
        Der(0x30, Der(0x30, Der(0x06, "\x2B\x06\x01\x04\x01\x82\x37\x02\x01\x0F")) + digestInfo);
    const std::string content =
        Der(0x30, Der(0x06, "\x2B\x06\x01\x04\x01\x82\x37\x02\x01\x04") + Der(0xA0, indirect));
    // The 600 and 300 filler bytes take the places of certificates and signer infos. Together they
    // push the outer lengths past 0x7F, so the long length form is always exercised.
    const std::string signedData =
        Der(0x30, Der(0x02, "\x01") + Der(0x31, "") + content + Der(0xA0, std::string(600, 'c')) +
                      Der(0x31, std::string(300, 's')));
    return Der(0x30, Der(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02") + Der(0xA0, signedData));
}

// A certificate table of one entry, padded to 8 bytes.
std::string Table(const std::string& signedData, uint16_t revision = 0x0200) {
    // The length field counts the 8-byte header and the signed data, but not the padding added
    // below. It is written little-endian, low byte first.
    const uint32_t length = static_cast<uint32_t>(8 + signedData.size());
    std::string entry;
    for (int i = 0; i < 4; ++i) entry += static_cast<char>(length >> (8 * i));
    entry += static_cast<char>(revision);
    entry += static_cast<char>(revision >> 8);
    entry += std::string("\x02\x00", 2);
    entry += signedData;
    // Rounds up to a multiple of 8, for example 1009 bytes to 1016. AttachSignature rejects a
    // table whose size is not a multiple of 8.
    entry.resize((entry.size() + 7) / 8 * 8, '\0');
    return entry;
}

// e_lfanew at 0x3C, plus 4 signature bytes and the 20-byte file header, gives the optional header.
// The CheckSum field sits 64 bytes into it.
uint64_t ChecksumField(const std::string& file) {
    return testing::U32At(file, 0x3C) + 24 + 64;
}
// A PE32 optional header has its data directories at offset 96. The security entry is the fifth
// one, at 4 × 8 = 32. A PE32+ file would need 112.
uint64_t SecurityEntry(const std::string& file) {
    return testing::U32At(file, 0x3C) + 24 + 96 + 32;
}

// The digest a signing tool signs: the file padded to 8 bytes, without its checksum field
// and its security directory entry.
std::string DigestOf(std::string image) {
    // Signing tools hash the file after padding it to 8 bytes, so the padding is hashed as well.
    // The file must be padded before the field offsets are used.
    image.resize((image.size() + 7) / 8 * 8, '\0');
    // The 4 checksum bytes and the 8-byte security entry are skipped, because signing changes
    // them. The image has no table yet, so nothing else is left out.
    const uint64_t checksum = ChecksumField(image), security = SecurityEntry(image);
    Sha256 hash;
    hash.Add(image.substr(0, checksum));
    hash.Add(image.substr(checksum + 4, security - checksum - 4));
    hash.Add(image.substr(security + 8));
    const Sha256::Digest digest = hash.Finish();
    return std::string(digest.begin(), digest.end());
}

// An unsigned uninstaller whose length is not a multiple of 8, with its checksum.
std::string Uninstaller() {
    testing::PeLayout layout;
    layout.appended =
        "SO!#SCRIPTFILE0\xB6"
        "Product=P\r\nEO!#SCRIPTFILE0";
    std::string image = testing::BuildPe(layout);
    StoreChecksum(reinterpret_cast<uint8_t*>(image.data()), image.size(), image.size(), 0);
    return image;
}

TEST(Authenticode, ASignatureIsAttachedPaddedAlignedAndCheckedAndFoundAgain) {
    const std::string image = Uninstaller();
    // The test needs padding between the file and the table. An aligned size would leave nothing
    // there to check.
    ASSERT_NE(image.size() % 8, 0u);
    const std::string table = Table(SignedData(DigestOf(image)));
    const std::string signed_ = AttachSignature(image, table);

    // The table starts at the file size rounded up to 8. For a 1021-byte image it starts at 1024,
    // after 3 zero bytes.
    const uint64_t position = (image.size() + 7) / 8 * 8;
    EXPECT_EQ(signed_.substr(0, ChecksumField(image)), image.substr(0, ChecksumField(image)));
    EXPECT_EQ(signed_.substr(image.size(), position - image.size()),
              std::string(position - image.size(), '\0'));
    EXPECT_EQ(signed_.substr(position), table);
    EXPECT_EQ(testing::U32At(signed_, SecurityEntry(signed_)), position);
    EXPECT_EQ(testing::U32At(signed_, SecurityEntry(signed_) + 4), table.size());
    // Recomputing the checksum over the signed file must leave it unchanged. So AttachSignature
    // stored a checksum covering the padding and the table too.
    std::string summed = signed_;
    StoreChecksum(reinterpret_cast<uint8_t*>(summed.data()), summed.size(), summed.size(), 0);
    EXPECT_EQ(summed, signed_) << "the checksum covers the table";

    EXPECT_EQ(SignatureOf(signed_, image), table);
    // A signing tool may leave the checksum as it was: it is not part of the signed bytes.
    std::string unsummed = signed_;
    // The checksum field is not part of DigestOf, so the signature still matches with the field
    // zeroed.
    unsummed.replace(ChecksumField(unsummed), 4, 4, '\0');
    EXPECT_EQ(SignatureOf(unsummed, image), table);
}

TEST(Authenticode, TablesThatAreNotWellFormedOrSignOtherBytesAreRefused) {
    const std::string image = Uninstaller();
    const std::string digest = DigestOf(image);
    std::string otherBytes = image;
    // Flips one bit near the end of the image, so its digest no longer matches `digest`.
    otherBytes[otherBytes.size() - 20] ^= 1;
    std::string cut = Table(SignedData(digest));
    // Dropping 8 bytes keeps the table aligned, but leaves it shorter than the DER inside it says.
    cut.resize(cut.size() - 8);
    std::string entryTooLong = Table(SignedData(digest));
    // Replaces the second byte of the entry's length field, so the length becomes larger than the
    // table.
    entryTooLong[1] = '\x7F';
    std::string indefinite = SignedData(digest);
    // Byte 1 is the outer length byte of the DER. 0x80 there is the indefinite-length form, which
    // DER does not allow.
    indefinite[1] = '\x80';
    const struct {
        const char* what;
        std::string table;
        const char* reason;
    } cases[] = {
        {"fits", Table(SignedData(digest)), nullptr},
        {"signs other bytes", Table(SignedData(DigestOf(otherBytes))), "made for other bytes"},
        {"a SHA-1 digest", Table(SignedData(std::string(20, 'd'), kSha1)), "not SHA-256"},
        {"no table", "", "not well formed"},
        {"not 8-byte aligned", Table(SignedData(digest)) + "x", "not well formed"},
        {"cut short", cut, "not well formed"},
        {"an entry longer than the table", entryTooLong, "not well formed"},
        {"another revision", Table(SignedData(digest), 0x0100), "not well formed"},
        {"an indefinite length", Table(indefinite), "not well formed"},
        {"a digest cut short", Table(SignedData(digest.substr(1))), "not well formed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.reason) {
            EXPECT_NO_THROW(AttachSignature(image, c.table));
            continue;
        }
        try {
            AttachSignature(image, c.table);
            ADD_FAILURE() << "attached";
        } catch (const SignatureMismatch& mismatch) {
            EXPECT_NE(std::string(mismatch.what()).find(c.reason), std::string::npos)
                << mismatch.what();
        }
    }
    // A file that already carries a table is refused, even when the table itself fits.
    EXPECT_THROW(AttachSignature(AttachSignature(image, cases[0].table), cases[0].table),
                 SignatureMismatch)
        << "signed already";
    EXPECT_THROW(AttachSignature("MZ no program", cases[0].table), SignatureMismatch);
}

TEST(Authenticode, ASignedFileIsRefusedUnlessItIsTheUninstallerSigned) {
    const std::string image = Uninstaller();
    const std::string signed_ = AttachSignature(image, Table(SignedData(DigestOf(image))));
    const uint64_t position = testing::U32At(signed_, SecurityEntry(signed_));
    std::string otherByte = signed_;
    // Offset 100 lies inside the PE headers and outside the checksum field.
    otherByte[100] ^= 1;
    std::string paddingNotZero = signed_;
    // The image size is not a multiple of 8, so the byte just before the table is always padding.
    paddingNotZero[position - 1] = 'p';
    // Eight zero bytes keep the file aligned, so only the table's position is wrong.
    std::string tableNotLast = signed_ + std::string(8, '\0');
    const struct {
        const char* what;
        std::string file;
        std::string uninstaller;
        const char* reason;
    } cases[] = {
        {"unsigned", image, image, "carries no signature"},
        {"another uninstaller", signed_, Uninstaller() + "x", "not the uninstaller"},
        {"a byte changed", otherByte, image, "not the uninstaller"},
        {"padding that is not zero", paddingNotZero, image, "not the uninstaller"},
        {"bytes behind the table", tableNotLast, image, "does not end the file"},
        {"no program file", "MZ", image, "no program file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            SignatureOf(c.file, c.uninstaller);
            ADD_FAILURE() << "taken";
        } catch (const SignatureMismatch& mismatch) {
            EXPECT_NE(std::string(mismatch.what()).find(c.reason), std::string::npos)
                << mismatch.what();
        }
    }
}

std::string Section(const std::string& name, const std::string& payload) {
    std::string upper = name;
    // Section names are upper-cased in the markers, so mixed-case names in the tests give the same
    // bytes as the ones the code writes.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "SO!#" + upper + "\xB6" + payload + "EO!#" + upper;
}

// A setup of `package` behind a small program, marked as a setup.
std::string SetupOf(const std::string& package) {
    testing::PeLayout layout;
    layout.appended = package;
    std::string setup = testing::BuildPe(layout);
    // Byte 2 of the program marks it as a setup. The expected uninstaller carries 'U' there
    // instead.
    setup[2] = 'A';
    return setup;
}

TEST(UninstallerImage, KeepsWhatTheUninstallerNeedsAndSignsItWithTheCarriedSignature) {
    // The kept sections precede the script sections, and the dropped file sections sit between
    // them. The expected image is the setup with the file sections removed, in the same order.
    const std::string kept = Section("ImageSetup0", "picture") + Section("license0", "terms");
    const std::string files = Section("YourFileName0", "a.txt") + Section("YourFile0", "alpha") +
                              Section("PackedFiles", "stream") + Section("PackedSizes", "sizes");
    const std::string script =
        Section("ScriptFileName0", "P.txt") + Section("scriptFile0", "Product=P");
    std::string expected = SetupOf(kept + script);
    expected[2] = 'U';
    StoreChecksum(reinterpret_cast<uint8_t*>(expected.data()), expected.size(), expected.size(), 0);

    PackageImage plain(SetupOf(kept + files + script));
    const UninstallerBytes unsigned_ = UninstallerImage(plain);
    EXPECT_EQ(unsigned_.image, expected);
    EXPECT_FALSE(unsigned_.signedByAuthor);

    const std::string table = Table(SignedData(DigestOf(expected)));
    // The carried table is signed over the expected uninstaller's digest. UninstallerImage must
    // therefore rebuild the exact bytes before it can attach the table.
    PackageImage carrying(SetupOf(kept + files + script + Section("UninstallerSignature", table)));
    const UninstallerBytes signed_ = UninstallerImage(carrying);
    EXPECT_EQ(signed_.image, AttachSignature(expected, table));
    EXPECT_TRUE(signed_.signedByAuthor);
}

TEST(UninstallerImage, ACarriedSignatureThatDoesNotFitIsRefused) {
    const std::string script = Section("scriptFile0", "Product=P");
    const std::string otherDigest(32, 'd');
    for (const std::string& carried :
         {Table(SignedData(otherDigest)), std::string(), std::string((1 << 20) + 8, '\0')}) {
        PackageImage setup(SetupOf(script + Section("UninstallerSignature", carried)));
        EXPECT_THROW(UninstallerImage(setup), SignatureMismatch) << carried.size();
    }
}

}  // namespace
}  // namespace kolvane
