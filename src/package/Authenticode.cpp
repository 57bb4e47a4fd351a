#include "package/Authenticode.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "package/PeChecksum.h"
#include "package/PeImage.h"
#include "package/Sha256.h"

namespace kolvane {

namespace {

constexpr uint32_t kTableAlignment = 8;
constexpr uint64_t kEntryHeader = 8;  // length, revision, type
constexpr uint16_t kRevision2 = 0x0200;
constexpr uint16_t kPkcsSignedData = 0x0002;

// The contents of the object identifiers met on the way to the digest.
constexpr std::string_view kSignedDataOid = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";
constexpr std::string_view kIndirectDataOid = "\x2B\x06\x01\x04\x01\x82\x37\x02\x01\x04";
constexpr std::string_view kSha256Oid = "\x60\x86\x48\x01\x65\x03\x04\x02\x01";

[[noreturn]] void NotWellFormed() {
    throw SignatureMismatch("its signature is not well formed");
}

uint32_t U32At(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    return value;
}

uint16_t U16At(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The fields that a signature leaves out of its digest.
struct UnsignedFields {
    uint64_t checksum;
    uint64_t securityEntry;  // position and size, 8 bytes
};

UnsignedFields FieldsOf(std::string& image) {
    const ByteRange view(reinterpret_cast<uint8_t*>(image.data()),
                         std::min<uint64_t>(image.size(), kPeHeadLength));
    try {
        const PeHeaders pe = FindPeHeaders(view);
        if (pe.DataDirectoryCount <= kSecurityDirectory)
            throw SignatureMismatch("it is a program file without a security directory");
        view.At(pe.DirectoryAddress(kSecurityDirectory), 8);
        return {pe.Optional + opt::kCheckSum, pe.DirectoryAddress(kSecurityDirectory)};
    } catch (const MalformedImage&) {
        throw SignatureMismatch("it is no program file");
    }
}

// One DER element at a time; constructed elements are read by a reader over their contents.
class DerReader {
  public:
    static constexpr uint8_t kInteger = 0x02, kOctets = 0x04, kOid = 0x06, kSequence = 0x30,
                             kSet = 0x31, kExplicit0 = 0xA0;

    explicit DerReader(std::string_view bytes) : rest_(bytes) {}

    // The contents of the next element, which must have `tag`.
    std::string_view Next(uint8_t tag) {
        if (rest_.size() < 2 || static_cast<uint8_t>(rest_[0]) != tag) NotWellFormed();
        uint64_t length = static_cast<uint8_t>(rest_[1]);
        size_t header = 2;
        if (length & 0x80) {
            // Long form; a count of 0 is the indefinite length, which DER never uses.
            const size_t count = length & 0x7F;
            if (count == 0 || count > 4 || rest_.size() < header + count) NotWellFormed();
            length = 0;
            for (size_t i = 0; i < count; ++i)
                length = length << 8 | static_cast<uint8_t>(rest_[header + i]);
            header += count;
        }
        if (length > rest_.size() - header) NotWellFormed();
        const std::string_view contents = rest_.substr(header, static_cast<size_t>(length));
        rest_.remove_prefix(header + static_cast<size_t>(length));
        return contents;
    }
    DerReader Inside(uint8_t tag) { return DerReader(Next(tag)); }

  private:
    std::string_view rest_;
};

// The digest that the PKCS #7 signed data of an Authenticode signature signs.
std::string_view SignedDigest(std::string_view signedData) {
    DerReader contentInfo = DerReader(signedData).Inside(DerReader::kSequence);
    if (contentInfo.Next(DerReader::kOid) != kSignedDataOid) NotWellFormed();
    DerReader content = contentInfo.Inside(DerReader::kExplicit0).Inside(DerReader::kSequence);
    content.Next(DerReader::kInteger);  // version
    content.Next(DerReader::kSet);      // digest algorithms
    DerReader encapsulated = content.Inside(DerReader::kSequence);
    if (encapsulated.Next(DerReader::kOid) != kIndirectDataOid) NotWellFormed();
    DerReader indirect = encapsulated.Inside(DerReader::kExplicit0).Inside(DerReader::kSequence);
    indirect.Next(DerReader::kSequence);  // what kind of file is signed
    DerReader digestInfo = indirect.Inside(DerReader::kSequence);
    if (digestInfo.Inside(DerReader::kSequence).Next(DerReader::kOid) != kSha256Oid)
        throw SignatureMismatch("its signature's digest is not SHA-256: sign with SHA-256");
    const std::string_view digest = digestInfo.Next(DerReader::kOctets);
    if (digest.size() != std::tuple_size_v<Sha256::Digest>) NotWellFormed();
    return digest;
}

// The signed data of the table's first certificate, once every entry proved well formed.
std::string_view FirstSignature(std::string_view table) {
    if (table.empty() || table.size() % kTableAlignment != 0) NotWellFormed();
    std::string_view first;
    for (std::string_view rest = table; !rest.empty();) {
        if (rest.size() < kEntryHeader) NotWellFormed();
        const uint32_t length = U32At(rest, 0);
        if (length < kEntryHeader || length > rest.size()) NotWellFormed();
        if (first.empty()) {
            if (U16At(rest, 4) != kRevision2 || U16At(rest, 6) != kPkcsSignedData) NotWellFormed();
            first = rest.substr(kEntryHeader, length - kEntryHeader);
        }
        rest.remove_prefix(std::min<size_t>(AlignUp(length, kTableAlignment), rest.size()));
    }
    return first;
}

// The digest over a file without its signature: everything but the checksum field and the
// security directory entry. Signing tools hash a file in order, from its start to its table,
// which for the files written here (sections in order, the package behind them) is the
// digest the system checks.
Sha256::Digest ImageDigest(const std::string& image, const UnsignedFields& fields) {
    Sha256 hash;
    hash.Add(image.data(), fields.checksum);
    hash.Add(image.data() + fields.checksum + 4, fields.securityEntry - (fields.checksum + 4));
    hash.Add(image.data() + fields.securityEntry + 8, image.size() - (fields.securityEntry + 8));
    return hash.Finish();
}

}  // namespace

std::string AttachSignature(std::string image, std::string_view table) {
    const UnsignedFields fields = FieldsOf(image);
    if (U32At(image, fields.securityEntry) != 0 || U32At(image, fields.securityEntry + 4) != 0)
        throw SignatureMismatch("it is signed already");
    const std::string_view signedData = FirstSignature(table);
    image.resize(AlignUp(image.size(), kTableAlignment), '\0');
    const Sha256::Digest digest = ImageDigest(image, fields);
    if (SignedDigest(signedData) !=
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()))
        throw SignatureMismatch("its signature was made for other bytes");
    if (image.size() > UINT32_MAX - table.size())
        throw SignatureMismatch("it is too large to sign");
    const ByteRange view(reinterpret_cast<uint8_t*>(image.data()), image.size());
    view.PutU32(fields.securityEntry, static_cast<uint32_t>(image.size()));
    view.PutU32(fields.securityEntry + 4, static_cast<uint32_t>(table.size()));
    image.append(table);
    StoreChecksum(reinterpret_cast<uint8_t*>(image.data()), image.size(), image.size(), 0);
    return image;
}

std::string SignatureOf(const std::string& signedFile, const std::string& unsignedImage) {
    std::string file = signedFile;
    const UnsignedFields fields = FieldsOf(file);
    const uint32_t position = U32At(file, fields.securityEntry);
    const uint32_t size = U32At(file, fields.securityEntry + 4);
    if (position == 0 && size == 0) throw SignatureMismatch("it carries no signature");
    if (position % kTableAlignment != 0 || position < fields.securityEntry + 8 ||
        size > file.size() || position != file.size() - size)
        throw SignatureMismatch(
            "its certificate table does not end the file on an 8-byte boundary");
    std::string table = file.substr(position);
    file.resize(position);
    file.replace(fields.securityEntry, 8, 8, '\0');
    std::string padded = unsignedImage;
    if (padded.size() >= fields.checksum + 4)
        file.replace(fields.checksum, 4, padded, fields.checksum, 4);
    padded.resize(AlignUp(padded.size(), kTableAlignment), '\0');
    if (file != padded)
        throw SignatureMismatch(
            "without its signature, it is not the uninstaller that this compile writes");
    AttachSignature(unsignedImage, table);  // the table is well formed and signs these bytes
    return table;
}

}  // namespace kolvane
