/*
 * Turns Windows error codes into message text, and throws PlatformError for a failed file
 * operation, naming what was done and the path.
 */
#include "package/PlatformError_win.h"

#include "package/WideText_win.h"

namespace kolvane {

std::string SystemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer; a zero length means no text, and the code number is used
    // instead.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? Narrow({buffer, length}) : "System error " + std::to_string(code) + ".";
    LocalFree(buffer);
    // Drops the line break and spaces that system messages end with.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

void ThrowFileError(std::string_view what, std::string_view path) {
    // Read first, before building the message can make other calls that replace it.
    const DWORD code = GetLastError();
    throw PlatformError(std::string(what) + " \"" + std::string(path) + "\". " + SystemErrorText(code));
}

}  // namespace kolvane
