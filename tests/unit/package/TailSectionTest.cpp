// The script near a package's end, found without indexing the package: a hint that never
// reads outside the file, whatever its tail holds.
#include "package/TailSection.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kolvane {
namespace {

class Bytes : public ByteSource {
  public:
    explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    void Read(uint64_t offset, char* to, size_t length) const override {
        // Any read past the end fails the test, which makes the guarantee that nothing outside the
        // file is read checkable.
        ASSERT_LE(offset + length, bytes_.size());
        std::memcpy(to, bytes_.data() + offset, length);
    }

  private:
    std::string bytes_;
};

std::string Section(const std::string& upperName, const std::string& payload) {
    // Writes the markers directly from an upper-case name, independent of the marker functions,
    // while the lookup below is given the mixed-case "scriptFile0".
    return "SO!#" + upperName + "\xB6" + payload + "EO!#" + upperName;
}

// Only a whole section that lies entirely within the last window bytes counts, and the later of
// two sections with the same name is the one returned.
TEST(TailSection, FindsTheLastWholeSectionOfTheNameInTheWindow) {
    const std::string image = "MZA" + std::string(100, 'x');
    const std::string script = Section("SCRIPTFILE0", "GUID={1}\r\n");
    const struct {
        const char* what;
        std::string bytes;
        size_t window;
        std::optional<std::string> found;
    } cases[] = {
        {"at the end", image + Section("YOURFILE0", "a") + script, 64, "GUID={1}\r\n"},
        {"before a signature's section",
         image + script + Section("UNINSTALLERSIGNATURE", std::string(30, 's')), 128,
         "GUID={1}\r\n"},
        {"a later one of the name", image + script + Section("SCRIPTFILE0", "late"), 256, "late"},
        {"empty", image + Section("SCRIPTFILE0", ""), 64, ""},
        {"beyond the window", image + script + std::string(100, 'z'), 64, std::nullopt},
        {"cut at its start", script.substr(3), 64, std::nullopt},
        {"only an end marker", image + "EO!#SCRIPTFILE0", 64, std::nullopt},
        {"a window larger than the file", script, 1 << 20, "GUID={1}\r\n"},
        {"nothing at all", "", 64, std::nullopt},
    };
    // The "cut at its start" and "only an end marker" cases show that an end marker without its
    // start marker never yields a payload.
    for (const auto& c : cases)
        EXPECT_EQ(SectionNearEnd(Bytes(c.bytes), "scriptFile0", c.window), c.found) << c.what;
}

}  // namespace
}  // namespace kolvane
