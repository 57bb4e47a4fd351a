// Compiling: the project's script is written into the builder's folder, and the setup is
// written through the shared setup writer: the program's own image, marked as a setup and
// given the project's icon, with the package behind it (the sections the pickers and the
// last load appended, each project file, the script's name and the script). The setup
// replaces an earlier one only once it is complete.
#include <windows.h>

#include <memory>

#include "builder/Create.h"
#include "builder/FormatSize_win.h"
#include "builder/SetupFiles_win.h"
#include "compiler/BundledPrerequisite.h"
#include "compiler/CompileScript.h"
#include "compiler/ReplacingFile.h"
#include "compiler/SetupWriter.h"
#include "package/ExeMod.h"
#include "package/Role.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "script/PackageLayout.h"
#include "script/PathParts.h"
#include "script/ProjectRules.h"
#include "ui/MessageBox_win.h"
#include "ui/Shell_win.h"

namespace kolvane {

namespace {

namespace sections = package_sections;

constexpr char kRefusal[] =
    "Wrong file format not can be recorded.\r\n"
    "The format must have the initials '*.name_format' or, if there, must be blank.\r\n"
    "Application not compiled.";
constexpr char kAnyFormat[] = "*.*";

// Every file slot held in the image, from slot 0 up to the first slot with neither of
// its sections: left over from a start-up load, a slot would reach the next setup, and
// its first section would win over the current file's.
void RemoveFileSlots() {
    for (int slot = 0;; ++slot) {
        const bool name = RemoveSections(sections::SlotSection(sections::kFileName, slot), SelfImage);
        const bool file = RemoveSections(sections::SlotSection(sections::kFile, slot), SelfImage);
        if (!name && !file) return;
    }
}

// Every project file, open for reading until the setup is written: one that cannot be
// read stops the compile before anything is written.
std::vector<std::unique_ptr<Win32PayloadSource>> OpenProjectFiles(
    const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<Win32PayloadSource>> files;
    for (const std::string& path : paths)
        files.push_back(std::make_unique<Win32PayloadSource>(path));
    return files;
}

// Why compiling cannot go on when a listed file is one that it writes, naming the file as
// the list does; empty when none is. Such a file is open for reading while the setup is
// written, so writing it would fail with a sharing error that tells the author nothing.
std::string ListedFileWritten(const std::vector<std::unique_ptr<Win32PayloadSource>>& files,
                              const std::string& scriptPath, const std::string& setupPath) {
    const std::pair<const std::string*, const char*> written[] = {
        {&scriptPath, "the project's script, which compiling writes.\r\nRemove it from the list."},
        {&setupPath,
         "the setup that compiling writes.\r\nRemove it from the list, or change the product "
         "name or the project folder."},
    };
    for (const auto& file : files) {
        for (const auto& [path, what] : written) {
            // The system is asked only about a file of the same name: asking costs a while,
            // which thousands of files add up.
            const std::string name(FileNamePart(file->Path()));
            if (!EqualIgnoringCase(name, FileNamePart(*path))) continue;
            const std::optional<FileIdentity> identity = file->Identity();
            if (identity && identity == IdentityOf(*path))
                return "The file \"" + file->Path() +
                       "\" is in the project's file list, but it is " + what;
        }
    }
    return {};
}

// The setup file; true when it got the project's icon.
bool WriteSetup(const std::string& setupPath, const std::string& iconPath,
                const std::string& projectName,
                const std::vector<std::unique_ptr<Win32PayloadSource>>& files,
                std::vector<BundledPrerequisite> prerequisites, const std::string& scriptText) {
    // The builder's image stays marked as a setup after a compile.
    SelfImage.SetByte(kRoleMarkerOffset, kInstallerMarker);
    // The program holds no upper-case marker, so the first one starts the package.
    const uint64_t imageEnd = SelfImage.FindFirst(MarkerKind::Start, "").value_or(SelfImage.Size());
    SetupContents contents;
    contents.program = SelfImage.Substr(0, imageEnd);
    contents.iconFile = iconPath;
    contents.leadingSections = [imageEnd](const ChunkSink& sink) {
        SelfImage.ForEachChunk(sink, imageEnd);
    };
    for (const auto& file : files) contents.files.push_back({file->Path(), file.get()});
    contents.prerequisites = std::move(prerequisites);
    contents.projectName = projectName;
    contents.scriptText = scriptText;
    // The script was just written, so a relative setup path lands in the builder's folder.
    ReplacingFile target(setupPath);
    Win32SetupFile setup(target.Path());
    const bool iconChanged = kolvane::WriteSetup(setup, std::move(contents));
    target.Commit();
    return iconChanged;
}

}  // namespace

ProjectScript TFormCreating::ScriptOfFields() const {
    ProjectScript script;
    script.project = EditProject.Text();
    script.folder = EditFolder.Text();
    script.product = EditProduct.Text();
    script.version = EditVersion.Text();
    script.manuf = EditManuf.Text();
    script.files = ProjectFiles();
    script.shortCut = EditShortCut.Text();
    script.startMenu = CheckStart.Checked();
    script.desktop = CheckDesktop.Checked();
    script.startup = CheckQuick.Checked();
    script.icon = EditIcon.Text();
    script.imageSetup = EditImage.Text();
    script.imageSmall = EditSmall.Text();
    script.license = EditLicense.Text();
    script.destination = EditDestination.Text();
    script.size = FormatSize(TotalSize());
    script.guid = EditGUID.Text();
    script.format = EditFormat.Text();
    script.namedLines = namedLines_;
    return script;
}

void TFormCreating::ButCompileClick() {
    const std::string scriptPath = ScriptPath(EditProject.Text());
    if (!FileExists(scriptPath) || EditFormat.Text() == kAnyFormat) {
        ShowMessageBox(kRefusal, MessageKind::Error);
        EditFormat.SetFocus();
        return;
    }
    // A setup without a GUID could not be found again in the list of installed programs:
    // the project takes one now and keeps it.
    if (EditGUID.Text().empty()) EditGUID.SetText(NewGuidString());
    const ProjectScript script = ScriptOfFields();
    // A project that would make its setups harm the machine, in the words kolvane-compile
    // refuses it with.
    if (const std::optional<std::string> refusal = ProjectRefusal(script)) {
        ShowMessageBox("The project is not compiled: " + *refusal + ".", MessageKind::Error);
        return;
    }
    std::vector<BundledPrerequisite> prerequisites;
    try {
        for (const DeclaredPrerequisite& declared : DeclaredPrerequisites(script.namedLines))
            prerequisites.push_back(BundlePrerequisite(declared, LoadFileToString));
    } catch (const CompileRefusal& refusal) {
        ShowMessageBox("The project is not compiled: " + std::string(refusal.what()) + ".",
                       MessageKind::Error);
        return;
    }
    RemoveFileSlots();
    RemoveSections(sections::kScriptFileName, SelfImage);
    RemoveSections(sections::kScriptFile, SelfImage);
    const std::string scriptText = WriteProjectScript(script);
    const auto files = OpenProjectFiles(ProjectFiles());
    const std::string setupPath = EditFolder.Text() + "\\" + EditProduct.Text() + ".exe";
    // A relative setup path is taken from the builder's folder, where writing the script
    // leaves the current folder; the check below must find the same file.
    ChangeCurrentFolder(builderFolder_);
    if (const std::string clash = ListedFileWritten(files, scriptPath, setupPath); !clash.empty()) {
        ShowMessageBox(clash, MessageKind::Error);
        return;
    }
    WriteStringToFile(scriptText, scriptPath);

    try {
        if (WriteSetup(setupPath, EditIcon.Text(), EditProject.Text(), files,
                       std::move(prerequisites), scriptText))
            ShowMessageBox("Software compiled successful!", MessageKind::Information);
        else
            ShowMessageBox("Error creating icon.", MessageKind::Warning);
    } catch (const std::exception&) {
        ShowMessageBox("Error creating exe file.", MessageKind::Warning);
    }
}

}  // namespace kolvane
