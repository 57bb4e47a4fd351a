#include "package/UninstallerImage.h"

#include "package/Authenticode.h"
#include "package/CertificateTable.h"
#include "package/PeChecksum.h"
#include "package/Role.h"
#include "package/Sections.h"
#include "script/PackageLayout.h"
#include "script/Prerequisites.h"

namespace kolvane {

namespace sections = package_sections;

namespace {

// Certificate tables take a few kilobytes; a package that claims more is not read into memory.
constexpr uint64_t kLargestSignature = uint64_t{1} << 20;

}  // namespace

UninstallerBytes UninstallerImage(PackageImage& setup) {
    const std::optional<SectionPayload> carried =
        FindSection(setup, sections::kUninstallerSignature);
    if (carried && carried->length > kLargestSignature)
        throw SignatureMismatch("its signature is larger than any certificate table");
    std::string signature;
    const bool signedByAuthor = ExtractSection(setup, sections::kUninstallerSignature, signature);
    // A signature over the setup cannot hold for the uninstaller.
    DropCertificateTable(setup);
    for (int slot = 0;; ++slot) {
        const std::string name = sections::SlotSection(sections::kFileName, slot);
        if (slot >= sections::kProbedSlots && !FindSection(setup, name)) break;
        RemoveSections(name, setup);
        RemoveSections(sections::SlotSection(sections::kFile, slot), setup);
    }
    for (std::string_view name :
         {sections::kPackedFiles, sections::kPackedSizes, sections::kUninstallerSignature})
        RemoveSections(name, setup);
    // An uninstaller never removes a prerequisite: other programs share it.
    for (const PrerequisiteKind& kind : kPrerequisiteKinds) {
        RemoveSections(sections::PrerequisiteSection(kind.name), setup);
        RemoveSections(sections::PrerequisiteVersionSection(kind.name), setup);
    }
    setup.SetByte(kRoleMarkerOffset, kUninstallerMarker);
    // Without the packaged files the image is small; its checksum must cover what is left.
    std::string image = setup.ToString();
    StoreChecksum(reinterpret_cast<uint8_t*>(image.data()), image.size(), image.size(), 0);
    if (!signedByAuthor) return {std::move(image), false};
    return {AttachSignature(std::move(image), signature), true};
}

std::optional<std::string> CarriedScript(const PackageImage& uninstaller) {
    std::string script;
    if (!ExtractSection(uninstaller, sections::kScriptFile, script) || script.empty())
        return std::nullopt;
    return script;
}

}  // namespace kolvane
