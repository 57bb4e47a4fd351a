#pragma once
// A signature's certificate table in an image held by the store. Whatever a program file
// writes from its own image (a setup, an uninstaller) is changed, so a signature it
// carried could only be stale: it is dropped, and the result is plainly unsigned.
#include "package/PackageImage.h"

namespace kolvane {

// Clears the security directory and removes the bytes it names, when they lie inside the
// image behind its headers. True when there was a table; an image without one, or whose
// headers cannot be read, is left as it is.
bool DropCertificateTable(PackageImage& image);

}  // namespace kolvane
