// The builder against odd project scripts: ten thousand lines, lines of a hundred thousand
// characters, counts beyond any number, names with characters of the ANSI code page above
// 0x7F, files that went away. Each gives the result a plain project gives, or a message that
// names what is wrong; none crashes or hangs the builder.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "BuilderSession.h"
#include "Driver.h"
#include "PackageReader.h"
#include "builder/CreateIds.h"

namespace kolvane::e2e {
namespace {

constexpr char kOddGuid[] = "{0DD0DD00-0000-4000-8000-000000000014}";

// A script as the builder writes it, its setup going to `out`.
std::vector<std::string> ScriptFor(const std::string& out, const std::vector<std::string>& files,
                                   const std::string& product = "Odd") {
    std::vector<std::string> lines = {"Project=My Project",
                                      "Folder=" + out.substr(0, out.size() - 1),
                                      "Product=" + product,
                                      "Version=1",
                                      "Manuf=M",
                                      "CountFiles=" + std::to_string(files.size())};
    lines.insert(lines.end(), files.begin(), files.end());
    for (const char* line :
         {"ShortCut=", "start=0", "desktop=0", "startup=0",
          "Icon=", "ImageSetup=", "ImageSmall=", "License=", "Destination=C:\\Odd\\", "Size="})
        lines.push_back(line);
    lines.push_back(std::string("GUID=") + kOddGuid);
    lines.push_back("Format=");
    return lines;
}

int ListCount(HWND listView) {
    return static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0));
}

TEST(BuilderOddInput, AScriptOfTenThousandLinesLoadsAndCompilesEveryFile) {
    const std::string folder = FreshFolder("odd-many");
    const std::string out = FreshFolder("odd-many\\out");
    WriteFileBytes(folder + "one.txt", "abc");
    constexpr int kFiles = 10'000 - 18;
    WriteFileBytes(folder + "My Project.txt",
                   Lines(ScriptFor(out, std::vector<std::string>(kFiles, folder + "one.txt"))));
    Builder builder(folder, 120s);
    EXPECT_EQ(ListCount(builder[BuilderId::ListView1]), kFiles);
    EXPECT_EQ(builder.Field(BuilderId::LabTamanho), "Total: 29.24 KB");  // 29,946 bytes
    EXPECT_EQ(builder.Field(BuilderId::EditFormat), "");

    EXPECT_EQ(Compile(builder, 300s).text, "Error creating icon.");
    const std::vector<PackagedSection> package = ReadPackage(ReadFileBytes(out + "Odd.exe"));
    ASSERT_EQ(package.size(), 2u * kFiles + 2);
    EXPECT_EQ(package[2 * kFiles - 2].name, "YOURFILENAME" + std::to_string(kFiles - 1));
    EXPECT_EQ(package[2 * kFiles - 1].payload, "abc");
    EXPECT_EQ(package.back().payload, ReadFileBytes(folder + "My Project.txt"));
}

TEST(BuilderOddInput, LinesOfAHundredThousandCharactersAreHeldWhole) {
    const std::string folder = FreshFolder("odd-long");
    const std::string out = FreshFolder("odd-long\\out");
    const std::string text(100'000, 'w');
    // The program that opens the file type.
    WriteFileBytes(folder + "w.exe", "w");
    std::vector<std::string> lines = ScriptFor(out, {folder + "w.exe"}, text);
    lines[3] = "Version=" + text;
    lines[7] = "ShortCut=C:\\" + text;
    lines[15] = "Destination=C:\\" + text;
    lines[17] = "GUID=" + text;
    lines[18] = "Format=*." + text;
    WriteFileBytes(folder + "My Project.txt", Lines(lines));
    Builder builder(folder);
    builder.ExpectFields({{BuilderId::EditProduct, text},
                          {BuilderId::EditVersion, text},
                          {BuilderId::EditShortCut, "C:\\" + text},
                          {BuilderId::EditDestination, "C:\\" + text + "\\"},
                          {BuilderId::EditGUID, text},
                          {BuilderId::EditFormat, "*." + text}});

    // The script takes every value whole; no file system takes such a name for the setup.
    // (A GUID that long names no entry, and a shortcut's name that long no file: the
    // compile would refuse them first.)
    SetText(builder[BuilderId::EditGUID], kOddGuid);
    SetText(builder[BuilderId::EditShortCut], "C:\\w.exe");
    MessageBoxSeen box = Compile(builder);
    EXPECT_EQ(box.caption, "Warning");
    EXPECT_EQ(box.text, "Error creating exe file.");
    const std::string script = ReadFileBytes(folder + "My Project.txt");
    EXPECT_NE(script.find("\r\nProduct=" + text + "\r\n"), std::string::npos);
    EXPECT_NE(script.find("\r\nFormat=*." + text + "\r\n"), std::string::npos);
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{});
}

struct StoppedLoad {
    const char* what;
    std::string countLine;
    std::vector<std::string> files;  // the file lines
    std::string message;             // a part of the message the load stops with
    int listed;                      // entries in the file list afterwards
};

TEST(BuilderOddInput, ALoadThatCannotGoOnSaysWhyAndKeepsWhatItRead) {
    const std::string folder = FreshFolder("odd-stopped");
    const std::string out = FreshFolder("odd-stopped\\out");
    WriteFileBytes(folder + "here.txt", "here");
    const std::string longPath = "C:\\" + std::string(100'000, 'p') + ".txt";
    const StoppedLoad cases[] = {
        {"a count beyond any number",
         "CountFiles=99999999999",
         {folder + "here.txt"},
         "'99999999999' is not a valid integer value.",
         0},
        {"a file line of 100,000 characters",
         "CountFiles=1",
         {longPath},
         "Cannot open file \"C:\\ppp",
         1},
        {"a listed file that went away",
         "CountFiles=2",
         {folder + "here.txt", folder + "gone.txt"},
         "Cannot open file \"" + folder + "gone.txt\".",
         2},
    };
    for (const StoppedLoad& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = ScriptFor(out, c.files);
        lines[5] = c.countLine;
        WriteFileBytes(folder + "My Project.txt", Lines(lines));
        CopyProgram(folder);
        Process program(folder + "kolvane.exe");
        MessageBoxSeen error = WaitForMessageBox(program);
        EXPECT_NE(error.text.find(c.message), std::string::npos) << error.text.substr(0, 300);
        // Readable in a box: the ends of an overlong name, and the reason.
        EXPECT_LT(error.text.size(), 300u);
        Screenshot(error.window, std::string("builder-stopped-load-") + std::to_string(c.listed));
        Press(error);
        HWND window = program.WaitForWindow("TFormCreating", kBuilderCaption);
        EXPECT_EQ(Text(Control(window, BuilderId::EditProduct)), "Odd");
        EXPECT_EQ(ListCount(Control(window, BuilderId::ListView1)), c.listed);
        EXPECT_EQ(Text(Control(window, BuilderId::EditFormat)), "*.*");  // not reached
        PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
}

TEST(BuilderOddInput, AFileThatWentAwayBeforeCompilingStopsItBeforeAnythingIsWritten) {
    const std::string folder = FreshFolder("odd-vanished");
    const std::string out = FreshFolder("odd-vanished\\out");
    WriteFileBytes(folder + "a.txt", "a");
    WriteFileBytes(folder + "b.txt", "b");
    WriteFileBytes(folder + "My Project.txt",
                   Lines(ScriptFor(out, {folder + "a.txt", folder + "b.txt"})));
    Builder builder(folder);
    EXPECT_EQ(Compile(builder).text, "Error creating icon.");
    const std::string setup = ReadFileBytes(out + "Odd.exe");
    const std::string script = ReadFileBytes(folder + "My Project.txt");

    DeleteFileA((folder + "b.txt").c_str());
    SetText(builder[BuilderId::EditVersion], "2");
    MessageBoxSeen error = Compile(builder);
    EXPECT_EQ(error.caption, "Error");
    EXPECT_NE(error.text.find("Cannot open file \"" + folder + "b.txt\"."), std::string::npos)
        << error.text;
    EXPECT_TRUE(ReadFileBytes(out + "Odd.exe") == setup);
    EXPECT_EQ(ReadFileBytes(folder + "My Project.txt"), script);
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"Odd.exe"});
}

// The same text in code page 1252, as scripts were written before they were UTF-8.
std::string InWesternCodePage(const std::string& utf8) {
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                        wide.data(), static_cast<int>(wide.size()))));
    std::string western(wide.size(), '\0');
    western.resize(static_cast<size_t>(WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()),
                                                           western.data(), static_cast<int>(western.size()),
                                                           nullptr, nullptr)));
    return western;
}

TEST(BuilderOddInput, AnOlderScriptsLettersAboveAsciiTravelAsTheNamesTheyAre) {
    const std::string folder = FreshFolder("odd-ansi");
    const std::string out = FreshFolder("odd-ansi\\out");
    const std::string files = FreshFolder("odd-ansi\\Fich\u00E9rs");
    // All of code page 1252: e acute, multiplication sign, y diaeresis, euro sign, S caron.
    const std::vector<std::string> names = {"R\u00E9sum\u00E9 \u00D7 2.txt", "\u00FF\u20AC.dat",
                                            "\u0160.bin"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        WriteFileBytes(files + name, "content of " + name);
        paths.push_back(files + name);
    }
    const std::string script = Lines(ScriptFor(out, paths, "Caf\u00E9"));
    ASSERT_NE(InWesternCodePage(script), script);
    WriteFileBytes(folder + "My Project.txt", InWesternCodePage(script));
    Builder builder(folder);
    EXPECT_EQ(ListViewCaptions(builder[BuilderId::ListView1]), names);
    EXPECT_EQ(ListBoxItems(builder[BuilderId::ListBox1]), paths);
    EXPECT_EQ(Compile(builder).text, "Error creating icon.");

    // The package names them in UTF-8, as every name.
    const std::vector<PackagedSection> package = ReadPackage(ReadFileBytes(out + "Caf\u00E9.exe"));
    ASSERT_EQ(package.size(), 2 * names.size() + 2);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(package[2 * i].payload, names[i]);
        EXPECT_EQ(package[2 * i + 1].payload, "content of " + names[i]);
    }

    // Installed, they bear the same names.
    const std::string destination = FreshFolder("odd-ansi\\Install\u00E9");
    Process setup(out + "Caf\u00E9.exe", "/S /D=" + destination.substr(0, destination.size() - 1));
    EXPECT_EQ(setup.WaitForExit(), 0u);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFileBytes(destination + name), "content of " + name) << name;
}

}  // namespace
}  // namespace kolvane::e2e
