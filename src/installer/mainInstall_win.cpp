// The installation behind "Install": every packaged file into the destination folder,
// the uninstaller beside them, the entry in the list of installed programs, the links
// and the file type; and the Finish action that starts the installed program.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "installer/DestinationFolder_win.h"
#include "installer/ExitCodes.h"
#include "installer/FileType_win.h"
#include "installer/ProcessAccount_win.h"
#include "installer/ProgressPace.h"
#include "installer/Registration_win.h"
#include "installer/Shortcut_win.h"
#include "installer/StartablePath_win.h"
#include "installer/main.h"
#include "package/Authenticode.h"
#include "package/ByteSource.h"
#include "package/ExeMod.h"
#include "package/Markers.h"
#include "package/PlatformError_win.h"
#include "package/UninstallerImage.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "script/PackageLayout.h"
#include "script/PathParts.h"
#include "script/ProjectRules.h"
#include "ui/MessageBox_win.h"
#include "uninstaller/UninstallerFile_win.h"

namespace kolvane {

namespace {

namespace sections = package_sections;

constexpr char kLinkArguments[] = "Create_Shortcut";

// Whether the slot's name section is there; its payload is not read.
bool HasSlot(int slot) {
    return SectionSize(sections::SlotSection(sections::kFileName, slot)).has_value();
}

// Whether a walk over the package reaches the slot: every probed one, and those behind
// them while they follow on.
bool IsWalkedSlot(int slot) {
    return slot < sections::kProbedSlots || HasSlot(slot);
}

// The name of each walked slot's file, where the slot has one. Read once for the run: each
// name is a read of the program's file, 0.005 to 0.09 ms under Wine, and the run needs them
// twice.
std::vector<std::optional<std::string>> PackagedNames() {
    std::vector<std::optional<std::string>> names;
    for (int slot = 0; IsWalkedSlot(slot); ++slot) {
        std::string name;
        names.push_back(ExtractSection(sections::SlotSection(sections::kFileName, slot), name)
                            ? std::optional(std::move(name))
                            : std::nullopt);
    }
    return names;
}

// Where the run puts each packaged file of `names`, and the uninstaller, in `folder`.
std::vector<std::string> PackagedTargets(const std::vector<std::optional<std::string>>& names,
                                         const std::string& folder) {
    std::vector<std::string> targets;
    for (const std::optional<std::string>& name : names)
        if (name && IsPlainFileName(*name)) targets.push_back(folder + *name);
    targets.push_back(folder + kUninstallerName);
    return targets;
}

// The bytes the files take on disk, each counted once however often it was written. Each
// is asked for by the name it was written under: under Wine a name in another case than the
// file's costs a read of the whole folder.
uint64_t SizeOnDisk(const std::vector<std::string>& files) {
    std::unordered_set<std::string> counted;
    uint64_t total = 0;
    for (const std::string& file : files) {
        if (!counted.insert(AsciiUpper(file)).second) continue;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(WidePath(file).c_str(), GetFileExInfoStandard, &data))
            total += (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    return total;
}

std::string TodayAsNumber() {
    SYSTEMTIME today;
    GetLocalTime(&today);
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    return text;
}

// The folder as the list of installed programs shows locations: without a closing "\",
// but at a drive root.
std::string WithoutClosingBackslash(std::string folder) {
    if (folder.ends_with('\\') && !folder.ends_with(":\\")) folder.pop_back();
    return folder;
}

std::optional<PackedFiles> SetupPackedFiles() {
    return FindPackedFiles(sections::kPackedFiles, sections::kPackedSizes);
}

[[noreturn]] void ThrowPackedFilesDamaged(const Texts& text) {
    throw DamagedPayloadError(text("message.packed_damaged"));
}

// What `read` gives, its damage told as the damage of the setup's packed files.
template <typename Read>
auto UnlessDamaged(const Texts& text, Read&& read) {
    try {
        return read();
    } catch (const DamagedPayload&) {
        ThrowPackedFilesDamaged(text);
    }
}

// Earlier files that a program still uses cannot go yet: the user hears which stay, and
// until when.
void SayWhatStaysAside(const std::vector<InstallTransaction::AsideLeft>& left, const Texts& text) {
    if (left.empty()) return;
    std::string message = text("message.aside");
    for (const InstallTransaction::AsideLeft& aside : left)
        message +=
            "\r\n" + text(aside.untilRestart ? "message.aside_restart" : "message.aside_later",
                          {{"file", aside.path}});
    ShowMessageBox(message, MessageKind::Warning);
}

}  // namespace

bool TFormInstall::PackedFilesIntact() {
    // The checksum covers the packed files: a file that holds it is damaged by no accident,
    // and writing unpacks every file once. Crafted damage that keeps the checksum then rolls
    // the run back.
    if (integrity_.Result() == Integrity::Intact) return true;
    try {
        std::optional<PackedFiles> packed = SetupPackedFiles();
        return !packed || packed->Intact();
    } catch (const DamagedPayload&) {
        return false;
    }
}

bool TFormInstall::CarriedSignatureIntact() {
    // A run finds a signature that does not fit when it makes the uninstaller, and undoes
    // itself. Before anything is written, where the checksum cannot vouch for the package,
    // the uninstaller is made ahead from a second image of the program's file: a second scan,
    // which only such setups pay.
    if (integrity_.Result() == Integrity::Intact || !SectionSize(sections::kUninstallerSignature))
        return true;
    try {
        PackageImage setup(OpenFileSource(ExecutablePath()));
        UninstallerImage(setup);
        return true;
    } catch (const SignatureMismatch&) {
        return false;
    } catch (const std::exception&) {
        return true;  // not told here: the run makes the uninstaller again and says what fails
    }
}

bool TFormInstall::RunInstallation() {
    // What a run that is undone must give back, for the next press of "Install".
    const std::string chosenFolder = State.DestFolder;
    if (!State.DestFolder.ends_with('\\')) State.DestFolder += '\\';
    installedFiles_.clear();
    installed_ = false;
    const std::string folder = State.DriveRoot + State.DestFolder;
    const std::vector<std::optional<std::string>> names = PackagedNames();
    InstallTransaction run;
    EarlierRemoval removal;
    try {
        // A destination that is refused closes nothing.
        CheckDestination(folder, FolderRulesScope(Arguments.Scope(), HasAdministratorRights()));
        InstallPrerequisites();
        std::vector<std::string> touched = PackagedTargets(names, folder);
        removal = PlanEarlierRemoval(folder, touched);
        touched.insert(touched.end(), removal.files.begin(), removal.files.end());
        CloseProgramsUsing(touched, folder, Text()("message.programs_replace"));
        RemoveEarlierFiles(removal, run);
        ExtractPackagedFiles(folder, names, run);
    } catch (const DamagedPayloadError& error) {
        State.DestFolder = chosenFolder;
        UndoInstallation(run, error.what() + std::string("\r\n\r\n") + Text()("message.damaged"),
                         exit_codes::kDamagedSetup);
        return false;
    } catch (const PrerequisiteFailure& error) {
        State.DestFolder = chosenFolder;
        UndoInstallation(run, error.what(), exit_codes::kPrerequisiteFailed);
        return false;
    } catch (const std::exception& error) {
        State.DestFolder = chosenFolder;
        UndoInstallation(run, error.what(), exit_codes::kFileNotWritten);
        return false;
    }
    RichEditInstall1.ReplaceLine(kStatusLine, kStatusIndent + Text()("installing.registering"));
    State.DestFolder = State.DriveRoot + State.DestFolder;
    int failure = exit_codes::kFileNotWritten;  // what an error in the block below means
    try {
        const std::string uninstaller = WriteUninstaller(UninstallerImage(SelfImage), run);
        if (!FileExists(uninstaller)) throw PlatformError(Text()("message.register_failed"));
        failure = exit_codes::kRegistryFailure;
        RegisterInstallation(uninstaller, removal, run);
    } catch (const SignatureMismatch& error) {
        // Made to keep the checksum: a setup whose checksum does not vouch for it is refused
        // before anything is written (CarriedSignatureIntact).
        LoadSelfImage();
        State.DestFolder = chosenFolder;
        UndoInstallation(run,
                         Text()("message.signature", {{"reason", error.what()}}) + "\r\n\r\n" +
                             Text()("message.damaged"),
                         exit_codes::kDamagedSetup);
        return false;
    } catch (const std::exception& error) {
        // The image lost its packaged files above: read it again for another try.
        LoadSelfImage();
        State.DestFolder = chosenFolder;
        UndoInstallation(run, Text()("message.create_exe") + " " + error.what(), failure);
        return false;
    }
    SayWhatStaysAside(run.Commit(), Text());
    // What the earlier version leaves empty goes once the run can no longer be undone.
    if (removal.fileType) DeleteEmptyKeys(removal.fileType->scope, removal.emptyTypeKeys);
    if (!removal.folder.empty()) RemoveFolder(removal.folder);
    RichEditInstall1.ReplaceLine(kStatusLine, kStatusIndent + Text()("installing.completed"));
    installed_ = true;
    return true;
}

void TFormInstall::UndoInstallation(InstallTransaction& run, const std::string& why, int failure) {
    const std::vector<std::string> left = run.RollBack();
    std::string message = Text()("message.undone", {{"product", State.Product}}) + "\r\n\r\n" + why;
    if (!left.empty()) {
        message += "\r\n\r\n" + Text()("message.not_put_back");
        for (const std::string& thing : left) message += "\r\n" + thing;
    }
    ProgressBar1.SetPosition(0);
    ShowMessageBox(message, MessageKind::Error);
    failure_ = failure;
}

void TFormInstall::ExtractPackagedFiles(const std::string& folder,
                                        const std::vector<std::optional<std::string>>& names,
                                        InstallTransaction& run) {
    // The page shows the path of the last file written and the bar's position, at the
    // pace of ProgressPace; before a message, and at the end, it shows them as they are.
    ProgressPace pace;
    std::string shownPath, lastPath;
    const int maximum = ProgressBar1.Max();
    int position = ProgressBar1.Position();
    auto showProgress = [&] {
        if (lastPath != shownPath) RichEditInstall1.ReplaceLine(kPathLine, lastPath);
        shownPath = lastPath;
        RichEditInstall1.Repaint();
        RichEditInstallMenu.Repaint();
        ImageProgress.Repaint();
        ProgressBar1.SetPosition(position);
    };
    // Made ready when the first file is written: a package without files makes no folder,
    // but its uninstaller goes there all the same.
    bool destinationReady = false;
    const InstallScope folderRules = FolderRulesScope(Arguments.Scope(), HasAdministratorRights());
    try {
        const Texts text = Text();
        std::optional<PackedFiles> packed = UnlessDamaged(text, [] { return SetupPackedFiles(); });
        for (int slot = 0; slot < static_cast<int>(names.size()); ++slot) {
            if (const std::optional<std::string>& name = names[static_cast<size_t>(slot)]) {
                if (IsPlainFileName(*name)) {
                    // For the current user alone, a folder is made as the user's folders
                    // are: the machine's access list would lock its owner out of it.
                    if (!std::exchange(destinationReady, true)) {
                        run.MakeFolder(folder, folderRules);
                        StartablePath(folder, kUninstallerName);  // refused before writing
                    }
                    InstallPackagedFile(packed, slot, folder + *name, run);
                    installedFiles_.push_back(folder + *name);
                } else {
                    showProgress();
                    ShowMessageBox(text("message.not_plain", {{"file", *name}}),
                                   MessageKind::Warning);
                    failure_ = exit_codes::kFileNotWritten;
                }
                lastPath = folder + *name;
            }
            // The bar moves on by the slot's number plus one, and stays full behind the
            // probed slots.
            position =
                slot < sections::kProbedSlots ? std::min(position + slot + 1, maximum) : maximum;
            if (pace.Due()) showProgress();
        }
        // Every file was written; the stream must still end where its sizes say, intact.
        if (packed) UnlessDamaged(text, [&] { packed->Finish(); });
        if (!destinationReady) {
            CheckDestination(folder, folderRules);
            StartablePath(folder, kUninstallerName);
        }
    } catch (...) {
        showProgress();  // a file that cannot be written stops the run on this page
        throw;
    }
    showProgress();
}

InstalledProduct TFormInstall::DescribeInstallation(const std::string& uninstaller) const {
    InstalledProduct product;
    product.displayName = DisplayName(State.Product, State.Version);
    // The list starts the uninstaller by this path, which may pass through short names.
    const std::string startable = StartablePath(State.DestFolder, kUninstallerName);
    product.uninstallCommand = UninstallCommand(startable, Arguments.Scope());
    product.quietUninstallCommand = QuietUninstallCommand(startable, Arguments.Scope());
    product.version = State.Version;
    product.publisher = State.Manuf;
    product.location = WithoutClosingBackslash(State.DestFolder);
    const std::string_view shortCut = FileNamePart(State.ShortCut);
    const std::string program = State.DestFolder + std::string(shortCut);
    product.icon = IsPlainFileName(shortCut) && FileExists(program) ? program : uninstaller;
    std::vector<std::string> files = installedFiles_;
    files.push_back(uninstaller);
    product.installedBytes = SizeOnDisk(files);
    product.installDate = TodayAsNumber();
    product.language = language_->langId;
    return product;
}

void TFormInstall::InstallPackagedFile(std::optional<PackedFiles>& packed, int slot,
                                       const std::string& target, InstallTransaction& run) {
    for (;;) {
        try {
            const size_t index = static_cast<size_t>(slot);
            const auto create = [&run](const std::string& path) { return run.CreateFor(path); };
            const std::string staged =
                packed && packed->Holds(index)
                    ? StagePackedFile(*packed, index, target, create)
                    : StageFileSection(sections::SlotSection(sections::kFile, slot), target,
                                       create);
            // A file left out of the packed files must travel in its own section.
            if (staged.empty() && packed && packed->StoredPlain(index))
                ThrowPackedFilesDamaged(Text());
            if (!staged.empty()) run.PutInPlace(staged, target);
            return;
        } catch (const DamagedPayloadError&) {
            throw;
        } catch (const PlatformError& error) {
            // An unattended run answers Cancel.
            if (ShowMessageBox(error.what() + std::string("\r\n\r\n") + Text()("message.retry"),
                               MessageKind::Error,
                               MessageButtons::RetryCancel) != MessageResult::Retry)
                throw;
        }
    }
}

void TFormInstall::RegisterInstallation(const std::string& uninstaller, EarlierRemoval& removal,
                                        InstallTransaction& run) {
    const RegistryChangeRecorder recorder(run.RegistryJournal());
    // While the entry still names the earlier uninstaller, which its record answers to.
    GiveBackEarlierFileType(removal);
    // What the project asks for and may not have is left out, said, and counted as a
    // failure of the registration; the rest is done.
    const Texts text = Text();
    auto leaveOut = [this](const std::string& what) {
        ShowMessageBox(what, MessageKind::Warning);
        failure_ = exit_codes::kRegistryFailure;
    };
    const bool entryWritten =
        WriteUninstallEntry(Arguments.Scope(), State.GUID, DescribeInstallation(uninstaller));
    if (!entryWritten && !State.GUID.empty())
        leaveOut(text("message.not_entered", {{"reason", GuidRefusal(State.GUID)}}));
    const std::array<LinkLine, 3> links = LinkLines(State);
    const bool anyLink = std::any_of(links.begin(), links.end(),
                                     [](const LinkLine& link) { return !link.line->empty(); });
    if (const std::optional<std::string> refusal = ShortcutRefusal(State.ShortCut);
        refusal && anyLink) {
        leaveOut(text("message.no_link", {{"reason", *refusal}}));
    } else if (!FileNamePart(State.ShortCut).empty()) {
        // A project without a program to start gets no links: a link named ".lnk" to the
        // folder would be one that no uninstaller knows to remove.
        const std::string target = LinkTarget(State.DestFolder, State.ShortCut);
        for (auto [line, folderKind] : links) {
            if (line->empty()) continue;
            // The earlier link is read for the undo: never through a name another user
            // pointed elsewhere.
            if (const std::optional<std::string> link = ShortcutPath(target, folderKind)) {
                RefuseForeignLinkName(*link);
                run.NoteLink(*link);
            }
            UpdateShortcut(target, kLinkArguments, folderKind, false);
        }
    }
    if (const std::optional<std::string> refusal = FileTypeRefusal(State.Format)) {
        leaveOut(text("message.type_refused", {{"reason", *refusal}}));
    } else if (IsRegistrableFormat(State.Format)) {
        // Said, but no failure: the product itself is installed whole.
        const std::optional<FileType> type =
            ProjectFileType(State, State.DestFolder, Arguments.Scope());
        if (!type || !FileExists(type->program))
            ShowMessageBox(text("message.type_no_program", {{"type", State.Format}}),
                           MessageKind::Warning);
        else if (!entryWritten)
            ShowMessageBox(text("message.type_no_entry", {{"type", State.Format}}),
                           MessageKind::Warning);
        else
            RegisterFileType(*type, State.GUID);
    }
}

std::string TFormInstall::InstalledApplication() const {
    if (ShortcutRefusal(State.ShortCut)) return {};
    return State.DestFolder + std::string(FileNamePart(State.ShortCut));
}

void TFormInstall::StartInstalledApplication() {
    const std::string application = InstalledApplication();
    if (!application.empty()) StartWithUsersRights(application);
}

std::string TFormInstall::WriteUninstaller(const UninstallerBytes& image, InstallTransaction& run) {
    const std::string uninstaller = State.DestFolder + kUninstallerName;
    const StagedUninstaller staged = StageUninstaller(image, uninstaller, State.Icon);
    run.PutInPlace(staged.file, uninstaller);
    if (staged.iconChanged)
        ShowMessageBox(Text()("message.uninstaller_icon"), MessageKind::Information);
    return uninstaller;
}

}  // namespace kolvane
