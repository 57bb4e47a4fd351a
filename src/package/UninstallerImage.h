#pragma once
// The uninstaller that a setup writes, made from the setup's own image: without what only the
// setup needs (its files, plain or packed, its prerequisites, the signature it carries for the
// uninstaller and a signature of its own), marked as the uninstaller, with its checksum, and signed
// when the setup carries a signature for it. A setup and the command-line compiler, which writes
// the uninstaller ahead for its author to sign, make it here alike.
#include <optional>
#include <string>

#include "package/PackageImage.h"

namespace kolvane {

struct UninstallerBytes {
    std::string image;
    // Signed with the signature the setup carries: the bytes are final, as any change, the
    // icon step's rewrite of the resources included, would void the signature.
    bool signedByAuthor = false;
};

// The uninstaller; `setup` loses what it leaves out. Throws SignatureMismatch
// (package/Authenticode.h) when the carried signature is not well formed or was made for
// other bytes.
UninstallerBytes UninstallerImage(PackageImage& setup);

// The project script that an installed uninstaller carries, as its bytes: what its version
// of the product installed, for a later version that replaces it. Nothing when it carries
// none, or an empty one.
std::optional<std::string> CarriedScript(const PackageImage& uninstaller);

}  // namespace kolvane
