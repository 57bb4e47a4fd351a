// A setup over an earlier installation of its product: found at start, named on the ready
// page, refused when it would replace a newer version, and what of the earlier version the
// new one no longer ships removed inside the run, so that a failed run gives it back.
#include <windows.h>

#include <algorithm>

#include "installer/DestinationFolder.h"
#include "installer/EarlierInstallation_win.h"
#include "installer/ExitCodes.h"
#include "installer/FileType_win.h"
#include "installer/Shortcut_win.h"
#include "installer/SilentLog_win.h"
#include "installer/VersionOrder.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "package/PackageImage.h"
#include "package/PlatformError_win.h"
#include "package/UninstallerImage.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "script/PathParts.h"
#include "script/ScriptText.h"
#include "ui/MessageBox_win.h"
#include "ui/Shell_win.h"

namespace kolvane {

namespace {

// What the earlier installation's project made, read from the script its uninstaller
// carries; its folder as the uninstaller itself would take it.
struct EarlierProject {
    InstallerState state;
    std::vector<std::string> files;
};

EarlierProject ReadEarlierProject(const EarlierInstallation& earlier) {
    const std::optional<std::string> script =
        CarriedScript(PackageImage(OpenFileSource(earlier.uninstaller)));
    if (!script) throw PlatformError("its uninstaller carries no project script");
    const std::vector<std::string> lines = ReadScriptLines(*script, earlier.uninstaller);
    std::string folder = earlier.folder;
    folder.pop_back();  // the uninstaller's folder, as the uninstaller reads it
    EarlierProject project;
    ReadScriptValues(lines, ScriptReader::Uninstaller, folder, project.state);
    PlaceOnCurrentDrive(folder, project.state);
    project.files = InstalledFiles(lines, project.state).files;
    return project;
}

bool SameFolder(const std::string& first, const std::string& second) {
    return EqualIgnoringCase(FullPathOf(first), FullPathOf(second));
}

// Where the links a project makes lie, and what they start.
struct Link {
    std::string path;
    std::string target;
};

std::vector<Link> LinksOf(const InstallerState& state, const std::string& folder) {
    std::vector<Link> links;
    if (!IsPlainFileName(FileNamePart(state.ShortCut))) return links;
    const std::string target = LinkTarget(folder, state.ShortCut);
    for (const auto& [line, kind] : LinkLines(state))
        if (!line->empty())
            if (std::optional<std::string> path = ShortcutPath(target, kind))
                links.push_back({std::move(*path), target});
    return links;
}

}  // namespace

void TFormInstall::FindEarlierInstallation() {
    const ScopeChoice choice =
        ChooseScope(Arguments.Scope(), FindEarlierInstallations(State.GUID, StartedBy.account));
    earlier_ = choice.replaced;
    besides_ = choice.besides;
    runKind_ = KindOfRun(earlier_, State.Version);
    if (!earlier_) return;
    // The log speaks English.
    const Texts english(languages_->English(), languages_->English());
    std::string note = EarlierInstallationLine(runKind_, earlier_, State.Version, english) + " (" +
                       earlier_->folder + ")";
    if (runKind_ == RunKind::Upgrade &&
        CompareVersions(State.Version, earlier_->version) == VersionOrder::NotComparable)
        note += "; the versions cannot be compared, so it counts as an upgrade";
    AppendToLog(Arguments.logFile, MessageKind::Information, note);
    if (besides_)
        AppendToLog(Arguments.logFile, MessageKind::Warning, SideBySideLine(*besides_, english));
}

bool TFormInstall::RefusesDowngrade() {
    if (runKind_ != RunKind::Downgrade || (Arguments.silent && Arguments.allowDowngrade))
        return false;
    if (Arguments.silent) {
        ShowMessageBox("A newer version (" + earlier_->version + ") of " + State.Product +
                           " is installed. Setup does not replace it with " + State.Version +
                           " without \"/ALLOWDOWNGRADE\"; nothing was changed.",
                       MessageKind::Error);
    } else if (ShowMessageBox(Text()("message.newer", {{"installed", earlier_->version},
                                                       {"product", State.Product},
                                                       {"version", State.Version}}),
                              MessageKind::Question,
                              MessageButtons::YesNoDefaultNo) == MessageResult::Yes) {
        return false;
    }
    failure_ = exit_codes::kDowngradeRefused;
    return true;
}

std::string TFormInstall::SideBySideLine(const EarlierInstallation& other,
                                         const Texts& texts) const {
    return texts(
        other.scope == InstallScope::AllUsers ? "ready.also_all_users" : "ready.also_current_user",
        {{"product", State.Product}, {"installed", other.version}, {"folder", other.folder}});
}

EarlierRemoval TFormInstall::PlanEarlierRemoval(const std::string& folder,
                                                const std::vector<std::string>& newFiles) const {
    EarlierRemoval removal;
    if (!earlier_) return removal;
    EarlierProject project;
    try {
        project = ReadEarlierProject(*earlier_);
    } catch (const std::exception& error) {
        AppendToLog(Arguments.logFile, MessageKind::Warning,
                    "Nothing of the installed version is removed: the project of " +
                        earlier_->uninstaller + " could not be read: " + error.what());
        return removal;
    }
    if (SameFolder(earlier_->folder, folder)) {
        removal.files = LeftoverFiles(project.files, newFiles);
    } else {
        removal.files = project.files;
        removal.files.push_back(earlier_->uninstaller);
        // Its folder goes too, once empty, unless others share it: a drive's root, the
        // system's folders for programs, the user's, or the temporary folder.
        std::vector<std::string> shared = SystemProgramFolders();
        shared.push_back(UserProgramsFolder());
        shared.push_back(TemporaryFolder());
        if (!IsSharedFolder(LongPathOf(earlier_->folder), shared))
            removal.folder = earlier_->folder;
    }
    // A link the new version makes again is replaced by it; one of the same name that
    // starts something else is not the earlier version's.
    const std::vector<Link> newLinks = LinksOf(State, folder);
    for (const Link& link : LinksOf(project.state, earlier_->folder))
        if (std::none_of(
                newLinks.begin(), newLinks.end(),
                [&](const Link& made) { return EqualIgnoringCase(made.path, link.path); }) &&
            LinkStarts(link.path, link.target))
            removal.links.push_back(link.path);
    const std::optional<FileType> earlierType =
        ProjectFileType(project.state, earlier_->folder, earlier_->scope);
    const std::optional<FileType> newType = ProjectFileType(State, folder, Arguments.Scope());
    if (earlierType &&
        (!newType || !EqualIgnoringCase(newType->extension, earlierType->extension) ||
         !EqualIgnoringCase(newType->program, earlierType->program)))
        removal.fileType = earlierType;
    return removal;
}

void TFormInstall::RemoveEarlierFiles(const EarlierRemoval& removal, InstallTransaction& run) {
    for (const std::string& file : removal.files) run.SetAside(file);
    for (const std::string& link : removal.links) run.SetAside(link);
}

void TFormInstall::GiveBackEarlierFileType(EarlierRemoval& removal) {
    if (!removal.fileType) return;
    FileTypeGivenBack given =
        GiveBackFileType(*removal.fileType, State.GUID, earlier_->uninstaller);
    if (!given.whole)
        throw PlatformError("The file type \"" + removal.fileType->extension +
                            "\" of the installed version could not be given back as it was.");
    removal.emptyTypeKeys = std::move(given.madeKeys);
}

}  // namespace kolvane
