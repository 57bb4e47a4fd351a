#pragma once
// A read-only run of bytes that an image's pieces can refer to instead of holding them in
// memory, such as the program's own file.
#include <cstdint>
#include <memory>
#include <string>

namespace kolvane {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies the `length` bytes at `offset`, which lie inside Size(), to `to`; throws when
    // they cannot be read.
    virtual void Read(uint64_t offset, char* to, size_t length) const = 0;
};

// The file at `path`, open for reading for as long as the source lives. Under Windows other
// programs may read it meanwhile, rename it or mark it for deletion, but not write it: the
// image would change under the pieces that refer to it. Throws when the file cannot be
// opened.
std::shared_ptr<const ByteSource> OpenFileSource(const std::string& path);

}  // namespace kolvane
