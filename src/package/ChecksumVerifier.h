#pragma once
// Whether a program file arrived whole: the PE checksum that compiling stores covers the
// file with its package, so a setup can tell a damaged or incomplete copy of itself.
#include <cstdint>
#include <string>

namespace kolvane {

enum class Integrity { Intact, Damaged, Unchecked };

// Takes a file's bytes in order, piece by piece, and compares the checksum stored in its
// headers with the bytes. Holds only the file's first bytes, whatever its size.
class ChecksumVerifier {
public:
    void Add(const char* bytes, size_t length);
    // Unchecked when the stored checksum is 0, which means "not checked"; Damaged when
    // the headers cannot be read.
    Integrity Result() const;

private:
    std::string head_;
    uint64_t tailSum_ = 0;
    uint64_t length_ = 0;
};

}  // namespace kolvane
