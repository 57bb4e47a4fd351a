#pragma once
// Authenticode signatures of program files, as far as a setup carries one for its
// uninstaller: the certificate table at the end of a signed file, named by the security
// directory (a file position and a size), 8-byte aligned, with the file's checksum covering it.
// A signing tool pads the unsigned file with zeros to that alignment and signs the result; the
// signature's digest is SHA-256 over the file without its checksum field, its security
// directory entry and the table.
//
// What is checked here is that a table is well formed and that its digest is that of the
// file it is attached to; whether the signer is trusted is the system's question.
#include <stdexcept>
#include <string>
#include <string_view>

namespace kolvane {

// A signature that is not well formed, or was not made for the bytes it is attached to.
struct SignatureMismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `unsignedImage` signed with `table`: padded with zeros to 8 bytes, the table behind it,
// the security directory naming it and the checksum of the whole. Throws SignatureMismatch
// when the image is no PE file or has a signature already, when the table is not well formed,
// or when its digest is not that of the padded image.
std::string AttachSignature(std::string unsignedImage, std::string_view table);

// The certificate table of `signedFile`, when the file is `unsignedImage` signed: its bytes
// without the table and the security directory entry, and with the checksum of
// `unsignedImage`, are `unsignedImage` and the zeros that pad it. Throws SignatureMismatch
// with the reason otherwise, or when the table is not well formed or its digest not that of
// the file.
std::string SignatureOf(const std::string& signedFile, const std::string& unsignedImage);

}  // namespace kolvane
