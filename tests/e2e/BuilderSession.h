#pragma once
// A copy of the builder operated by a test, and small helpers for the files tests prepare.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Driver.h"
#include "builder/CreateIds.h"

namespace kolvane::e2e {

inline constexpr char kBuilderCaption[] = "Kolvane Installer version Beta 2.0";
inline const std::regex kGuidPattern("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");

// A copy of the builder started in `folder`, which the test has prepared; `patience` for a
// start-up load of a large project.
struct Builder {
    explicit Builder(const std::string& programFolder,
                     std::chrono::milliseconds patience = kPatience)
        : folder(programFolder),
          process(CopyProgram(folder)),
          window(process.WaitForWindow("TFormCreating", kBuilderCaption, patience)) {}
    ~Builder() { PostMessageA(window, WM_CLOSE, 0, 0); }

    HWND operator[](ControlId id) const { return Control(window, id); }
    std::string Field(ControlId id) const { return Text(Control(window, id)); }
    void ExpectFields(std::initializer_list<std::pair<BuilderId, std::string>> fields) const {
        for (const auto& [id, expected] : fields)
            EXPECT_EQ(Field(id), expected) << "control " << static_cast<int>(id);
    }
    // A button whose handler runs to its end without a dialog.
    void Press(ControlId buttonId) const { ClickAndWait(Control(window, buttonId)); }
    // A button that opens a dialog.
    void Open(ControlId buttonId) const { Click(Control(window, buttonId)); }

    std::string folder;
    Process process;
    HWND window;
};

// Presses "Compile" and answers the box it ends with.
inline MessageBoxSeen Compile(const Builder& builder,
                              std::chrono::milliseconds patience = kPatience) {
    builder.Open(BuilderId::ButCompile);
    MessageBoxSeen box = WaitForMessageBox(builder.process, patience);
    Press(box);
    Sync(builder.window);
    return box;
}

inline std::string Fixture(const std::string& name) {
    std::string path = std::string(KOLVANE_FIXTURES_DIR) + "/" + name;
    return ReadFileBytes(path);
}

inline void WriteSizedFile(const std::string& path, size_t size) {
    WriteFileBytes(path, std::string(size, 'k'));
}

inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace kolvane::e2e
