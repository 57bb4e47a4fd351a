#include "installer/FileType_win.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "installer/Registration_win.h"
#include "package/PlatformError_win.h"
#include "package/WideText_win.h"
#include "script/PathParts.h"
#include "script/ProjectRules.h"
#include "ui/Registry_win.h"

namespace kolvane {

namespace {

constexpr char kMadeValue[] = "Made";

// Where the scope's types lie. For all users the machine's own classes: through
// HKEY_CLASSES_ROOT a key would land in the running user's classes where that user has
// one of the name, and the uninstaller, run by another administrator, would not find it.
struct Classes {
    HKEY root;
    std::string Path(const std::string& key) const { return "Software\\Classes\\" + key; }
};

Classes ClassesOf(InstallScope scope) {
    return {scope == InstallScope::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE};
}

// A key whose default value the installation writes, and what it writes there.
struct WrittenKey {
    std::string path;
    std::string value;
    bool startsProgram;  // the value names the program, as the command and the icon do
};

std::vector<WrittenKey> WrittenKeys(const FileType& type) {
    // Quoted for the shell, which reads the command: the program's path and the
    // document's may both hold blanks.
    const std::string program = "\"" + type.program + "\"";
    return {{type.name, type.description, false},
            {type.name + "\\shell\\open\\command", program + " \"%1\"", true},
            {type.name + "\\DefaultIcon", program + ",0", true},
            {type.extension, type.name, false}};
}

bool Lists(const std::vector<std::string>& list, const std::string& item) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& listed) { return EqualIgnoringCase(listed, item); });
}

// Every key that writing `keys` may make, the written ones and those above them, each
// after every key below it.
std::vector<std::string> KeysMadeBy(const std::vector<WrittenKey>& keys) {
    std::vector<std::string> paths;
    for (const WrittenKey& key : keys) {
        for (size_t end = key.path.find('\\');; end = key.path.find('\\', end + 1)) {
            const std::string path = key.path.substr(0, end);
            if (!Lists(paths, path)) paths.push_back(path);
            if (end == std::string::npos) break;
        }
    }
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    return paths;
}

RegistryKey OpenClass(const Classes& classes, const std::string& path, REGSAM access) {
    return RegistryKey::Open(classes.root, classes.Path(path), access | kRegistryView);
}

std::optional<RegistryValue> DefaultValue(const Classes& classes, const std::string& path) {
    const RegistryKey key = OpenClass(classes, path, KEY_QUERY_VALUE);
    return key ? key.ReadValue("") : std::nullopt;
}

// Whether the key still holds what this installation writes there.
bool HoldsWritten(const Classes& classes, const WrittenKey& key, const FileType& type) {
    const RegistryKey opened = OpenClass(classes, key.path, KEY_QUERY_VALUE);
    const std::optional<std::string> value = opened ? opened.ReadString("") : std::nullopt;
    if (!value) return false;
    return key.startsProgram ? CommandStarts(*value, type.program)
                             : EqualIgnoringCase(*value, key.value);
}

std::string RecordPath(const std::string& guid) {
    return std::string(kUninstallKey) + "\\" + guid + "\\" + kEarlierFileTypeKey;
}

// The names of a REG_MULTI_SZ value; none from a value of another type, and none that are
// not text.
std::vector<std::string> ReadList(const std::optional<RegistryValue>& value) {
    std::vector<std::string> items;
    if (!value || value->type != REG_MULTI_SZ) return items;
    std::wstring text(value->bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), value->bytes.data(), text.size() * sizeof(wchar_t));
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find(L'\0', start), text.size());
        if (const std::optional<std::string> item = TryNarrow(text.substr(start, end - start));
            item && !item->empty())
            items.push_back(*item);
        start = end + 1;
    }
    return items;
}

RegistryValue ListValue(const std::vector<std::string>& items) {
    std::wstring text;
    for (const std::string& item : items) text += Wide(item) + L'\0';
    text += L'\0';
    return {REG_MULTI_SZ,
            std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t))};
}

// The open command, whose program tells whose the type is.
const WrittenKey& OpenCommand(const std::vector<WrittenKey>& keys) {
    return keys[1];
}

}  // namespace

std::optional<FileType> ProjectFileType(const InstallerState& state, std::string_view folder,
                                        InstallScope scope) {
    if (!IsRegistrableFormat(state.Format) || FileTypeRefusal(state.Format) ||
        ShortcutRefusal(state.ShortCut) || FileNamePart(state.ShortCut).empty())
        return std::nullopt;
    // The extension is lower-cased by the system's rules.
    return FileType{scope, LowerCase(std::string_view(state.Format).substr(1)),
                    "File" + state.Product, state.Manuf + " File",
                    LinkTarget(folder, state.ShortCut)};
}

void RegisterFileType(const FileType& type, const std::string& guid) {
    const Classes classes = ClassesOf(type.scope);
    const std::vector<WrittenKey> keys = WrittenKeys(type);
    RegistryKey record = RegistryKey::Create(UninstallListRoot(type.scope), RecordPath(guid),
                                             KEY_READ | KEY_WRITE | kRegistryView);
    // A key that holds what this installation writes was written by an earlier one into
    // the same place: what that one noted is what the key held before.
    const std::vector<std::string> earlierMade = ReadList(record.ReadValue(kMadeValue));
    std::vector<std::optional<RegistryValue>> earlier;
    for (const WrittenKey& key : keys)
        earlier.push_back(HoldsWritten(classes, key, type) ? record.ReadValue(key.path)
                                                           : DefaultValue(classes, key.path));
    std::vector<std::string> made;
    for (const std::string& path : KeysMadeBy(keys))
        if (Lists(earlierMade, path) || !OpenClass(classes, path, KEY_QUERY_VALUE))
            made.push_back(path);

    for (const std::string& name : record.ValueNames()) record.DeleteValue(name);
    for (size_t i = 0; i < keys.size(); ++i)
        if (earlier[i]) record.WriteValue(keys[i].path, *earlier[i]);
    record.WriteValue(kMadeValue, ListValue(made));
    record.Flush();

    for (const WrittenKey& key : keys) {
        RegistryKey written =
            RegistryKey::Create(classes.root, classes.Path(key.path), KEY_WRITE | kRegistryView);
        written.WriteString("", key.value);
        written.Flush();
    }
}

bool RemoveFileType(const FileType& type, const std::string& guid, const std::string& uninstaller) {
    const FileTypeGivenBack given = GiveBackFileType(type, guid, uninstaller);
    DeleteEmptyKeys(type.scope, given.madeKeys);
    return given.whole;
}

FileTypeGivenBack GiveBackFileType(const FileType& type, const std::string& guid,
                                   const std::string& uninstaller) {
    const Classes classes = ClassesOf(type.scope);
    const std::vector<WrittenKey> keys = WrittenKeys(type);
    if (!HoldsWritten(classes, OpenCommand(keys), type)) return {};  // another program's now
    std::vector<bool> ours;
    for (const WrittenKey& key : keys) ours.push_back(HoldsWritten(classes, key, type));

    // A record in an entry that names another uninstaller is not this installation's.
    std::optional<RegistryKey> record;
    if (HoldsUninstallEntry(type.scope, guid, uninstaller))
        record.emplace(RegistryKey::Open(UninstallListRoot(type.scope), RecordPath(guid),
                                         KEY_QUERY_VALUE | kRegistryView));
    const auto noted = [&record](const std::string& name) -> std::optional<RegistryValue> {
        return record && *record ? record->ReadValue(name) : std::nullopt;
    };
    bool whole = true;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!ours[i]) continue;
        try {
            RegistryKey key = OpenClass(classes, keys[i].path, KEY_QUERY_VALUE | KEY_SET_VALUE);
            if (!key) throw PlatformError("Cannot open key " + keys[i].path + ".");
            if (const std::optional<RegistryValue> value = noted(keys[i].path))
                key.WriteValue("", *value);
            else
                key.DeleteValue("");
            key.Flush();
        } catch (const PlatformError&) {
            whole = false;
        }
    }
    const std::vector<std::string> made = ReadList(noted(kMadeValue));
    FileTypeGivenBack given{whole, {}};
    for (const std::string& path : KeysMadeBy(keys))
        if (Lists(made, path)) given.madeKeys.push_back(classes.Path(path));
    return given;
}

void DeleteEmptyKeys(InstallScope scope, const std::vector<std::string>& keys) {
    for (const std::string& path : keys) DeleteEmptyKey(ClassesOf(scope).root, path, kRegistryView);
}

}  // namespace kolvane
