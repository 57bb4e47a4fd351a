// The builder window: its fields, the project file list, the pickers, and how projects
// are named, opened and loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "BuilderSession.h"
#include "Driver.h"
#include "builder/CreateIds.h"

namespace kolvane::e2e {
namespace {

// With a fresh folder and no script beside the program, every field shows the builder's own start
// values. The folder and both picture fields show the folder exactly as FreshFolder returned it,
// trailing separator included, since the test appends file names to it directly.
TEST(Builder, StartsWithTheInitialFieldsAndAnEmptyScript) {
    const std::string folder = FreshFolder("builder-initial");
    Builder builder(folder);
    EXPECT_EQ(Text(builder.window), kBuilderCaption);
    builder.ExpectFields({
        {BuilderId::EditProject, "My Project"},
        {BuilderId::EditFolder, folder},
        {BuilderId::EditProduct, "My Product"},
        {BuilderId::EditVersion, "1.05"},
        {BuilderId::EditManuf, "My Company"},
        {BuilderId::LabTamanho, ""},
        {BuilderId::EditShortCut, ""},
        {BuilderId::EditFormat, "*.*"},
        {BuilderId::EditImage, folder},
        {BuilderId::EditSmall, folder},
        {BuilderId::EditLicense, ""},
        {BuilderId::EditDestination, "C:\\Program Files\\"},
        {BuilderId::EditGUID, ""},
        {BuilderId::EditIcon, "My Icon"},
    });
    EXPECT_TRUE(IsChecked(builder[BuilderId::CheckStart]));
    EXPECT_TRUE(IsChecked(builder[BuilderId::CheckDesktop]));
    EXPECT_FALSE(IsChecked(builder[BuilderId::CheckQuick]));
    // ListBox1 holds the full path behind each ListView row and is not shown. Both start empty.
    EXPECT_TRUE(ListViewCaptions(builder[BuilderId::ListView1]).empty());
    EXPECT_FALSE(IsVisible(builder[BuilderId::ListBox1]));
    // The script named after the initial project name is expected to hold nothing at start.
    EXPECT_EQ(ReadFileBytes(folder + "My Project.txt"), "");
    Screenshot(builder.window, "builder-initial");
}

TEST(Builder, FileListAddsThroughTheDialogSkipsSameNamesDeletesAndTotals) {
    const std::string folder = FreshFolder("builder-files");
    const std::string first = FreshFolder("builder-files-first");
    const std::string second = FreshFolder("builder-files-second");
    // The first three files total 1 + 1,048,574 + 1 = 1,048,576 bytes, exactly 1024 × 1024, so the
    // label's unit can be checked on either side of the megabyte boundary.
    WriteSizedFile(first + "a.bin", 1);
    WriteSizedFile(first + "b.bin", 1'048'574);
    WriteSizedFile(first + "c.bin", 1);
    WriteSizedFile(second + "b.bin", 7);  // same name as a listed file: skipped
    WriteSizedFile(second + "C.bin", 1);  // differs from "c.bin" in case only: kept
    Builder builder(folder);
    auto captions = [&] { return ListViewCaptions(builder[BuilderId::ListView1]); };
    auto paths = [&] { return ListBoxItems(builder[BuilderId::ListBox1]); };
    auto total = [&] { return builder.Field(BuilderId::LabTamanho); };

    // Cancelling the dialog with an empty list still refreshes the label, which then has no number
    // between "Total:" and "bytes".
    builder.Open(BuilderId::ButInsert);
    CancelOpenDialog(builder.process);
    EXPECT_EQ(total(), "Total:  bytes");

    builder.Open(BuilderId::ButInsert);
    ChooseFiles(builder.process, first, "\"a.bin\" \"b.bin\" \"c.bin\"");
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
    // The path list follows the captions row for row, so both are checked together after each
    // change.
    EXPECT_EQ(paths(),
              (std::vector<std::string>{first + "a.bin", first + "b.bin", first + "c.bin"}));
    EXPECT_EQ(total(), "Total: 1024 KB");  // exactly 1,048,576 bytes

    builder.Open(BuilderId::ButInsert);
    ChooseFiles(builder.process, second, "\"b.bin\" \"C.bin\"");
    // The second "b.bin" is skipped because its name matches a listed caption, though its folder
    // and size differ. "C.bin" is kept beside "c.bin" because the comparison heeds case.
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.bin", "b.bin", "c.bin", "C.bin"}));
    EXPECT_EQ(paths().back(), second + "C.bin");
    // 1,048,576 + 1 = 1,048,577 bytes: one byte past 1024 KB the label moves to megabytes and
    // shows a whole "1 MB".
    EXPECT_EQ(total(), "Total: 1 MB");  // one byte more

    // Rows 0 and 2 are "a.bin" and "c.bin", and deleting a selection removes the same rows from
    // the path list.
    SelectListViewItems(builder[BuilderId::ListView1], {0, 2});
    builder.Press(BuilderId::ButDelete);
    EXPECT_EQ(captions(), (std::vector<std::string>{"b.bin", "C.bin"}));
    EXPECT_EQ(paths(), (std::vector<std::string>{first + "b.bin", second + "C.bin"}));
    // What remains is 1,048,574 + 1 = 1,048,575 bytes, about 1023.999 KB, which the label shows
    // rounded as "1024 KB".
    EXPECT_EQ(total(), "Total: 1024 KB");

    SelectListViewItems(builder[BuilderId::ListView1], {0, 1});
    builder.Press(BuilderId::ButDelete);
    EXPECT_TRUE(captions().empty());
    EXPECT_TRUE(paths().empty());
    EXPECT_EQ(total(), "Total:  bytes");

    // A listed file that has gone stops the count with the file's error; the label keeps
    // its last total.
    WriteSizedFile(first + "gone.bin", 5);
    builder.Open(BuilderId::ButInsert);
    ChooseFiles(builder.process, first, "gone.bin");
    EXPECT_EQ(total(), "Total: 5 bytes");
    // The file leaves the disk while it is still listed, so the next recount cannot size it.
    DeleteFileA((first + "gone.bin").c_str());
    builder.Open(BuilderId::ButInsert);
    // Cancelling the dialog is enough to start a recount, and that recount raises the error box
    // for the missing file.
    CancelOpenDialog(builder.process);
    MessageBoxSeen error = WaitForMessageBox(builder.process);
    EXPECT_NE(error.text.find(first + "gone.bin"), std::string::npos) << error.text;
    Press(error);
    // The label is read only after the box is answered, and it still shows the total from before
    // the file went.
    EXPECT_EQ(total(), "Total: 5 bytes");
}

TEST(Builder, AChoiceLargerThanTheDialogsFirstBufferAddsEveryFile) {
    const std::string folder = FreshFolder("builder-many");
    const std::string many = FreshFolder("builder-many\\files");
    // 500 names of 150 characters: about 76 KB of names, more than the 64 KiB the dialog
    // starts with.
    std::vector<std::string> names;
    std::string quoted;
    // Each name is padded with 'n' to 146 characters before ".txt": i = 7 gives 145 'n', "7" and
    // ".txt", 150 characters in all. Quoted and followed by a space, each takes 153, so 500 of
    // them make 76,500 characters.
    for (int i = 0; i < 500; ++i) {
        std::string name = std::to_string(i);
        name = std::string(146 - name.size(), 'n') + name + ".txt";
        // Every file holds one byte, giving the "500 bytes" total checked at the end.
        WriteFileBytes(many + name, "x");
        quoted += "\"" + name + "\" ";
        names.push_back(name);
    }
    Builder builder(folder);
    builder.Open(BuilderId::ButInsert);
    ChooseFiles(builder.process, many, quoted);
    std::vector<std::string> listed = ListViewCaptions(builder[BuilderId::ListView1]);
    // Both lists are sorted before comparing, so the check is that each name arrives exactly once,
    // whatever order the builder lists them in.
    std::sort(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listed, names);
    EXPECT_EQ(builder.Field(BuilderId::LabTamanho), "Total: 500 bytes");
}

TEST(Builder, TheScriptFollowsTheProjectNameWhileItIsAFileName) {
    const std::string folder = FreshFolder("builder-naming");
    Builder builder(folder);
    HWND project = builder[BuilderId::EditProject];
    // Each SetText stands for one more typed character, and after each one the script is renamed
    // to follow the field. Only the last name's file remains; the earlier names, the initial one
    // included, leave no file.
    for (const char* typed : {"N", "Ne", "New"}) SetText(project, typed);
    EXPECT_TRUE(FileExists(folder + "New.txt"));
    for (const char* gone : {"My Project.txt", "N.txt", "Ne.txt"})
        EXPECT_FALSE(FileExists(folder + gone)) << gone;

    // Names that are no file name in the builder's folder leave the script where it is.
    for (const std::string invalid : {"New?", "New*", "..\\Escaped", "sub\\New", "D:New"}) {
        SCOPED_TRACE(invalid);
        // These names hold characters a file name cannot have, climb out of the folder, go into a
        // subfolder or name a drive. None of them is a plain file name in the builder's folder.
        SetText(project, invalid);
        EXPECT_TRUE(FileExists(folder + "New.txt"));
        // Setting "New" again after each case gives every invalid name the same valid starting
        // point.
        SetText(project, "New");
    }
    EXPECT_FALSE(FileExists(folder + "..\\Escaped.txt"));
}

// One start-up load scenario: the Destination and GUID lines written into the script, and what the
// window should show for them.
struct LoadCase {
    const char* name;
    std::string destinationLine;
    std::string guidLine;
    std::string expectedDestination;  // empty: the drive root of the builder's folder
    std::string expectedGuid;         // empty: a fresh GUID
};

TEST(Builder, StartupLoadFillsEveryFieldFromTheScriptBesideTheProgram) {
    // The kept case gives a destination without a trailing backslash, which the load completes to
    // "C:\Apps\". The empty case leaves both values to the fallbacks noted on LoadCase.
    const LoadCase cases[] = {
        {"load-kept", "Destination=C:\\Apps", "GUID={01234567-89AB-CDEF-0123-456789ABCDEF}",
         "C:\\Apps\\", "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
        {"load-empty", "Destination=", "GUID=", "", ""},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshFolder(std::string("builder-") + c.name);
        // The two listed files total 1000 + 24 = 1024 bytes. The label is recounted from them and
        // shows "Total: 1024 bytes", ignoring the script's "Size=9 MB" and staying in bytes at
        // 1024.
        WriteSizedFile(folder + "one.txt", 1000);
        WriteSizedFile(folder + "two.dat", 24);
        WriteFileBytes(folder + "big.bmp", Fixture("pictures/big.bmp"));
        WriteFileBytes(folder + "small.jpg", Fixture("pictures/small.jpg"));
        WriteFileBytes(folder + "setup.ico", Fixture("pictures/setup.ico"));
        WriteFileBytes(folder + "license.txt", "Use it well.");
        // Each key line is split at its first '=', so "Manuf=Acme=Works" gives the field
        // "Acme=Works". "CountFiles=2" makes the next two lines file paths rather than keys.
        WriteFileBytes(folder + "My Project.txt", Lines({"Project=Loaded",
                                                         "Folder=C:\\Out",
                                                         "Product=Widget",
                                                         "Version=2.5",
                                                         "Manuf=Acme=Works",
                                                         "CountFiles=2",
                                                         folder + "one.txt",
                                                         folder + "two.dat",
                                                         "ShortCut=C:\\Apps\\widget.exe",
                                                         "start=0",
                                                         "desktop=1",
                                                         "startup=1",
                                                         "Icon=" + folder + "setup.ico",
                                                         "ImageSetup=" + folder + "big.bmp",
                                                         "ImageSmall=" + folder + "small.jpg",
                                                         "License=" + folder + "license.txt",
                                                         c.destinationLine,
                                                         "Size=9 MB",
                                                         c.guidLine,
                                                         "Format=*.wid"}));
        // The builder is started only after every file is in place, because the load under test
        // happens at start-up.
        Builder builder(folder);
        // An empty expected destination stands for the first three characters of the folder, its
        // drive root, e.g. "C:\" for a folder on drive C.
        builder.ExpectFields({
            {BuilderId::EditProject, "Loaded"},
            {BuilderId::EditFolder, "C:\\Out"},
            {BuilderId::EditProduct, "Widget"},
            {BuilderId::EditVersion, "2.5"},
            {BuilderId::EditManuf, "Acme=Works"},
            {BuilderId::LabTamanho, "Total: 1024 bytes"},
            {BuilderId::EditShortCut, "C:\\Apps\\widget.exe"},
            {BuilderId::EditIcon, folder + "setup.ico"},
            {BuilderId::EditImage, folder + "big.bmp"},
            {BuilderId::EditSmall, folder + "small.jpg"},
            {BuilderId::EditLicense, folder + "license.txt"},
            {BuilderId::EditDestination,
             c.expectedDestination.empty() ? folder.substr(0, 3) : c.expectedDestination},
            {BuilderId::EditFormat, "*.wid"},
        });
        EXPECT_EQ(ListViewCaptions(builder[BuilderId::ListView1]),
                  (std::vector<std::string>{"one.txt", "two.dat"}));
        EXPECT_EQ(ListBoxItems(builder[BuilderId::ListBox1]),
                  (std::vector<std::string>{folder + "one.txt", folder + "two.dat"}));
        // "start=0" never clears a box; the others tick theirs.
        EXPECT_TRUE(IsChecked(builder[BuilderId::CheckStart]));
        EXPECT_TRUE(IsChecked(builder[BuilderId::CheckDesktop]));
        EXPECT_TRUE(IsChecked(builder[BuilderId::CheckQuick]));
        // An empty GUID line is replaced by a generated GUID in the braced upper-case form
        // kGuidPattern matches. A given GUID is kept as written.
        const std::string guid = builder.Field(BuilderId::EditGUID);
        if (c.expectedGuid.empty()) {
            EXPECT_TRUE(std::regex_match(guid, kGuidPattern)) << guid;
        } else {
            EXPECT_EQ(guid, c.expectedGuid);
        }
        // The load renamed the script after the project it names.
        EXPECT_TRUE(FileExists(folder + "Loaded.txt"));
        Screenshot(builder.window, std::string("builder-") + c.name);
    }
}

TEST(Builder, ADamagedFileCountStopsAtTheScriptsEndWithAnError) {
    const std::string folder = FreshFolder("builder-damaged-count");
    // The script claims 2,000,000,000 files but only one line follows. The reader therefore takes
    // the ShortCut line as a file path and then meets the script's end.
    WriteFileBytes(folder + "My Project.txt",
                   Lines({"Project=Damaged", "Folder=", "Product=P", "Version=1", "Manuf=M",
                          "CountFiles=2000000000", "ShortCut=C:\\missing\\app.exe"}));
    // The program is copied and started by hand rather than through Builder, whose constructor
    // waits for the window first, because here the error box must be answered before the window is
    // awaited.
    CopyProgram(folder);
    Process program(folder + "kolvane.exe");
    MessageBoxSeen error = WaitForMessageBox(program);
    EXPECT_NE(error.text.find("C:\\missing\\app.exe"), std::string::npos) << error.text;
    Press(error);
    HWND window = program.WaitForWindow("TFormCreating", kBuilderCaption);
    // Lines read before the damaged count keep their values.
    EXPECT_EQ(Text(Control(window, BuilderId::EditProduct)), "P");
    // The ShortCut line went into the file list, whose caption is the file name "app.exe".
    EXPECT_EQ(ListViewCaptions(Control(window, BuilderId::ListView1)),
              std::vector<std::string>{"app.exe"});
    // With no Builder destructor to do it, the window is closed here.
    PostMessageA(window, WM_CLOSE, 0, 0);
}

TEST(Builder, OpeningAScriptElsewhereRenamesAndLoadsTheCurrentScript) {
    const std::string folder = FreshFolder("builder-open");
    const std::string elsewhere = FreshFolder("builder-open-elsewhere");
    WriteSizedFile(folder + "one.txt", 3);
    WriteFileBytes(
        folder + "My Project.txt",
        Lines({"Project=Other", "Folder=C:\\Out", "Product=Alpha", "Version=1", "Manuf=M",
               "CountFiles=1", folder + "one.txt", "ShortCut=", "start=1", "desktop=1", "startup=0",
               "Icon=", "ImageSetup=", "ImageSmall=", "License=", "Destination=C:\\A\\",
               "Size=3 bytes", "GUID={01234567-89AB-CDEF-0123-456789ABCDEF}", "Format="}));
    // A second script in another folder carries the same project name but the product "Beta", so
    // the test can tell which file was read.
    WriteFileBytes(elsewhere + "Other.txt", Lines({"Project=Other", "Folder=", "Product=Beta"}));
    Builder builder(folder);
    ASSERT_EQ(builder.Field(BuilderId::EditProject), "Other");  // the start-up load renamed it already
    SetText(builder[BuilderId::EditProject], "Mine");
    SetText(builder[BuilderId::EditProduct], "Typed");
    ASSERT_TRUE(FileExists(folder + "Mine.txt"));

    builder.Open(BuilderId::ButProject);
    ChooseFiles(builder.process, elsewhere, "Other.txt");
    // The project field reads "Other" again, and the builder's script has been renamed from
    // "Mine.txt" to "Other.txt".
    EXPECT_EQ(builder.Field(BuilderId::EditProject), "Other");
    EXPECT_TRUE(FileExists(folder + "Other.txt"));
    EXPECT_FALSE(FileExists(folder + "Mine.txt"));
    // "Alpha" comes from the builder's own script. Neither the chosen script's "Beta" nor the
    // typed "Typed" appears, so typing had not changed the script's Product line.
    EXPECT_EQ(builder.Field(BuilderId::EditProduct),
              "Alpha");  // the builder's script, not the chosen one
    EXPECT_EQ(ListViewCaptions(builder[BuilderId::ListView1]), std::vector<std::string>{"one.txt"});
    EXPECT_EQ(builder.Field(BuilderId::LabTamanho), "Total: 3 bytes");
}

TEST(Builder, FolderBrowserStartsAtTheProjectFolderAndCancelKeepsIt) {
    const std::string folder = FreshFolder("builder-browse");
    Builder builder(folder);
    // After OK the folder field holds the path without its trailing backslash.
    const std::string shown = folder.substr(0, folder.size() - 1);  // no trailing backslash

    builder.Open(BuilderId::ButFolder);
    HWND browser = WaitForFolderBrowser(builder.process);
    // The browser opens with the project folder selected, shown by its last component.
    EXPECT_EQ(SelectedFolderName(browser), "builder-browse");
    // While the browser is up the builder window is disabled.
    EXPECT_FALSE(IsWindowEnabled(builder.window));
    Screenshot(browser, "builder-folder-browser");
    PressButton(browser, IDOK);
    WaitUntilGone(browser);
    Sync(builder.window);
    EXPECT_EQ(builder.Field(BuilderId::EditFolder), shown);
    EXPECT_TRUE(IsWindowEnabled(builder.window));

    builder.Open(BuilderId::ButFolder);
    browser = WaitForFolderBrowser(builder.process);
    EXPECT_EQ(SelectedFolderName(browser), "builder-browse");
    PressButton(browser, IDCANCEL);
    WaitUntilGone(browser);
    Sync(builder.window);
    EXPECT_EQ(builder.Field(BuilderId::EditFolder), shown);
}

TEST(Builder, PickersFillTheirFieldsAndPreviews) {
    const std::string folder = FreshFolder("builder-pickers");
    const std::string pictures = FreshFolder("builder-pickers\\pictures");
    // A folder whose name holds ".ico" gives a path containing ".ico" for a file that is a bitmap.
    const std::string dotted = FreshFolder("builder-pickers\\looks.ico.d");
    WriteFileBytes(pictures + "big.bmp", Fixture("pictures/big.bmp"));
    WriteFileBytes(pictures + "small.jpg", Fixture("pictures/small.jpg"));
    WriteFileBytes(pictures + "setup.ico", Fixture("pictures/setup.ico"));
    WriteFileBytes(pictures + "broken.jpg", "no picture at all");
    // Valid JPEG content under an upper-case extension, and BMP content under ".png", are both
    // refused by the picture fields.
    WriteFileBytes(pictures + "CAPS.JPG", Fixture("pictures/small.jpg"));
    WriteFileBytes(pictures + "drawing.png", Fixture("pictures/big.bmp"));
    WriteFileBytes(pictures + "terms.rtf", "{\\rtf1 terms}");
    WriteFileBytes(pictures + "app.exe", "MZ");
    WriteFileBytes(dotted + "plain.bmp", Fixture("pictures/big.bmp"));
    Builder builder(folder);

    struct Step {
        BuilderId button;
        BuilderId field;
        std::string chosen;    // folder and name
        std::string expected;  // the field afterwards
        bool error;
    };
    // The steps run in order on one builder, so a refused pick is checked against the value an
    // earlier step left. After "broken.jpg", the big image field still reads "big.bmp" from the
    // first step.
    const Step steps[] = {
        {BuilderId::ButImageBig, BuilderId::EditImage, pictures + "big.bmp", pictures + "big.bmp", false},
        {BuilderId::ButImageSmall, BuilderId::EditSmall, pictures + "small.jpg", pictures + "small.jpg", false},
        // Content that no decoder reads stops the picker before the field changes.
        {BuilderId::ButImageBig, BuilderId::EditImage, pictures + "broken.jpg", pictures + "big.bmp", true},
        // Pictures that setups would not show are refused, however well they decode.
        {BuilderId::ButImageBig, BuilderId::EditImage, pictures + "CAPS.JPG", pictures + "big.bmp", true},
        {BuilderId::ButImageSmall, BuilderId::EditSmall, pictures + "drawing.png", pictures + "small.jpg", true},
        // An icon is taken only when ".ico" stands somewhere in its path.
        {BuilderId::ButIcon, BuilderId::EditIcon, pictures + "big.bmp", "My Icon", false},
        {BuilderId::ButIcon, BuilderId::EditIcon, dotted + "plain.bmp", dotted + "plain.bmp", false},
        {BuilderId::ButIcon, BuilderId::EditIcon, pictures + "setup.ico", pictures + "setup.ico", false},
        {BuilderId::Button3, BuilderId::EditLicense, pictures + "terms.rtf", pictures + "terms.rtf", false},
        {BuilderId::ButShortCut, BuilderId::EditShortCut, pictures + "app.exe", pictures + "app.exe", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.chosen);
        builder.Open(step.button);
        // The chosen path is split at its last backslash, and the folder keeps it: pictures +
        // "big.bmp" becomes the folder pictures and the name "big.bmp".
        const size_t slash = step.chosen.rfind('\\');
        ChooseFiles(builder.process, step.chosen.substr(0, slash + 1),
                    step.chosen.substr(slash + 1));
        // Only refusals that raise a box are marked as errors. The icon pick of "big.bmp" is
        // refused without one, so that step expects no box and an unchanged "My Icon".
        if (step.error) {
            MessageBoxSeen error = WaitForMessageBox(builder.process);
            EXPECT_NE(error.text.find(step.chosen), std::string::npos) << error.text;
            Press(error);
        }
        EXPECT_EQ(builder.Field(step.field), step.expected);
    }
    Screenshot(builder.window, "builder-pickers");
}

TEST(Builder, GenerateGivesANewGuidEachTime) {
    Builder builder(FreshFolder("builder-guid"));
    std::vector<std::string> guids;
    for (int press = 0; press < 2; ++press) {
        // Press waits until the handler has run, so the field already holds the new GUID when it
        // is read.
        builder.Press(BuilderId::Button4);
        const std::string guid = builder.Field(BuilderId::EditGUID);
        EXPECT_TRUE(std::regex_match(guid, kGuidPattern)) << guid;
        guids.push_back(guid);
    }
    // Two presses give different GUIDs, so the value is generated anew each time.
    EXPECT_NE(guids[0], guids[1]);
}

}  // namespace
}  // namespace kolvane::e2e
