/*
 * Builds setup programs for the end-to-end tests by driving the real builder. MakeSetup writes a
 * project's files, license and pictures into a fresh folder and writes a script with one setting
 * per line beside them. It then starts the builder, sets the three shortcut boxes, presses
 * Compile, dismisses the icon message and closes the builder. MetafilePicture draws fixture
 * pictures in memory through GDI. EditScript later rewrites the packaged script section of a
 * finished setup and stores a matching checksum.
 */
#include "SetupMaker.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "BuilderSession.h"
#include "PackageReader.h"
#include "builder/CreateIds.h"

namespace kolvane::e2e {

namespace {

// Makes a switch line such as "desktop=1" or "start=0"; the key passed in already ends in '='.
std::string Flag(const char* key, bool on) { return std::string(key) + (on ? "1" : "0"); }

// Lays a picture file of the project down; its path for the script, or nothing.
std::string PicturePath(const std::string& folder, const std::pair<std::string, std::string>& picture) {
    // An empty name means the project has no such picture: nothing is written and the script line
    // gets an empty value.
    if (picture.first.empty()) return {};
    WriteFileBytes(folder + picture.first, picture.second);
    return folder + picture.first;
}

// Fills the square from (0,0) to (size,size) in the context's logical units; the brush is deleted
// right after use.
void DrawRedSquare(HDC dc, int size) {
    HBRUSH red = CreateSolidBrush(RGB(220, 20, 20));
    RECT square{0, 0, size, size};
    FillRect(dc, &square, red);
    DeleteObject(red);
}

// The 22-byte header that lets picture decoders place a plain metafile.
std::string PlaceableHeader(int16_t size) {
    uint16_t words[11] = {0xCDD7, 0x9AC6, 0, 0, 0, static_cast<uint16_t>(size), static_cast<uint16_t>(size), 1440, 0, 0, 0};
    // The eleventh word is a checksum, the XOR of the ten words before it; it starts at zero, so
    // it ends up holding exactly that XOR.
    for (int i = 0; i < 10; ++i) words[10] ^= words[i];
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

}  // namespace

// The enhanced branch gets a 2000x2000 frame in hundredths of a millimetre, a 20 mm square. The
// plain branch has no frame, so it sets a 100x100 window extent and puts the matching placeable
// header in front of the bytes.
std::string MetafilePicture(bool enhanced) {
    constexpr int kSize = 100;
    std::string bytes;
    if (enhanced) {
        const RECT frame{0, 0, 2000, 2000};  // in hundredths of a millimetre
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
        DrawRedSquare(dc, kSize);
        HENHMETAFILE picture = CloseEnhMetaFile(dc);
        // The first call, with a null buffer, only returns the size; the second call fills the
        // string resized to it.
        bytes.resize(GetEnhMetaFileBits(picture, 0, nullptr));
        GetEnhMetaFileBits(picture, static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()));
        DeleteEnhMetaFile(picture);
    } else {
        HDC dc = CreateMetaFileA(nullptr);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, kSize, kSize, nullptr);
        DrawRedSquare(dc, kSize);
        HMETAFILE picture = CloseMetaFile(dc);
        bytes.resize(GetMetaFileBitsEx(picture, 0, nullptr));
        GetMetaFileBitsEx(picture, static_cast<UINT>(bytes.size()), bytes.data());
        DeleteMetaFile(picture);
        bytes = PlaceableHeader(kSize) + bytes;
    }
    return bytes;
}

CompiledSetup MakeSetup(const std::string& name, const Project& project) {
    CompiledSetup setup;
    setup.folder = FreshFolder(name);
    setup.files = FreshFolder(name + "\\files");
    const std::string out = FreshFolder(name + "\\out");

    // Folder= gets the out folder without its trailing backslash, so "...\name\out\" is written as
    // "...\name\out". CountFiles equals the number of path lines pushed in the loop below.
    std::vector<std::string> lines = {"Project=My Project", "Folder=" + out.substr(0, out.size() - 1),
                                      "Product=" + project.product, "Version=" + project.version,
                                      "Manuf=" + project.manuf,
                                      "CountFiles=" + std::to_string(project.files.size())};
    for (const auto& [file, contents] : project.files) {
        // A name may lie in a folder of its own, so that two files can share a name.
        if (const size_t slash = file.rfind('\\'); slash != std::string::npos)
            SHCreateDirectoryExA(nullptr, (setup.files + file.substr(0, slash)).c_str(), nullptr);
        WriteFileBytes(setup.files + file, contents);
        lines.push_back(setup.files + file);
    }
    std::string license;
    if (!project.license.empty()) {
        license = setup.files + "license.txt";
        WriteFileBytes(license, project.license);
    }
    // ShortCut, Icon and Size are written even when empty, so every script has the same keys in
    // the same order. Icon is always empty, which is why a message box must be pressed after
    // Compile.
    const std::vector<std::string> rest = {
        "ShortCut=" + (project.shortCut.empty() ? "" : setup.files + project.shortCut),
        Flag("start=", project.startMenu),
        Flag("desktop=", project.desktop),
        Flag("startup=", project.startup),
        "Icon=",
        "ImageSetup=" + PicturePath(setup.files, project.bigImage),
        "ImageSmall=" + PicturePath(setup.files, project.smallImage),
        "License=" + license,
        "Destination=" + project.destination,
        "Size=",
        "GUID=" + project.guid,
        "Format=" + project.format};
    lines.insert(lines.end(), rest.begin(), rest.end());
    // Named lines always come last, after "Format=".
    lines.insert(lines.end(), project.namedLines.begin(), project.namedLines.end());
    WriteFileBytes(setup.folder + "My Project.txt", Lines(lines));

    Builder builder(setup.folder);
    // A load ticks boxes but never clears one; the project's choice is made by hand.
    for (auto [box, on] : {std::pair{BuilderId::CheckStart, project.startMenu},
                           {BuilderId::CheckDesktop, project.desktop}, {BuilderId::CheckQuick, project.startup}})
        if (IsChecked(builder[box]) != on) SendMessageA(builder[box], BM_CLICK, 0, 0);
    builder.Open(BuilderId::ButCompile);
    // Without an icon file the setup keeps the program's icon and the compile says so.
    Press(WaitForMessageBox(builder.process));
    Sync(builder.window);
    PostMessageA(builder.window, WM_CLOSE, 0, 0);
    // Waiting for the builder to end means the path is handed back only once the builder process
    // is gone.
    builder.process.WaitForExit();
    // The setup is named after the product; the default project gives "out\My Product.exe".
    setup.path = out + project.product + ".exe";
    return setup;
}

void EditScript(const std::string& setup,
                const std::vector<std::pair<std::string, std::string>>& edits) {
    // Only the section named SCRIPTFILE0 is changed; every other section is written back as it was
    // read.
    std::vector<PackagedSection> package = ReadPackage(ReadFileBytes(setup));
    for (PackagedSection& section : package) {
        if (section.name != "SCRIPTFILE0") continue;
        for (const auto& [from, to] : edits) {
            // Only the first occurrence of each text is replaced, and edits apply in order, so a
            // later edit sees the text left by earlier ones. If a text is missing, ASSERT returns
            // from the function before anything is written, so the setup stays unchanged.
            const size_t at = section.payload.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            section.payload.replace(at, from.size(), to);
        }
    }
    WriteFileBytes(setup, WithPackage(ReadFileBytes(setup), package));
    // The checksum is stored last because the rewrite changes the file's bytes.
    StoreChecksum(setup);
}

}  // namespace kolvane::e2e
