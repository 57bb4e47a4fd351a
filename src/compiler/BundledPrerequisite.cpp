/*
 * Turns a declared prerequisite into what the package bundles: the file's bytes, read through the
 * given reader, with its kind's name and the text of its version resource. Every failure becomes a
 * CompileRefusal that names the script line.
 */
#include "compiler/BundledPrerequisite.h"

#include "compiler/CompileScript.h"
#include "package/FileVersion.h"
#include "package/PeImage.h"

namespace kolvane {

BundledPrerequisite BundlePrerequisite(const DeclaredPrerequisite& declared,
                                       const PrerequisiteReader& read) {
    const std::string line = "the line " + Quoted(declared.line);
    std::string bytes;
    try {
        bytes = read(declared.path);
    } catch (const std::exception& error) {
        throw CompileRefusal(line + " names a file that cannot be read: " + error.what());
    }
    const std::optional<FileVersion> version = ReadFileVersion(bytes);
    if (!version) {
        // With no version resource, the refusal tells a program lacking one apart from a file that
        // is no program at all, by whether its PE headers parse.
        bool program = true;
        try {
            FindPeHeaders(ByteRange(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
        } catch (const MalformedImage&) {
            program = false;
        }
        throw CompileRefusal(line + (program ? " names a program without a version resource"
                                             : " names no Windows program"));
    }
    return {declared.kind->name, FileVersionText(*version), std::move(bytes)};
}

}  // namespace kolvane
