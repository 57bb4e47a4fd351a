#pragma once
// What a resource commit must leave as it was, read straight from the file bytes with none
// of the editor's code: the headers apart from the fields a commit writes, every data
// directory other than resources and security (its bytes, read through the sections),
// the debug data, the entry point's bytes, every section's file data other than the
// resource section's, the symbol table and the appended data, all at their possibly moved
// positions. The certificate table is the one thing that must be gone: no security
// directory, and its bytes cut out of the appended data when they stood there.
#include <string>

namespace kolvane::testing {

// Empty when `after` keeps all of that from `before`; otherwise names what differs.
std::string ChangedOutsideResources(const std::string& before, const std::string& after);

}  // namespace kolvane::testing
