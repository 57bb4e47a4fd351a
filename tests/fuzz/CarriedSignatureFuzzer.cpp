// Arbitrary bytes as the signature a setup carries for its uninstaller. Attaching them either
// refuses with SignatureMismatch or signs the image: the image padded to 8 bytes, the table
// behind it, named by the security directory. Nothing else may happen.
#include <cstdlib>
#include <string>

#include "PeFixture.h"
#include "package/Authenticode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string image = [] {
        kolvane::testing::PeLayout layout;
        layout.appended =
            "SO!#SCRIPTFILE0\xB6"
            "Product=P\r\nEO!#SCRIPTFILE0";
        return kolvane::testing::BuildPe(layout);
    }();
    const std::string table(reinterpret_cast<const char*>(data), size);
    std::string signed_;
    try {
        signed_ = kolvane::AttachSignature(image, table);
    } catch (const kolvane::SignatureMismatch&) {
        return 0;
    }
    // The fixture's digest is no input's: only a table that matches by chance gets here.
    const size_t position = (image.size() + 7) / 8 * 8;
    const uint64_t entry = kolvane::testing::U32At(image, 0x3C) + 24 + 96 + 32;
    if (signed_.size() != position + size || signed_.compare(position, size, table) != 0 ||
        kolvane::testing::U32At(signed_, entry) != position ||
        kolvane::testing::U32At(signed_, entry + 4) != size)
        std::abort();
    return 0;
}
