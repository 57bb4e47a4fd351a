/*
 * Compiles a setup on POSIX. It first reads the script (converted to UTF-8 from its code page) and
 * parses it, then checks the GUID, the program file and every input file, and it does all of this
 * before anything is written. ProjectInputs opens all files the script names through HostPaths,
 * which is rooted at the script's folder. It collects the sections that go before the payload and
 * the file identities that the target must not overwrite. CompileSetup then writes the target
 * through a ReplacingFile that is committed only at the end. Depending on the options, it may
 * first write a GUID back into the script, produce only the uninstaller, or embed the signature of
 * a signed uninstaller. Winget manifests come last, because they need the hash of the finished
 * setup.
 */
#include "compiler/Compiler_posix.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "compiler/BundledPrerequisite.h"
#include "compiler/CompileScript.h"
#include "compiler/FileKinds.h"
#include "compiler/HostPaths.h"
#include "compiler/PayloadPacker.h"
#include "compiler/PosixFiles_posix.h"
#include "compiler/ReplacingFile.h"
#include "compiler/SetupWriter.h"
#include "compiler/WingetManifest.h"
#include "languages/LanguageCatalogue.h"
#include "package/Authenticode.h"
#include "package/ByteSource.h"
#include "package/PackageImage.h"
#include "package/PackedPayload.h"
#include "package/Sections.h"
#include "package/Sha256.h"
#include "package/UninstallerImage.h"
#include "script/NamedLines.h"
#include "script/PackageLayout.h"
#include "script/PathParts.h"
#include "script/ScriptText.h"

namespace kolvane {

namespace {

// A relative path is joined to the current folder. A failing getcwd throws a plain runtime_error,
// not a CompileRefusal.
std::string AbsolutePath(const std::string& path) {
    if (path.starts_with('/')) return path;
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder)) throw std::runtime_error("cannot tell the current folder");
    return std::string(folder) + "/" + path;
}

// Keeps the trailing slash, so "/a/b/p.txt" gives "/a/b/", and a path with no slash gives "".
std::string FolderOf(const std::string& absolutePath) {
    return absolutePath.substr(0, absolutePath.find_last_of('/') + 1);
}

// For a path on drive D that no --drive maps, this tells the author to pass "--drive D=FOLDER".
std::string NoDriveFolder(std::string_view what, std::string_view scriptPath) {
    const std::string drive(1, HostPaths::DriveOf(scriptPath));
    return std::string(what) + " " + Quoted(scriptPath) + " lies on drive " + drive +
           ":, which has no folder here (--drive " + drive + "=FOLDER)";
}

// A file that the script names, opened; refusals name it as the script does.
InputFile OpenNamed(std::string_view what, std::string_view scriptPath, const HostPaths& paths) {
    // Find gives nothing only when the path's drive has no host folder. A file that cannot be
    // opened instead turns into a refusal below, prefixed with its description and its path as the
    // script writes it.
    const std::optional<std::string> host = paths.Find(scriptPath);
    if (!host) throw CompileRefusal(NoDriveFolder(what, scriptPath));
    try {
        return InputFile(*host);
    } catch (const std::runtime_error& error) {
        throw CompileRefusal(std::string(what) + " " + Quoted(scriptPath) + ": " + error.what());
    }
}

// The files a compile reads, checked and opened before anything is written.
class ProjectInputs {
  public:
    // The inputs are opened in a fixed order: project files, icon, big image, small image,
    // license, prerequisites, then languages. Pictures, license and language files append sections
    // to assets_ in that same order, so the section layout does not vary from one run to the next.
    // Any problem throws out of the constructor, and by then nothing has been written.
    ProjectInputs(const ProjectScript& script, const HostPaths& paths, const CompileReport& report)
        : paths_(paths), report_(report) {
        for (size_t i = 0; i < script.files.size(); ++i) AddProjectFile(i, script.files[i]);
        if (!script.icon.empty()) {
            icon_ = std::make_unique<InputFile>(OpenNamed("the icon", script.icon, paths));
            // The icon is read in full here so its contents can be checked. Later only its path
            // travels, through IconPath.
            if (!IsIconFile(icon_->ReadAll()))
                throw CompileRefusal("the icon " + Quoted(script.icon) + " is no icon file");
            identities_.push_back(icon_->Identity());
        }
        // The sections a load of the project appends, in its order.
        AddPicture("the big image", script.imageSetup, '0');
        AddPicture("the small image", script.imageSmall, '1');
        if (auto license = OptionalFile("the license", script.license)) {
            licenseText_ = *license;
            AppendSection(package_sections::kLicense, std::move(*license), assets_);
        }
        for (const DeclaredPrerequisite& declared : DeclaredPrerequisites(script.namedLines))
            prerequisites_.push_back(BundlePrerequisite(declared, [&](const std::string& path) {
                const std::optional<std::string> host = paths.Find(path);
                if (!host)
                    throw std::runtime_error("drive " + std::string(1, HostPaths::DriveOf(path)) +
                                             ": has no folder here (--drive)");
                const InputFile file(*host);
                identities_.push_back(file.Identity());
                return file.ReadAll();
            }));
        AddLanguages(script.namedLines);
    }

    // The raw pointers belong to sources_, so this ProjectInputs must outlive the returned files.
    // CompileSetup keeps it alive until the setup is written.
    std::vector<ProjectFile> Files() {
        std::vector<ProjectFile> files;
        for (size_t i = 0; i < sources_.size(); ++i)
            files.push_back({filePaths_[i], sources_[i].get()});
        return files;
    }
    // The packed stream to `sink`; the sizes of the files, kStoredPlain for those left out.
    std::vector<uint64_t> Pack(int level, const ChunkSink& sink,
                               const ProgressReport& progress) const {
        // Each file is sampled through ReadAt and WorthPacking decides whether it goes into the
        // stream. packedTotal counts only those files, since that is the total the packer reports
        // progress against.
        std::vector<PayloadSource*> packed;
        std::vector<bool> plain;
        uint64_t packedTotal = 0;
        for (const auto& source : sources_) {
            const InputFile& file = source->File();
            const bool worth = WorthPacking(file.Size(), [&](uint64_t offset, size_t length) {
                return file.ReadAt(offset, length);
            });
            plain.push_back(!worth);
            if (!worth) continue;
            packed.push_back(source.get());
            packedTotal += file.Size();
        }
        const std::vector<uint64_t> packedSizes =
            PackPayloads(packed, packedTotal, level, sink, progress);
        std::vector<uint64_t> sizes;
        auto next = packedSizes.begin();
        // Merges the two lists back into file order. For example, plain flags [no, yes, no] with
        // packed sizes [a, b] give [a, kStoredPlain, b].
        for (bool left : plain) sizes.push_back(left ? kStoredPlain : *next++);
        return sizes;
    }
    uint64_t TotalSize() const { return total_; }
    std::string IconPath() const { return icon_ ? icon_->ProcPath() : std::string(); }
    const PackageImage& Assets() const { return assets_; }
    const std::string& LicenseText() const { return licenseText_; }
    // Handed over once, to the setup that carries them.
    std::vector<BundledPrerequisite> TakePrerequisites() { return std::move(prerequisites_); }
    // A linear search over every file identity recorded while opening the inputs.
    bool IsInput(const FileIdentity& identity) const {
        return std::find(identities_.begin(), identities_.end(), identity) != identities_.end();
    }

  private:
    // The description is 1-based to match what authors see, so the first file is named "file 1".
    // total_ adds up the plain sizes for the progress report.
    void AddProjectFile(size_t index, const std::string& scriptPath) {
        // Its name was checked with the script's other lines.
        const std::string what = "file " + std::to_string(index + 1);
        auto source = std::make_unique<PosixPayloadSource>(OpenNamed(what, scriptPath, paths_));
        total_ += source->File().Size();
        identities_.push_back(source->File().Identity());
        filePaths_.push_back(scriptPath);
        sources_.push_back(std::move(source));
    }

    // A picture or the license travels when it names a file, as when the builder loads the
    // project; the builder's pickers start out at its folder, which names none.
    std::optional<std::string> OptionalFile(std::string_view what, const std::string& scriptPath) {
        // Unlike project files, a missing optional file only warns: an unmapped drive or a path
        // that names nothing is dropped with a warning.
        if (scriptPath.empty()) return std::nullopt;
        const std::optional<std::string> host = paths_.Find(scriptPath);
        if (!host) {
            Warn(NoDriveFolder(what, scriptPath) + "; the setup carries none");
            return std::nullopt;
        }
        // A folder is dropped without a warning, because that is what an untouched picker leaves
        // in the script.
        if (IsFolder(*host)) return std::nullopt;
        if (!IdentityOf(*host)) {
            Warn(std::string(what) + " " + Quoted(scriptPath) +
                 " names no file; the setup carries none");
            return std::nullopt;
        }
        const InputFile file = OpenNamed(what, scriptPath, paths_);
        identities_.push_back(file.Identity());
        return file.ReadAll();
    }

    // report_.warning may be empty, in which case warnings are dropped.
    void Warn(const std::string& line) const {
        if (report_.warning) report_.warning(line);
    }

    // The project's own language files, each checked against English, and its licenses by
    // language; then the languages it names must be among the program's and its own.
    void AddLanguages(const std::vector<std::string>& namedLines) {
        namespace n = named_keys;
        namespace sections = package_sections;
        // The catalogue starts with the built-in languages. Each project language file is added
        // once it passes its check, so a later Languages list can name it.
        LanguageCatalogue catalogue = LanguageCatalogue::BuiltIn();
        int slot = 0;
        for (const std::string& line : namedLines) {
            const std::optional<NamedLine> named = SplitNamedLine(line);
            if (!named) continue;
            const std::string path(named->value);
            if (named->name == n::kLanguageFile) {
                const InputFile file = OpenNamed("the language file", path, paths_);
                identities_.push_back(file.Identity());
                std::string text = file.ReadAll();
                CheckedLanguage checked = CheckLanguageFile(text, catalogue.English());
                if (!checked.language)
                    throw CompileRefusal("the language file " + Quoted(path) + ": " +
                                         checked.problem);
                catalogue.Add(std::move(*checked.language));
                // slot counts only language files, so they fill sections 0, 1, 2 and so on,
                // whatever named lines sit between them.
                AppendSection(sections::SlotSection(sections::kLanguageFile, slot++),
                              std::move(text), assets_);
            } else if (named->name.starts_with(n::kLicenseFor)) {
                // The tag is whatever follows the license key in the line's name, and it becomes
                // part of the section name.
                const std::string tag(named->name.substr(n::kLicenseFor.size()));
                if (auto license = OptionalFile("the license for \"" + tag + "\"", path))
                    AppendSection(std::string(sections::kLicenseFor) + tag, std::move(*license),
                                  assets_);
            }
        }
        // These lists are checked only after every language file has been added, so a list may
        // come before the file that defines a language.
        for (std::string_view list : NamedValues(namedLines, n::kLanguages))
            if (const std::optional<std::string> refusal = UnknownLanguageRefusal(catalogue, list))
                throw CompileRefusal(*refusal);
    }

    void AddPicture(std::string_view what, const std::string& scriptPath, char suffix) {
        std::optional<std::string> picture = OptionalFile(what, scriptPath);
        if (!picture) return;
        // The contents are checked first and refused if they are not a picture. A good picture
        // whose extension has no section prefix is only dropped, with a warning.
        if (!IsPictureFile(*picture))
            throw CompileRefusal(std::string(what) + " " + Quoted(scriptPath) +
                                 " is no JPEG, bitmap, icon, GIF or metafile picture");
        const std::string_view prefix = ImageSectionPrefix(scriptPath);
        if (prefix.empty()) {
            Warn(std::string(what) + " " + Quoted(scriptPath) +
                 " does not travel: only .jpg, .jpeg, .bmp, .wmf and .ico pictures do, "
                 "in lower case");
            return;
        }
        // The suffix tells the two pictures apart: '0' is the big image and '1' is the small one.
        AppendSection(std::string(prefix) + suffix, std::move(*picture), assets_);
    }

    const HostPaths& paths_;
    const CompileReport& report_;
    std::vector<std::string> filePaths_;
    std::vector<std::unique_ptr<PosixPayloadSource>> sources_;
    uint64_t total_ = 0;
    std::unique_ptr<InputFile> icon_;
    PackageImage assets_;
    std::string licenseText_;
    std::vector<BundledPrerequisite> prerequisites_;
    std::vector<FileIdentity> identities_;
};

// An explicit -o wins. Otherwise the setup goes to Folder plus "\" plus Product plus ".exe",
// mapped through the drives like any other path in the script.
std::string SetupTarget(const CompileOptions& options, const ProjectScript& script,
                        const HostPaths& paths) {
    if (options.output) return *options.output;
    if (!IsPlainFileName(script.product))
        throw CompileRefusal("the product name " + Quoted(script.product) +
                             " cannot name the setup file: give one with -o");
    const std::string scriptPath = script.folder + "\\" + script.product + ".exe";
    const std::optional<std::string> host = paths.Find(scriptPath);
    if (!host)
        throw CompileRefusal(NoDriveFolder("the setup", scriptPath) +
                             ": give one, or the setup, with -o");
    return *host;
}

// The program file's bytes, when it is one that setups are made of.
std::string ReadProgramFile(const std::string& path) {
    // The program is well below this; anything larger is no program file of ours.
    constexpr uint64_t kLargestProgram = uint64_t{64} << 20;
    // Any failure to open the file is reported with a hint to use --stub, because by default the
    // program is looked for beside the tool.
    std::optional<InputFile> file;
    try {
        file.emplace(path);
    } catch (const std::runtime_error& error) {
        throw CompileRefusal(std::string(error.what()) + ": give the program file with --stub");
    }
    // The size is checked before ReadAll, so an oversized file is refused without being read into
    // memory.
    if (file->Size() > kLargestProgram)
        throw CompileRefusal("the program file " + Quoted(path) +
                             " is no Kolvane Installer program");
    std::string program = file->ReadAll();
    if (const std::string problem = ProgramFileProblem(program); !problem.empty())
        throw CompileRefusal("the program file " + Quoted(path) + " " + problem);
    return program;
}

std::string NewGuid() {
    std::random_device random;
    std::array<uint8_t, 16> bytes;
    // Each call to random_device is cut down to its low byte to fill one of the 16 bytes.
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return GuidText(bytes);
}

// Writes the new GUID into the script, whole or not at all.
void WriteScript(const std::string& scriptPath, const std::string& text) {
    // realpath resolves links, so the file a link points to is replaced, not the link itself. It
    // also fails when the script no longer exists.
    char real[PATH_MAX];
    if (!realpath(scriptPath.c_str(), real))
        throw std::runtime_error("cannot find " + Quoted(scriptPath));
    ReplacingFile script(real);
    // The replacement gets the original file's mode before it is committed over the original.
    KeepModeOf(real, script.Path());
    WriteFileBytes(script.Path(), text);
    script.Commit();
}

// Writes the setup of `contents` at `path`; refuses it when the project's icon did not go in.
void WriteCheckedSetup(const std::string& path, SetupContents contents, const ProjectScript& script,
                       const ProgressReport& progress = {}) {
    PosixSetupFile file(path);
    // WriteSetup returns false when the icon did not go in. That is refused only when the script
    // names an icon; without one there was nothing to put in.
    if (!WriteSetup(file, std::move(contents), progress) && !script.icon.empty())
        throw CompileRefusal("the icon " + Quoted(script.icon) +
                             " could not be put into the program file's icon group");
}

// The uninstaller that the setup of `contents` writes. It is made, as a setup makes it, from a
// setup written at `scratch`, without the project's files, which it leaves out anyway.
std::string UninstallerOf(SetupContents contents, const ProjectScript& script,
                          const std::string& scratch) {
    // contents is a copy, so clearing it here leaves the caller's files, packer and signature
    // untouched.
    contents.files.clear();
    contents.packFiles = nullptr;
    contents.uninstallerSignature.clear();
    WriteCheckedSetup(scratch, std::move(contents), script);
    // The uninstaller is taken from the setup that was just written, the same way an installing
    // setup produces it, so its bytes match what installation would write.
    PackageImage setup(OpenFileSource(scratch));
    return UninstallerImage(setup).image;
}

// The signature of the signed uninstaller at `path`, when it is `uninstaller` signed.
std::string SignatureOfSignedUninstaller(const std::string& path, const std::string& uninstaller) {
    try {
        return SignatureOf(ReadFileBytes(path), uninstaller);
    } catch (const SignatureMismatch& mismatch) {
        throw CompileRefusal("the signed uninstaller " + Quoted(path) +
                             " is refused: " + mismatch.what());
    }
}

// The winget package of the setup, but for its hash; refused when its manifests would not pass.
WingetPackage WingetPackageOf(const CompileOptions& options, const ProjectScript& script,
                              const ProjectInputs& inputs, const std::string& program) {
    // Every field except the installer hash is filled here, before anything is written, so a
    // refusal leaves no files behind.
    WingetPackage package;
    package.product = script.product;
    package.version = script.version;
    package.maker = script.manuf;
    package.guid = script.guid;
    package.licenseText = inputs.LicenseText();
    package.installerUrl = options.installerUrl;
    package.architecture = ProgramArchitecture(program);
    // Each declared prerequisite becomes a winget dependency, by its kind's id.
    for (const DeclaredPrerequisite& declared : DeclaredPrerequisites(script.namedLines))
        package.dependencies.emplace_back(declared.kind->wingetId);
    if (const std::string problem = WingetProblem(package); !problem.empty())
        throw CompileRefusal("no winget manifests: " + problem);
    // A folder that does not exist yet is made when the manifests are written.
    if (IdentityOf(*options.wingetFolder) && !IsFolder(*options.wingetFolder))
        throw CompileRefusal("no winget manifests: " + Quoted(*options.wingetFolder) +
                             " is no folder");
    return package;
}

std::string FileSha256(const std::string& path) {
    // The file is hashed in 1 MiB pieces, so a large setup is never held whole in memory.
    constexpr size_t kPiece = size_t{1} << 20;
    const InputFile file(path);
    Sha256 hash;
    for (uint64_t at = 0; at < file.Size(); at += kPiece) hash.Add(file.ReadAt(at, kPiece));
    return HexText(hash.Finish());
}

void WriteWingetManifests(const std::string& folder, const WingetPackage& package) {
    MakeFolders(folder);
    for (const WingetFile& manifest : WingetManifests(package)) {
        // Each manifest is committed on its own, so a failure partway leaves the earlier manifests
        // complete and the later ones untouched.
        ReplacingFile file(folder + "/" + manifest.name);
        WriteFileBytes(file.Path(), manifest.text);
        file.Commit();
    }
}

}  // namespace

std::string CompileSetup(const CompileOptions& options, const CompileReport& report) {
    // The raw bytes are kept in stored so a new GUID can be written back in the script's own
    // encoding.
    const std::string stored = ReadFileBytes(options.script);
    std::optional<std::string> utf8 = ScriptAsUtf8(stored, options.codePage);
    if (!utf8)
        throw CompileRefusal(options.script + ": the script is no UTF-8, and code page " +
                             std::to_string(options.codePage) +
                             " does not read it either: give its code page with --code-page");
    std::string text = std::move(*utf8);
    ProjectScript script;
    try {
        script = ReadScriptForCompile(text);
    } catch (const CompileRefusal& refusal) {
        throw CompileRefusal(options.script + ", " + refusal.what());
    }
    if (script.guid.empty() && !options.newGuid)
        throw CompileRefusal(
            options.script +
            ": \"GUID=\" is empty, and a setup without a GUID cannot be removed through the list "
            "of installed programs: write one into the script, or pass --new-guid");

    // The uninstaller that was signed carries the script, GUID and all.
    if (script.guid.empty() && options.signedUninstaller)
        throw CompileRefusal(
            options.script +
            ": \"GUID=\" is empty, so the signed uninstaller cannot be this "
            "project's: compile it with --uninstaller-out after the GUID is written");
    const std::string scriptPath = AbsolutePath(options.script);
    // Paths with no drive letter resolve against the script's folder, not the current one.
    const HostPaths paths(FolderOf(scriptPath), options.drives);
    // The program is read before the inputs, so a wrong --stub is reported before any project file
    // is opened.
    std::string program = ReadProgramFile(options.program);
    ProjectInputs inputs(script, paths, report);

    std::optional<WingetPackage> winget;
    // This is built now so that manifest problems are refused before anything is written. The hash
    // is added at the end.
    if (options.wingetFolder) winget = WingetPackageOf(options, script, inputs, program);

    const std::string target =
        options.uninstallerOut ? *options.uninstallerOut : SetupTarget(options, script, paths);
    const std::string what = options.uninstallerOut ? "the uninstaller " : "the setup ";
    if (IsFolder(target)) throw CompileRefusal(what + Quoted(target) + " is a folder");
    const std::optional<FileIdentity> existing = IdentityOf(target);
    // The target is refused if it is the same file as any input, the script, the program or the
    // signed uninstaller. Identities are compared rather than paths, so links and other spellings
    // of the same file are caught too.
    if (existing &&
        (inputs.IsInput(*existing) || existing == IdentityOf(options.script) ||
         existing == IdentityOf(options.program) ||
         (options.signedUninstaller && existing == IdentityOf(*options.signedUninstaller))))
        throw CompileRefusal(what + Quoted(target) +
                             " would replace a file that the setup is made of");
    // The target changes only at Commit. Any throw before then leaves the existing file as it was.
    ReplacingFile setup(target);

    if (script.guid.empty()) {
        // The author's script keeps its encoding; the setup carries UTF-8, as it does every
        // name.
        const std::string guid = NewGuid();
        // The GUID is written into two texts: text is what the setup carries, and stored is the
        // script on disk, which keeps its own encoding.
        text = ScriptWithGuid(text, guid);
        // This is the first write of the whole compile, and it happens only after every check
        // above has passed.
        WriteScript(options.script, ScriptWithGuid(stored, guid));
    }
    SetupContents contents;
    contents.program = std::move(program);
    contents.iconFile = inputs.IconPath();
    // The lambda holds inputs by reference, so inputs must outlive the WriteSetup call that runs
    // it.
    contents.leadingSections = [&inputs](const ChunkSink& sink) {
        inputs.Assets().ForEachChunk(sink);
    };
    contents.files = inputs.Files();
    // The packer is set only with --compress. Without it the files are stored plain, which gives
    // the builder's exact bytes.
    if (options.packLevel)
        contents.packFiles = [&inputs, level = *options.packLevel](const ChunkSink& sink,
                                                                   const ProgressReport& progress) {
            return inputs.Pack(level, sink, progress);
        };
    contents.projectName = script.project;
    contents.scriptText = std::move(text);
    if (options.uninstallerOut || options.signedUninstaller) {
        // The setup's file serves to make the uninstaller first; the setup replaces it.
        const std::string uninstaller = UninstallerOf(contents, script, setup.Path());
        if (options.uninstallerOut) {
            // The uninstaller bytes replace the scratch setup, and the commit puts them at the
            // target. No setup is written in this mode.
            WriteFileBytes(setup.Path(), uninstaller);
            setup.Commit();
            return target;
        }
        contents.uninstallerSignature =
            SignatureOfSignedUninstaller(*options.signedUninstaller, uninstaller);
    }
    // Only now: the uninstaller leaves them out, and needs no copy of them.
    contents.prerequisites = inputs.TakePrerequisites();
    const uint64_t total = inputs.TotalSize();
    // The written-bytes callback is wrapped so the caller also gets the total plain size of the
    // project files.
    WriteCheckedSetup(setup.Path(), std::move(contents), script, [&](uint64_t written) {
        if (report.progress) report.progress(written, total);
    });
    setup.Commit();
    if (winget) {
        // The hash is taken of the committed target, so the manifests describe exactly the file
        // that was published.
        winget->installerSha256 = FileSha256(target);
        WriteWingetManifests(*options.wingetFolder, *winget);
    }
    return target;
}

}  // namespace kolvane
