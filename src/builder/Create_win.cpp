/*
 * Builds the builder window: two group boxes of captioned fields laid out from the constants
 * below, each control given its BuilderId and each button wired to its handler, while a setup or
 * uninstaller gets only the hidden file list. FormCreate then points the folder fields at the
 * executable's folder and loads the startup script. The project's files are kept twice at the same
 * indexes, full paths in the hidden ListBox1 and bare names in ListView1. total_ holds their
 * summed size, which insert and delete measure again and LabTamanho shows.
 */
#include <windows.h>

#include <memory>
#include <set>

#include "builder/Create.h"
#include "builder/CreateIds.h"
#include "builder/FormatSize_win.h"
#include "compiler/Version.h"
#include "package/ExeMod.h"
#include "package/PlatformError_win.h"
#include "package/Role.h"
#include "package/WideFiles_win.h"
#include "script/PathParts.h"
#include "ui/Shell_win.h"

namespace kolvane {

TFormCreating* FormCreating = nullptr;

namespace {

// Both the first text of EditProject and, in FormCreate, previousProject_, so that renaming the
// project moves the script saved under this name.
constexpr char kInitialProject[] = "My Project";

// Positions inside either group box: a column of captioned fields, "Browser" buttons
// on the right of the field they fill.
constexpr int kMargin = 8;
constexpr int kFullWidth = 297;
constexpr int kFieldWidth = 216;
constexpr int kButtonLeft = 230;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kEditHeight = 21;
constexpr int kCaptionHeight = 14;
constexpr int kCaptionToField = 15;  // from a caption's top to its field's top
constexpr int kRow = 46;             // from one caption to the next

// A field sits below its caption; a caption at top 22 gives the field {8, 37, 216, 21}.
constexpr Bounds FieldAt(int top, int width = kFieldWidth) {
    return {kMargin, top + kCaptionToField, width, kEditHeight};
}
// One pixel higher and two taller than the field, so both share a middle: at top 22 the field
// spans 37 to 58 and the button 36 to 59.
constexpr Bounds ButtonBeside(int top) {
    return {kButtonLeft, top + kCaptionToField - 1, kButtonWidth, kButtonHeight};
}

}  // namespace

void TFormCreating::Create() {
    Form::Create({L"TFormCreating", std::string("Kolvane Installer version ") + kVersion, 649, 622});
}

// Full paths in list order, read from the hidden ListBox1 because ListView1 holds bare names only.
std::vector<std::string> TFormCreating::ProjectFiles() const {
    std::vector<std::string> files;
    for (int i = 0; i < ListBox1.Count(); ++i) files.push_back(ListBox1.Item(i));
    return files;
}

// Hands out the next label of captions_ in creation order, with ids counting up from
// FieldCaptions: the first caption gets 200, the second 201. The width shrinks as left grows, so
// every caption ends at 305, the right edge of a full-width field; a caption at 110 is 195 wide.
// at() throws once captions_ runs out.
Label& TFormCreating::NextCaption(HWND parent, int left, int top, const char* text) {
    Label& caption = captions_.at(captionCount_);
    caption.Create(parent, static_cast<int>(BuilderId::FieldCaptions) + static_cast<int>(captionCount_),
                   {left, top, kFullWidth - (left - kMargin), kCaptionHeight}, text);
    ++captionCount_;
    return caption;
}

void TFormCreating::CreateControls() {
    HWND form = Handle();
    if (RoleOf(SelfImage) != Role::Builder) {
        // A setup or an uninstaller never shows this window, and of its controls it uses only
        // the file list (an uninstaller's installed files): making the other fifty took a
        // tenth of a second of every start under Wine.
        ListBox1.Create(form, BuilderId::ListBox1, {}, true);
        ListBox1.SetVisible(false);
        return;
    }
    GroupApplication.Create(form, BuilderId::GroupApplication, {8, 8, 313, 566}, "Setup Configuration");
    GroupBox1.Create(form, BuilderId::GroupBox1, {328, 8, 313, 566}, "Design Form");
    // The order matters: both groups draw captions from the one counter, so the configuration
    // captions take ids 200 to 207 and the design captions 208 to 213, and captions_ must hold all
    // fourteen.
    CreateConfigurationGroup();
    CreateDesignGroup();

    Label5.Create(form, BuilderId::Label5, {12, 592, 200, 16}, kWebAddress);
    Label5.OnClick = [this] { Label5Click(); };
    ButCompile.Create(form, BuilderId::ButCompile, {472, 588, 81, 25}, "Compile");
    ButCompile.OnClick = [this] { ButCompileClick(); };
    ButClose.Create(form, BuilderId::ButClose, {560, 588, 81, 25}, "Close");
    ButClose.OnClick = [this] { ButCloseClick(); };
}

void TFormCreating::CreateConfigurationGroup() {
    HWND group = GroupApplication.Handle();
    int top = 22;
    NextCaption(group, kMargin, top, "Project Name:");
    EditProject.Create(group, BuilderId::EditProject, FieldAt(top), kInitialProject);
    EditProject.OnChange = [this] { EditProjectChange(); };
    ButProject.Create(group, BuilderId::ButProject, ButtonBeside(top), "Browser");
    ButProject.OnClick = [this] { ButProjectClick(); };

    top += kRow;
    NextCaption(group, kMargin, top, "Project Folder:");
    EditFolder.Create(group, BuilderId::EditFolder, FieldAt(top), "");
    ButFolder.Create(group, BuilderId::ButFolder, ButtonBeside(top), "Browser");
    ButFolder.OnClick = [this] { ButFolderClick(); };

    top += kRow;
    NextCaption(group, kMargin, top, "Product Name:");
    EditProduct.Create(group, BuilderId::EditProduct, FieldAt(top, kFullWidth), "My Product");
    top += kRow;
    NextCaption(group, kMargin, top, "Product Version:");
    EditVersion.Create(group, BuilderId::EditVersion, FieldAt(top, kFullWidth), "1.05");
    top += kRow;
    NextCaption(group, kMargin, top, "Manufacturing Organization::");
    EditManuf.Create(group, BuilderId::EditManuf, FieldAt(top, kFullWidth), "My Company");

    top += kRow;
    NextCaption(group, kMargin, top, "Files Project:");
    const int listTop = top + kCaptionToField;
    constexpr int kListHeight = 150;
    ListView1.Create(group, BuilderId::ListView1, {kMargin, listTop, kFieldWidth, kListHeight});
    // Row icons are looked up by index in ListBox1, which holds only while both lists keep the
    // same order and length.
    ListView1.ImageOf = [this](int index) { return SmallIconIndex(ListBox1.Item(index)); };
    // Hidden at the list view's own place; it holds the full paths that the total, the icons and
    // ProjectFiles read.
    ListBox1.Create(group, BuilderId::ListBox1, {kMargin, listTop, kFieldWidth, kListHeight}, true);
    ListBox1.SetVisible(false);
    ButInsert.Create(group, BuilderId::ButInsert, {kButtonLeft, listTop, kButtonWidth, kButtonHeight},
                     "Insert");
    ButInsert.OnClick = [this] { ButInsertClick(); };
    ButDelete.Create(group, BuilderId::ButDelete,
                     {kButtonLeft, listTop + kButtonHeight + 6, kButtonWidth, kButtonHeight},
                     "Delete");
    ButDelete.OnClick = [this] { ButDeleteClick(); };
    // The size label goes 5 pixels under the list, and the next caption 24 below the label.
    top = listTop + kListHeight + 5;
    LabTamanho.Create(group, BuilderId::LabTamanho, {kMargin, top, kFullWidth, kCaptionHeight}, "");

    top += 24;
    NextCaption(group, kMargin, top, "Application ShortCuts:");
    EditShortCut.Create(group, BuilderId::EditShortCut, FieldAt(top), "");
    ButShortCut.Create(group, BuilderId::ButShortCut, ButtonBeside(top), "Browser");
    ButShortCut.OnClick = [this] { ButShortCutClick(); };

    top += kRow - 4;
    CheckStart.Create(group, BuilderId::CheckStart, {kMargin, top, 84, 20}, "Start Menu", true);
    CheckDesktop.Create(group, BuilderId::CheckDesktop, {kMargin + 90, top, 70, 20}, "Desktop", true);
    CheckQuick.Create(group, BuilderId::CheckQuick, {kMargin + 166, top, 131, 20}, "Quick Launch Bar",
                      false);

    top += 28;
    NextCaption(group, kMargin, top, "Formato de Arquivos:");
    EditFormat.Create(group, BuilderId::EditFormat, FieldAt(top, kFullWidth), "*.*");
}

void TFormCreating::CreateDesignGroup() {
    HWND group = GroupBox1.Handle();
    int top = 22;
    NextCaption(group, kMargin, top, "Big Image:");
    EditImage.Create(group, BuilderId::EditImage, FieldAt(top), "");
    ButImageBig.Create(group, BuilderId::ButImageBig, ButtonBeside(top), "Browser");
    ButImageBig.OnClick = [this] { ButImageBigClick(); };
    const int previewTop = top + kRow;
    ImageSetup.Create(group, BuilderId::ImageSetup, {kMargin, previewTop, 87, 175});
    ImageSetup.Assign(ResourceBytes("PREVIEW_BIG"));

    // The small image and the icon stand in a column beside the big preview.
    constexpr int kColumn = 110;
    constexpr int kColumnWidth = kFullWidth - (kColumn - kMargin);
    top = previewTop;
    NextCaption(group, kColumn, top, "Small Image:");
    EditSmall.Create(group, BuilderId::EditSmall,
                     {kColumn, top + kCaptionToField, kColumnWidth, kEditHeight}, "");
    ButImageSmall.Create(group, BuilderId::ButImageSmall,
                         {kColumn, top + 42, kButtonWidth, kButtonHeight}, "Browser");
    ButImageSmall.OnClick = [this] { ButImageSmallClick(); };
    ImageSmall.Create(group, BuilderId::ImageSmall, {kMargin + kFullWidth - 62, top + 42, 62, 61});
    ImageSmall.Assign(ResourceBytes("PREVIEW_SMALL"));

    top += 114;
    NextCaption(group, kColumn, top, "Icon Setup:");
    EditIcon.Create(group, BuilderId::EditIcon,
                    {kColumn, top + kCaptionToField, kColumnWidth, kEditHeight}, "My Icon");
    ButIcon.Create(group, BuilderId::ButIcon, {kColumn, top + 42, kButtonWidth, kButtonHeight},
                   "Browser");
    ButIcon.OnClick = [this] { ButIconClick(); };
    ImageIcon.Create(group, BuilderId::ImageIcon, {kMargin + kFullWidth - 41, top + 42, 41, 41});
    ImageIcon.Assign(ResourceBytes("PREVIEW_ICON"));

    // Back in the left column, 14 pixels under the 175-pixel-high big preview.
    top = previewTop + 175 + 14;
    NextCaption(group, kMargin, top, "License File:");
    EditLicense.Create(group, BuilderId::EditLicense, FieldAt(top), "");
    Button3.Create(group, BuilderId::Button3, ButtonBeside(top), "Browser");
    Button3.OnClick = [this] { Button3Click(); };
    top += kRow;
    NextCaption(group, kMargin, top, "Destination Installation:");
    EditDestination.Create(group, BuilderId::EditDestination, FieldAt(top, kFullWidth),
                           "C:\\Program Files\\");
    top += kRow;
    NextCaption(group, kMargin, top, "Globally Unique Identifiers (GUID)");
    EditGUID.Create(group, BuilderId::EditGUID, FieldAt(top), "");
    Button4.Create(group, BuilderId::Button4, ButtonBeside(top), "Generate");
    Button4.OnClick = [this] { Button4Click(); };
}

void TFormCreating::FormCreate() {
    // Matches CreateControls: without the builder role these fields were never made.
    if (RoleOf(SelfImage) != Role::Builder) return;
    previousProject_ = kInitialProject;
    // Must come before StartupLoad, whose script path is this folder followed by the project name
    // and ".txt", here "My Project.txt".
    builderFolder_ = ExecutableFolder();
    EditFolder.SetText(builderFolder_);
    // A loaded script overwrites these once it gets as far as the picture lines.
    EditImage.SetText(builderFolder_);
    EditSmall.SetText(builderFolder_);
    StartupLoad();
}

void TFormCreating::ButInsertClick() {
    if (OpenDialogInsert.Execute(Handle())) {
        // A package holds each file under its bare name, so names must differ, byte for byte.
        std::set<std::string, std::less<>> listed;
        // Seeded with the bare names already listed, so a new file clashes with those and with an
        // earlier one of the same selection: with a.txt listed, picking D:\x\a.txt and D:\y\b.txt
        // adds only b.txt.
        for (int i = 0; i < ListBox1.Count(); ++i) listed.emplace(FileNamePart(ListBox1.Item(i)));
        const ListView::Batch batch(ListView1);
        for (const std::string& file : OpenDialogInsert.Files())
            if (listed.emplace(FileNamePart(file)).second) AddFileEntry(file);
        ListView1.SetSmallImages(SystemSmallImages());
    }
    // Runs even when the dialog is cancelled, measuring every listed file again; a file that
    // cannot be opened throws from here.
    RecomputeTotal();
}

void TFormCreating::ButDeleteClick() {
    if (ListView1.Count() == 0) return;
    // Walks from the end so a deletion never shifts a row still to visit: with rows 1 and 3 of 5
    // selected, 3 goes first and row 1 is still 1.
    for (int i = ListView1.Count() - 1; i >= 0; --i) {
        if (!ListView1.Selected(i)) continue;
        // The same index leaves both lists, keeping them parallel.
        ListBox1.Delete(i);
        ListView1.Delete(i);
    }
    RecomputeTotal();
}

void TFormCreating::AddFileEntry(const std::string& path) {
    // Appends to both lists at once, so that row i of ListView1 shows the name of ListBox1's path
    // i.
    ListView1.Add(FileNamePart(path));
    ListBox1.Add(path);
}

void TFormCreating::CountFile(const std::string& path) {
    // Nobody may write the file while it is measured; readers are welcome.
    HANDLE file = OpenPath(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) ThrowFileError("Cannot open file", path);
    // Closes the handle on every way out, including the throw when the size cannot be read.
    const std::unique_ptr<void, decltype(&CloseHandle)> closer(file, &CloseHandle);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) ThrowFileError("Cannot read file", path);
    // Adds to total_ rather than setting it; callers reset it first when they need a fresh sum.
    total_ += size.QuadPart;
}

void TFormCreating::RecomputeTotal() {
    // A file that fails stops here: the label keeps its text, the total the sum so far.
    total_ = 0;
    for (int i = 0; i < ListBox1.Count(); ++i) CountFile(ListBox1.Item(i));
    ShowTotal();
}

void TFormCreating::ShowTotal() {
    // FormatSize uses the user's decimal separator; 1536 bytes, for instance, shows as "Total: 1.5
    // KB" where that separator is a point.
    LabTamanho.SetText("Total: " + FormatSize(total_));
}

}  // namespace kolvane
