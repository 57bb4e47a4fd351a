#include "installer/FolderOwner.h"

namespace kolvane {

std::optional<std::string> FolderOwnerRefusal(std::string_view folder, FolderOwnerKind owner) {
    const char* why = "has an owner the setup cannot read";
    switch (owner) {
        case FolderOwnerKind::Administrators:
        case FolderOwnerKind::System:
        case FolderOwnerKind::TrustedInstaller:
        case FolderOwnerKind::RunningAccount:
        case FolderOwnerKind::DriveKeepsNoOwners:
            return std::nullopt;
        case FolderOwnerKind::OtherAccount:
            why = "belongs to another user, who could change the installed program";
            break;
        case FolderOwnerKind::Unreadable:
            break;
    }
    return "The folder \"" + std::string(folder) + "\" " + why +
           ". The setup installs for everyone only into a new folder or one that administrators "
           "own: choose another folder.";
}

InstallScope FolderRulesScope(InstallScope scope, bool administrator) {
    return administrator ? InstallScope::AllUsers : scope;
}

}  // namespace kolvane
