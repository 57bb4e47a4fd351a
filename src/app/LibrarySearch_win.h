#pragma once

namespace kolvane {

// Takes the program's own folder, and the current folder, out of the places the system
// looks in for a library named without a path: the setup starts from a Downloads folder
// and the uninstaller from the installation folder, where anyone may have put a library
// that the system or the program would load by name, and then run with this process's
// rights. Called first of all, before anything could load a library.
void RestrictLibrarySearch();

}  // namespace kolvane
