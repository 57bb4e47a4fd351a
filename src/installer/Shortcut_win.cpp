#include "installer/Shortcut_win.h"

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <memory>
#include <optional>

#include "package/ExeMod.h"
#include "package/FileHandle_win.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "script/PathParts.h"
#include "ui/Registry_win.h"

namespace kolvane {
namespace {

constexpr char kShellFoldersKey[] =
    "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class Interface>
using ComPointer = std::unique_ptr<Interface, ComRelease>;

[[noreturn]] void ThrowLinkError(HRESULT result) {
    throw PlatformError("Cannot create the shell link object. " +
                        SystemErrorText(static_cast<DWORD>(result)));
}

// "app.exe" gives "app.lnk", "tool" gives "tool.lnk".
std::string LinkFileName(const std::string& target) {
    const std::string_view name = FileNamePart(target);
    return std::string(name.substr(0, name.size() - ExtensionOf(name).size())) + ".lnk";
}

std::optional<std::string> ShellFolder(const std::string& folderKind) {
    const RegistryKey folders = RegistryKey::Open(HKEY_CURRENT_USER, kShellFoldersKey, KEY_READ);
    if (!folders) return std::nullopt;
    std::optional<std::string> folder = folders.ReadString(folderKind);
    if (folder && folder->empty()) return std::nullopt;
    return folder;
}

// Whether the link file at `linkPath` starts `target`. The link object is loaded with it,
// which the caller no longer needs as it was.
bool StartsTarget(IShellLinkW& link, IPersistFile& file, const std::string& linkPath,
                  const std::string& target) {
    if (FAILED(file.Load(Wide(linkPath).c_str(), STGM_READ))) return false;
    const auto names = [&target](const wchar_t* stored) {
        const std::optional<std::string> storedTarget = TryNarrow(stored);
        return storedTarget && EqualIgnoringCase(*storedTarget, target);
    };
    wchar_t stored[MAX_PATH] = L"";
    if (SUCCEEDED(link.GetPath(stored, MAX_PATH, nullptr, SLGP_RAWPATH)) && names(stored))
        return true;
    // A link may keep its path in a code page, which does not hold every name; the item
    // list it keeps too names the target whole.
    ITEMIDLIST* items = nullptr;
    if (FAILED(link.GetIDList(&items)) || !items) return false;
    const bool found = SHGetPathFromIDListW(items, stored) && names(stored);
    CoTaskMemFree(items);
    return found;
}

// Writes the link beside `linkPath`, into a file of its own made for it, and gives it that
// name: whatever held the name is replaced as a name, and nothing it leads to is written.
void WriteLink(IPersistFile& file, const std::string& linkPath) {
    RefuseForeignLinkName(linkPath);
    const std::string staged = StageString(std::string(), linkPath);
    const HRESULT saved = file.Save(Wide(staged).c_str(), FALSE);
    if (FAILED(saved) || !MovePath(staged, linkPath, MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = FAILED(saved) ? static_cast<DWORD>(saved) : GetLastError();
        RemoveFile(staged);
        SetLastError(error);
        ThrowFileError("Cannot create file", linkPath);
    }
}

}  // namespace

void RefuseForeignLinkName(const std::string& linkPath) {
    const FileHandle file(OpenPath(
        linkPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return;
        SetLastError(error);
        ThrowFileError("Cannot create file", linkPath);
    }
    if (GetFileInformationByHandle(file.Get(), &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        info.nNumberOfLinks == 1)
        return;
    throw PlatformError("The link \"" + linkPath +
                        "\" was not made: its name holds a folder, a link to another place or a "
                        "second name of another file.");
}

std::optional<std::string> ShortcutPath(const std::string& target, const std::string& folderKind) {
    const std::optional<std::string> folder = ShellFolder(folderKind);
    if (!folder) return std::nullopt;
    return *folder + "\\" + LinkFileName(target);
}

namespace {

// The shell's link object, with its file side.
struct LinkObject {
    ComPointer<IShellLinkW> link;
    ComPointer<IPersistFile> file;
};

LinkObject NewLinkObject() {
    IShellLinkW* rawLink = nullptr;
    HRESULT result =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                         IID_IShellLinkW, reinterpret_cast<void**>(&rawLink));
    if (FAILED(result)) ThrowLinkError(result);
    LinkObject object{ComPointer<IShellLinkW>(rawLink), nullptr};
    IPersistFile* rawFile = nullptr;
    result = object.link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&rawFile));
    if (FAILED(result)) ThrowLinkError(result);
    object.file.reset(rawFile);
    return object;
}

}  // namespace

bool LinkStarts(const std::string& linkPath, const std::string& target) {
    const LinkObject object = NewLinkObject();
    return FileExists(linkPath) && StartsTarget(*object.link, *object.file, linkPath, target);
}

void UpdateShortcut(const std::string& target, const std::string& arguments,
                    const std::string& folderKind, bool remove) {
    const LinkObject object = NewLinkObject();
    object.link->SetPath(Wide(target).c_str());
    object.link->SetArguments(Wide(arguments).c_str());

    const std::optional<std::string> path = ShortcutPath(target, folderKind);
    if (!path) return;
    const std::string& linkPath = *path;
    if (remove) {
        // A link of the same name may start another installation of the program, one for
        // all users beside one for the current user alone: that one stays.
        if (FileExists(linkPath) && StartsTarget(*object.link, *object.file, linkPath, target))
            RemoveFile(linkPath);
    } else {
        WriteLink(*object.file, linkPath);
    }
}

}  // namespace kolvane
