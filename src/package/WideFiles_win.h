#pragma once
// The program's file and folder calls, for paths of any name and length. Paths are UTF-8
// everywhere else; here they become UTF-16, and a long one takes the "\\?\" form that the
// wide calls accept. Results are the system's: a handle, a bool or
// attributes, with the thread's last error set on failure.
#include <windows.h>

#include <string>
#include <string_view>

namespace kolvane {

// The path in the form the wide calls take: as it is while short, else made absolute with
// the "\\?\" (or "\\?\UNC\") prefix.
std::wstring WidePath(std::string_view path);

HANDLE OpenPath(std::string_view path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                SECURITY_ATTRIBUTES* security = nullptr);
DWORD AttributesOf(std::string_view path);
bool SetAttributesOf(std::string_view path, DWORD attributes);
bool RemoveFile(std::string_view path);
bool MakeFolder(std::string_view path, SECURITY_ATTRIBUTES* security = nullptr);
bool RemoveFolder(std::string_view path);
bool MovePath(std::string_view from, std::string_view to, DWORD flags);
bool ChangeCurrentFolder(std::string_view path);

// What the system says, whole however long: empty when it cannot say.
std::string FullPathOf(std::string_view path);
std::string ModulePath(HMODULE module = nullptr);
std::string CurrentFolderPath();
std::string TempFolderPath();
// `path` as the system resolves it: full, without the dots and blanks it drops at a name's
// end, and, when it exists, each name in its long form ("C:\PROGRA~1" is "C:\Program
// Files"). `path` itself when the system cannot say.
std::string LongPathOf(std::string_view path);
// The existing `path` with each name that has a short (8.3) form in that form, and without
// the "\\?\" prefix that a long path takes on its way in.
std::string ShortPathOf(std::string_view path);

}  // namespace kolvane
