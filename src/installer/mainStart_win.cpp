// The wizard's start: the project script out of the package, the pictures, the caption,
// every page's text, for the setup and for the uninstaller, and the destination it proposes.
#include <windows.h>

#include <algorithm>

#include "builder/Create.h"
#include "builder/FormatSize_win.h"
#include "installer/DestinationFolder.h"
#include "installer/Registration_win.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "package/FileHandle_win.h"
#include "package/PlatformError_win.h"
#include "package/Role.h"
#include "package/WideFiles_win.h"
#include "script/PackageLayout.h"
#include "script/PathParts.h"
#include "script/ScriptText.h"
#include "ui/Application_win.h"
#include "ui/Shell_win.h"

namespace kolvane {

namespace {

namespace sections = package_sections;

// The script copy's name when the package names none that stays inside the folder.
constexpr char kFallbackScriptName[] = "setup-script.txt";
constexpr char kLineBreak[] = "\r\n";

// A heading of the interior pages: its title, and a line about the page below it.
void ComposeHeading(RichEdit& box, const std::string& title, const std::string& line) {
    box.Append(kLineBreak);
    box.SetBoldBlack();
    box.SetIndent(18);
    box.Append(title + kLineBreak);
    box.SetIndent(23);
    box.Append(line);
}

void ComposeBodyIntro(RichEdit& box, const std::string& line) {
    box.Append(kLineBreak);
    box.SetIndent(23);
    box.Append(line);
}

// Writes the script copy when the name in the temporary folder holds nothing or a plain
// file of its own. Anyone may have left a link, a folder or a second name of another file
// there, and an elevated setup writing through it would overwrite what it points at: the
// copy is then left out, since nothing reads it back. The file is opened without following
// a link, a dangling one included (which a plain CREATE_NEW would follow to create its
// target), and judged by the handle that is written.
void WriteScriptCopy(const std::string& script, const std::string& path) {
    FileHandle file(OpenPath(path, GENERIC_WRITE, 0, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.Valid()) {
        if (GetLastError() != ERROR_FILE_EXISTS) return;
        file = FileHandle(
            OpenPath(path, GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            info.nNumberOfLinks != 1 || !SetEndOfFile(file.Get()))
            return;
    }
    try {
        WriteAll(file, script, path);
    } catch (const std::exception&) {
        // Nothing reads the copy back: a copy cut short harms no one.
    }
}

}  // namespace

std::string SystemDriveRoot() {
    return std::string(1, WindowsDrive()) + ":\\";
}

void TFormInstall::FormCreate() {
    // In the builder role the image is left as the builder's start-up load made it: the
    // pictures and license of the project loaded at start must reach its setups.
    const Role role = RoleOf(SelfImage);
    if (role == Role::Installer || role == Role::Uninstaller) {
        integrity_.Start(ExecutablePath());
        // English until the project's language is known, in case it never is.
        languages_ = LanguageCatalogue::BuiltIn();
        shown_ = &languages_->English();
        ShowLanguage();
    }
    switch (role) {
        case Role::Installer:
            PrepareInstaller();
            break;
        case Role::Uninstaller:
            PrepareUninstaller();
            break;
        default:
            break;
    }
}

// The script is read from the package; its copy in the temporary folder is left for
// whoever wants to look at it. Writing the copy makes the program's folder current.
std::vector<std::string> TFormInstall::ReadScriptCopy() {
    std::string name;
    ExtractSection(sections::kScriptFileName, name);
    const std::string copyPath =
        TemporaryFolder() + (IsPlainFileName(name) ? name : kFallbackScriptName);
    std::string script;
    // Without a script there is nothing to read; an older copy of the same name must not
    // stand in for it.
    if (!ExtractSection(sections::kScriptFile, script) || script.empty()) {
        // A copy cut short loses its script first: say what is wrong with it.
        if (integrity_.Result() == Integrity::Damaged) {
            EndIfDamaged();
            return {};
        }
        throw PlatformError("Cannot open file \"" + copyPath +
                            "\". This setup carries no project script.");
    }
    ChangeCurrentFolder(ExecutableFolder());
    WriteScriptCopy(script, copyPath);
    return ReadScriptLines(script, copyPath);
}

void TFormInstall::LoadPicture(char number, const std::string& extension,
                               std::initializer_list<Image*> targets) {
    const std::string_view prefix = ImageSectionPrefix(extension);
    if (prefix.empty()) return;
    const std::string section = std::string(prefix) + number;
    for (Image* target : targets) {
        std::string picture;
        // A picture that no decoder takes is a matter of looks, not damage: the checksum
        // tells damage. The page shows without it.
        if (!ExtractSection(section, picture) || picture.empty() || !target->Assign(picture))
            target->Clear();
    }
}

std::vector<std::string> TFormInstall::ReadProject(ScriptReader reader) {
    const std::vector<std::string> script = ReadScriptCopy();
    if (script.empty()) return script;
    ReadScriptValues(script, reader, CurrentFolder(), State);
    ProgressBar1.SetMax(State.CountFiles);
    return script;
}

void TFormInstall::ShowProductInCaption(const std::string& key) {
    const std::string caption =
        Text()(key, {{"product", State.Product}, {"version", State.Version}});
    SetCaption(caption);
    App().SetTitle(caption);
}

void TFormInstall::PrepareInstaller() {
    if (!Arguments.silent) Show();
    if (ReadProject(ScriptReader::Installer).empty()) return;
    FindEarlierInstallation();
    ChooseProjectLanguage(earlier_ ? earlier_->language : std::nullopt);
    LoadPicture('0', State.BigImageExt, {&ImageInstall, &ImageFinal});
    LoadPicture('1', State.SmallImageExt,
                {&ImageLicense, &ImageSetup, &ImageReady, &ImageProgress});
    ShowProductInCaption("caption.setup");
    ComposeInstallerTexts();
    prepared_ = true;
    FocusPage(Page::Welcome);
    if (!Arguments.silent && RefusesDowngrade()) EndProgram();
}

void TFormInstall::PrepareUninstaller() {
    if (!Arguments.silent) Show();
    PanelUninstall.SetVisible(true);
    ButNext.SetText(Text()("button.ok"));
    ButBack.SetVisible(false);
    PanelUninstall.BringToFront();

    const std::vector<std::string> script = ReadProject(ScriptReader::Uninstaller);
    if (script.empty()) return;
    PlaceOnCurrentDrive(CurrentFolder(), State);
    // The language its setup spoke, which the entry naming this uninstaller recorded.
    ChooseProjectLanguage(RecordedLanguage(Arguments.Scope(), State.GUID, ExecutablePath()));
    InstalledFileList installed = InstalledFiles(script, State);
    for (const std::string& file : installed.files) FormCreating->ListBox1.Add(file);
    refusedFiles_ = std::move(installed.refused);
    LoadPicture('0', State.BigImageExt, {&ImageUninstall});
    LoadPicture('1', State.SmallImageExt, {&ImageProgress});
    ShowProductInCaption("caption.uninstall");
    ComposeUninstallerTexts();
    prepared_ = true;
    FocusPage(Page::Uninstall);
}

void TFormInstall::ComposeInstallerTexts() {
    const Texts text = Text();
    const std::string& product = State.Product;
    const TextValues productAndVersion = {{"product", product}, {"version", State.Version}};
    RichEdit1.Append("\r\n\r\n");
    RichEdit1.SetFontSize(13);
    RichEdit1.SetAlignment(Alignment::Centre);
    RichEdit1.SetBoldBlack();
    RichEdit1.Append("   " + text("welcome.title", {{"product", product}}) + kLineBreak);
    RichEdit1.SetFontSize(13);
    RichEdit1.SetBoldBlack();
    RichEdit1.Append("   " + text("welcome.subtitle") + kLineBreak);
    RichEdit1.Append(kLineBreak);
    RichEdit1.SetAlignment(Alignment::Left);
    RichEdit1.SetIndent(11);
    RichEdit1.SetOffset(-9);
    RichEdit1.Append(text("welcome.intro", productAndVersion) + kLineBreak);
    RichEdit1.Append(kLineBreak);
    RichEdit1.Append(text("welcome.close_others") + kLineBreak);
    RichEdit1.Append(kLineBreak);
    RichEdit1.Append(text("welcome.click_next"));

    RichEditFolder.Append("\r\n\r\n");
    RichEditFolder.SetIndent(22);
    RichEditFolder.SetOffset(-9);
    RichEditFolder.Append(text("destination.intro", {{"product", product}}) + kLineBreak);
    RichEditFolder.Append("\r\n\r\n");
    RichEditFolder.Append(text("destination.click_next") + kLineBreak);
    // Room for the folder box and the Browser button, which lie over these lines.
    for (int i = 0; i < 12; ++i) RichEditFolder.Append(kLineBreak);
    RichEditFolder.Append(
        text("destination.space", {{"size", FormatSize(static_cast<int64_t>(SelfImage.Size()))}}));

    ComposeHeading(RichEditDestination, text("destination.title"),
                   text("destination.question", {{"product", product}}));
    ComposeHeading(RichEditMenu1, text("license.title"), text("license.line"));
    ComposeBodyIntro(RichEditLicense1, text("license.title") + kLineBreak);
    // The license is optional: a setup without one, or one that cannot be read, shows the
    // box as it is. The project may give one for the language shown.
    try {
        State.LicenseText.clear();
        if (!ExtractSection(std::string(sections::kLicenseFor) + shown_->tag, State.LicenseText) ||
            State.LicenseText.empty())
            ExtractSection(sections::kLicense, State.LicenseText);
        RichEditLicense0.Append(State.LicenseText + kLineBreak);
    } catch (const std::exception&) {
    }
    ComposeHeading(RichEditReadyMenu, text("ready.title"),
                   text("ready.line", {{"product", product}}) + kLineBreak);
    ComposeBodyIntro(RichEditReady1, text("ready.click_install") + kLineBreak);

    PlaceOnCurrentDrive(CurrentFolder(), State, SystemDriveRoot());
    if (Arguments.destination)
        UseDestination(*Arguments.destination);
    else if (earlier_)
        UseDestination(earlier_->folder.substr(0, earlier_->folder.size() - 1));
    else if (Arguments.Scope() == InstallScope::CurrentUser)
        UseDestination(CurrentUserDestination(UserProgramsFolder(), State.Product));
    else
        UseDestination(State.DriveRoot + State.DestFolder);

    ComposeHeading(RichEditInstallMenu, text("installing.title"),
                   text("installing.line", {{"product", product}}) + kLineBreak);
    RichEditInstall1.Append("\r\n\r\n\r\n");
    RichEditInstall1.SetIndent(18);
    RichEditInstall1.Append(text("installing.extracting") + kLineBreak);

    RichEditFinal.Append("\r\n\r\n");
    RichEditFinal.SetFontSize(13);
    RichEditFinal.SetAlignment(Alignment::Centre);
    RichEditFinal.SetBoldBlack();
    RichEditFinal.Append(text("final.title", {{"product", product}}) + kLineBreak);
    RichEditFinal.Append(kLineBreak);
    RichEditFinal.SetAlignment(Alignment::Left);
    RichEditFinal.SetIndent(10);
    RichEditFinal.Append(text("final.finished", productAndVersion));
    RichEditFinal.Append(kLineBreak);
    RichEditFinal.Append(text("final.launch") + kLineBreak);
    RichEditFinal.Append(kLineBreak);
    RichEditFinal.Append(text("final.click_finish"));
}

void TFormInstall::ComposeUninstallerTexts() {
    const Texts text = Text();
    const std::string& product = State.Product;
    RichEditUninstall.Append("\r\n\r\n");
    RichEditUninstall.SetFontSize(13);
    RichEditUninstall.SetAlignment(Alignment::Centre);
    RichEditUninstall.SetBoldBlack();
    RichEditUninstall.SetIndent(10);
    RichEditUninstall.Append(text("welcome.title", {{"product", product}}) + kLineBreak);
    RichEditUninstall.SetFontSize(13);
    RichEditUninstall.SetBoldBlack();
    RichEditUninstall.Append(text("uninstall.subtitle") + kLineBreak);
    RichEditUninstall.Append(kLineBreak);
    RichEditUninstall.SetAlignment(Alignment::Left);
    RichEditUninstall.SetIndent(11);
    RichEditUninstall.SetOffset(-9);
    RichEditUninstall.Append(
        text("uninstall.intro", {{"product", product}, {"version", State.Version}}) + kLineBreak);
    RichEditUninstall.Append(kLineBreak);
    RichEditUninstall.Append(text("uninstall.close_others") + kLineBreak);
    RichEditUninstall.Append(kLineBreak);
    RichEditUninstall.Append(text("uninstall.click_ok"));

    ComposeHeading(RichEditInstallMenu, text("uninstalling.title"),
                   text("uninstalling.line", {{"product", product}}));
    // Lines 0 to 2 empty, the status on line 3 and an empty line 4, as the runs expect.
    RichEditInstall1.Append("\r\n\r\n\r\n");
    RichEditInstall1.Append(kStatusIndent + text("uninstalling.deleting") + kLineBreak);
}

void TFormInstall::ShowReadySummary() {
    RichEditReady.Clear();
    const Texts text = Text();
    std::string summary = ReadySummary(State, EditFolder.Text(), Arguments.scope, text);
    if (earlier_)
        summary += "\r\n\r\n" + EarlierInstallationLine(runKind_, earlier_, State.Version, text);
    if (besides_) summary += "\r\n" + SideBySideLine(*besides_, text);
    RichEditReady.Append(summary + PrerequisiteLines());
}

void TFormInstall::UseDestination(const std::string& proposed) {
    std::vector<std::string> shared = SystemProgramFolders();
    if (Arguments.Scope() == InstallScope::CurrentUser) shared.push_back(UserProgramsFolder());
    // Compared as the system resolves it: "C:\PROGRA~1" and "C:\Program Files." are the
    // system's folder for programs too. The product's own folder goes inside that spelling.
    const std::string resolved = LongPathOf(proposed);
    const std::string folder = InstallFolderFor(
        IsSharedFolder(resolved, shared) ? resolved : proposed, State.Product, shared);
    const bool onDrive = folder.size() >= 2 && folder[1] == ':';
    State.DriveRoot = onDrive ? folder.substr(0, 3) : std::string();
    State.DestFolder = onDrive ? folder.substr(std::min<size_t>(3, folder.size())) : folder;
    EditFolder.SetText(State.DriveRoot + State.DestFolder);
    ShowReadySummary();
}

}  // namespace kolvane
