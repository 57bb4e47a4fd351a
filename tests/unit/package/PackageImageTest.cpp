// The section store against a naive model of it: every lookup must equal the first
// occurrence of its marker in the whole current image, whatever was done to it before,
// and whether the image starts as bytes in memory or refers to a read-only source.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "package/Markers.h"
#include "package/NearbyReads.h"
#include "package/Sections.h"
#include "script/PackageLayout.h"

namespace kolvane {
namespace {

using namespace std::string_literals;

// The single byte 0xB6 that ends every start marker, between the upper-cased name and the payload.
const std::string kB6(1, '\xB6');

// The model: plain string searches over the flattened image.
bool ModelExtract(const std::string& image, const std::string& name, std::string& data) {
    // Takes the first start marker anywhere and the first end marker anywhere, even one standing
    // before the start, so the model reports the section found whenever its start marker exists.
    const std::string start = SectionStartMarker(name);
    const size_t p = image.find(start);
    if (p == std::string::npos) return false;
    const size_t q = image.find(SectionEndMarker(name));
    const size_t payload = p + start.size();
    // For example, "SO!#A" + kB6 + "xy" + "EO!#A" gives p = 0, payload = 6 and q = 8, so the data
    // is "xy"; an end marker that is missing or that stands before the payload gives empty data.
    data = q != std::string::npos && q >= payload ? image.substr(payload, q - payload) : "";
    return true;
}

// Erases from the first start marker through the end of the first end marker, and does nothing
// when either is absent.
void ModelDelete(std::string& image, const std::string& name) {
    const size_t p = image.find(SectionStartMarker(name));
    const std::string end = SectionEndMarker(name);
    const size_t q = image.find(end);
    // An end marker that ends at or before the start marker blocks the erase, so an early stray
    // end marker keeps the section in place.
    if (p == std::string::npos || q == std::string::npos || q + end.size() <= p) return;
    image.erase(p, q + end.size() - p);
}

// A source that checks and counts what an image reads from it.
class CountingSource : public ByteSource {
  public:
    explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    // Fails the test on any read past the end and records the total and the largest single read,
    // so tests can bound how much and in what sizes an image reads.
    void Read(uint64_t offset, char* to, size_t length) const override {
        EXPECT_LE(offset + length, bytes_.size());
        bytesRead += length;
        largestRead = std::max(largestRead, length);
        std::memcpy(to, bytes_.data() + offset, length);
    }
    // Mutable because Read is const; tests reset these counters before the part they measure.
    mutable uint64_t bytesRead = 0;
    mutable size_t largestRead = 0;

  private:
    std::string bytes_;
};

// An image held in one buffer, read from a source, or appended piece by piece (as a builder
// gets the files of a project): in a thousand pieces at most, of 1 to 9 bytes in a small one.
enum class Backing { Memory, Source, Appended };

// The Memory and Source backings hand over the whole buffer, while Appended makes a default image
// and appends it piece by piece.
PackageImage MakeImage(std::string bytes, Backing backing) {
    if (backing == Backing::Memory) return PackageImage(std::move(bytes));
    if (backing == Backing::Source)
        return PackageImage(std::make_shared<CountingSource>(std::move(bytes)));
    PackageImage image;
    // Pieces are 1 to 9 times scale bytes long, and scale grows by one per 5000 bytes to keep the
    // piece count near a thousand; for 12 bytes, scale is 1 and the pieces are 1, 2, 3, 4 and a
    // last one cut to 2.
    const size_t scale = bytes.size() / 5000 + 1;
    for (size_t pos = 0, cycle = 1; pos < bytes.size(); pos += cycle * scale, cycle = cycle % 9 + 1)
        image.Append(bytes.substr(pos, cycle * scale));
    return image;
}

// Gives each parameter's suffix in the test names; Appended leaves the switch so that every path
// returns a name.
const char* BackingName(Backing backing) {
    switch (backing) {
        case Backing::Memory:
            return "Memory";
        case Backing::Source:
            return "Source";
        case Backing::Appended:
            break;
    }
    return "Appended";
}

// Runs every TEST_P of this fixture once for each of the three backings.
class SectionStoreOver : public testing::TestWithParam<Backing> {
  protected:
    PackageImage Image(std::string bytes) const { return MakeImage(std::move(bytes), GetParam()); }
};

// The lambda names each instance after its backing, so a failure shows which backing it came from.
INSTANTIATE_TEST_SUITE_P(Backings, SectionStoreOver,
                         testing::Values(Backing::Memory, Backing::Source, Backing::Appended),
                         [](const testing::TestParamInfo<Backing>& test) {
                             return std::string(BackingName(test.param));
                         });

std::string Extracted(const PackageImage& image, const std::string& name) {
    // Data starts as "untouched" so that a found section whose data was never written shows up as
    // a mismatch rather than as an empty payload.
    std::string data = "untouched";
    return ExtractSection(image, name, data) ? data : "<missing>";
}

// Names are upper-cased in ASCII only, so bytes above 0x7F pass unchanged; only the start marker
// carries the separator.
TEST(SectionMarkers, UpperCaseAsciiOnlyAndPilcrowSeparator) {
    EXPECT_EQ(SectionStartMarker("jpg0"), "SO!#JPG0" + kB6);
    EXPECT_EQ(SectionEndMarker("YourFile10"), "EO!#YOURFILE10");
    EXPECT_EQ(SectionEndMarker("\xe9z\xb6-1"), "EO!#\xe9Z\xb6-1");
}

// The start marker, the payload and the end marker follow one another with no bytes between them.
TEST(SectionStore, StoresTheDocumentedBytes) {
    PackageImage image;
    AppendSection("jpg0", "ABC", image);
    EXPECT_EQ(image.ToString(), "SO!#JPG0" + kB6 + "ABCEO!#JPG0");
    EXPECT_EQ(Extracted(image, "JPG0"), "ABC");
}

TEST_P(SectionStoreOver, BehavesAsTheFirstOccurrenceOverTheWholeImage) {
    // The lower-case "so!#" and "eo!#" and the stray 0xB6 must not count as markers, because
    // markers are upper case.
    const std::string binary = "MZP\0\0code so!# eo!#\xb6"s;
    const std::string odd = "\0\xb6payload\0\xb6"s;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> appends;  // name, payload
        std::vector<std::string> deletes;
        std::string name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no package", {}, {}, "jpg0", "<missing>"},
        {"bytes 0x00 and 0xB6 survive", {{"YourFile0", odd}}, {}, "yourfile0", odd},
        {"empty payload", {{"license0", ""}}, {}, "license0", ""},
        {"empty name appends nothing", {{"", "x"}}, {}, "", "<missing>"},
        {"first of two wins", {{"jpg0", "one"}, {"jpg0", "two"}}, {}, "jpg0", "one"},
        {"one delete uncovers the second",
         {{"jpg0", "one"}, {"jpg0", "two"}},
         {"jpg0"},
         "jpg0",
         "two"},
        {"two deletes remove both",
         {{"jpg0", "one"}, {"jpg0", "two"}},
         {"jpg0", "jpg0"},
         "jpg0",
         "<missing>"},
        {"slot 1 before slot 10", {{"YourFile1", "a"}, {"YourFile10", "b"}}, {}, "YourFile1", "a"},
        {"slot 10 read after slot 1",
         {{"YourFile1", "a"}, {"YourFile10", "b"}},
         {},
         "YourFile10",
         "b"},
        // Slot 10's end marker begins with slot 1's, and stands first.
        {"slot 1 after slot 10 reads empty",
         {{"YourFile10", "b"}, {"YourFile1", "a"}},
         {},
         "YourFile1",
         ""},
        {"end marker missing", {{"jpg0", "x"}}, {}, "jpg0", "x"},
    };
    // Each case builds the image and the model side by side from the same bytes.
    for (const Case& c : cases) {
        PackageImage image = Image(binary);
        std::string model = binary;
        for (const auto& [name, payload] : c.appends) {
            AppendSection(name, payload, image);
            // The model skips an empty name, as the "empty name appends nothing" case expects of
            // AppendSection.
            if (!name.empty()) model += SectionStartMarker(name) + payload + SectionEndMarker(name);
        }
        for (const std::string& name : c.deletes) {
            DeleteSection(name, image);
            ModelDelete(model, name);
        }
        // The whole image is compared first, so that a wrong lookup is not hidden by a wrong edit.
        EXPECT_EQ(image.ToString(), model) << c.what;
        EXPECT_EQ(Extracted(image, c.name), c.expected) << c.what;
    }
}

TEST_P(SectionStoreOver, StartMarkerWithoutEndMarkerGivesEmptyDataAndDeletesNothing) {
    const std::string bytes = "MZP" + SectionStartMarker("jpg0") + "payload";
    PackageImage image = Image(bytes);
    // Found but empty, as in the model: without an end marker the payload has no end.
    EXPECT_EQ(Extracted(image, "jpg0"), "");
    DeleteSection("jpg0", image);
    // The delete needs both markers, so the bytes stay as they were.
    EXPECT_EQ(image.ToString(), bytes);
}

TEST_P(SectionStoreOver, MissingSectionLeavesDataAlone) {
    PackageImage image = Image("MZP");
    std::string data = "kept";
    EXPECT_FALSE(ExtractSection(image, "scriptFile0", data));
    EXPECT_EQ(data, "kept");
}

TEST_P(SectionStoreOver, RemoveSectionsClearsEveryOccurrenceOfOneName) {
    PackageImage image = Image("MZP");
    for (const char* payload : {"one", "two", "three"}) AppendSection("jpg0", payload, image);
    AppendSection("jpg1", "small", image);
    AppendSection("jpg01", "longer name", image);
    // RemoveSections reports true when it removed at least one occurrence, and a second call that
    // finds none reports false.
    EXPECT_TRUE(RemoveSections("jpg0", image));
    EXPECT_EQ(Extracted(image, "jpg0"), "<missing>");
    // jpg1 and jpg01 stay: "EO!#JPG0" begins "EO!#JPG01", but no start marker of jpg0 remains by
    // the time it could matter.
    EXPECT_EQ(Extracted(image, "jpg1"), "small");
    EXPECT_EQ(Extracted(image, "jpg01"), "longer name");
    EXPECT_FALSE(RemoveSections("jpg0", image));

    // A start marker without its end marker cannot be deleted: no endless loop.
    PackageImage broken = Image("MZP" + SectionStartMarker("jpg0") + "x");
    // A start marker with no end marker can never be removed, so this returns false at once
    // instead of looping.
    EXPECT_FALSE(RemoveSections("jpg0", broken));
}

TEST_P(SectionStoreOver, MarkersFormedAcrossChangesAreFound) {
    // Deleting a section joins "SO" and "!#JPG0\xB6" into a marker ahead of the real one.
    PackageImage image =
        Image("xxSO" + SectionStartMarker("cut") + SectionEndMarker("cut") + "!#JPG0" + kB6 +
              "early" + SectionStartMarker("jpg0") + "late" + SectionEndMarker("jpg0"));
    // Before the delete, the only whole jpg0 start marker is the real one.
    EXPECT_EQ(Extracted(image, "jpg0"), "late");
    DeleteSection("cut", image);
    // The delete removes the cut section and leaves "xxSO!#JPG0" + kB6 + "early...", so the new
    // marker at offset 2 comes first and its payload runs up to the one end marker.
    EXPECT_EQ(Extracted(image, "jpg0"), "early" + SectionStartMarker("jpg0") + "late");

    // It can also complete the name behind a prefix that stood before the deleted section.
    PackageImage joined = Image("xxSO!#JP" + SectionStartMarker("cut") + SectionEndMarker("cut") +
                                "G0" + kB6 + "joined" + SectionEndMarker("jpg0"));
    // "SO!#JP" and "G0" + kB6 are split by the cut section, so no start marker exists until the
    // delete joins them.
    EXPECT_EQ(Extracted(joined, "jpg0"), "<missing>");
    DeleteSection("cut", joined);
    EXPECT_EQ(Extracted(joined, "jpg0"), "joined");

    // An append can complete a marker whose first bytes end the old image.
    PackageImage tail = Image("MZP...S");
    // The start marker's "S" ends the old image and the rest arrives in this append.
    tail.Append("O!#A" + kB6 + "data" + SectionEndMarker("a"));
    EXPECT_EQ(Extracted(tail, "a"), "data");

    // Changing one byte (as the role marker is changed) can make or break a marker.
    PackageImage edited = Image("xxSO!#A" + kB6 + "1" + SectionEndMarker("a"));
    // Offset 2 holds the marker's "S"; replacing it with 'Z' breaks the marker.
    edited.SetByte(2, 'Z');
    EXPECT_EQ(Extracted(edited, "a"), "<missing>");
    edited.SetByte(2, 'S');
    EXPECT_EQ(Extracted(edited, "a"), "1");
    // So can changing a byte of the name behind a prefix.
    edited.SetByte(6, 'B');
    EXPECT_EQ(Extracted(edited, "a"), "<missing>");
    EXPECT_EQ(Extracted(edited, "b"), "");
    edited.SetByte(6, 'A');
    EXPECT_EQ(Extracted(edited, "a"), "1");
}

TEST_P(SectionStoreOver, RandomEditsAgreeWithTheModel) {
    // A fixed seed keeps every round the same from run to run.
    std::mt19937 random(7);
    // Names longer than the bytes indexed with a marker are compared beyond them.
    const std::string longName = "ALongerNameThanTheIndexedBytesHold";
    const std::vector<std::string> names = {"a",          "A1", "a10",          "YourFile1",
                                            "YourFile10", "b",  longName + "1", longName};
    // Marker fragments, the separator, a zero byte and name pieces, so that random images and
    // edits often form partial, overlapping or newly joined markers.
    const std::vector<std::string> pieces = {"SO!#",
                                             "EO!#",
                                             "S",
                                             "O!",
                                             "#",
                                             "A",
                                             "1",
                                             "0",
                                             kB6,
                                             "x",
                                             "YOURFILE1",
                                             std::string(1, '\0'),
                                             AsciiUpper(longName)};
    // 300 rounds, each starting from twelve random pieces and taking twenty random steps.
    for (int round = 0; round < 300; ++round) {
        std::string model;
        for (int i = 0; i < 12; ++i) model += pieces[random() % pieces.size()];
        PackageImage image = Image(model);
        for (int step = 0; step < 20; ++step) {
            const std::string& name = names[random() % names.size()];
            // Each step appends a section, deletes one, changes a single byte, or checks a lookup
            // against the model.
            switch (random() % 4) {
                case 0: {
                    std::string payload;
                    for (int i = 0; i < 3; ++i) payload += pieces[random() % pieces.size()];
                    AppendSection(name, payload, image);
                    model += SectionStartMarker(name) + payload + SectionEndMarker(name);
                    break;
                }
                case 1:
                    DeleteSection(name, image);
                    ModelDelete(model, name);
                    break;
                case 2:
                    // Skipped on an empty image, where the modulo would divide by zero.
                    if (!model.empty()) {
                        const size_t pos = random() % model.size();
                        // The first byte of a piece, so the new byte is one that can make or break
                        // a marker.
                        const char byte = pieces[random() % pieces.size()][0];
                        image.SetByte(pos, static_cast<uint8_t>(byte));
                        model[pos] = byte;
                    }
                    break;
                default: {
                    std::string expected = "untouched";
                    const bool found = ModelExtract(model, name, expected);
                    EXPECT_EQ(Extracted(image, name), found ? expected : "<missing>");
                }
            }
            // ASSERT ends the test at the first step where the bytes diverge, and reports the
            // round and step.
            ASSERT_EQ(image.ToString(), model) << "round " << round << " step " << step;
        }
        // At each round's end every name is looked up, including names no step touched.
        for (const std::string& name : names) {
            std::string expected;
            const bool found = ModelExtract(model, name, expected);
            ASSERT_EQ(Extracted(image, name), found ? expected : "<missing>") << "round " << round;
        }
    }
}

// A setup's run looks up each slot's sections in turn and the uninstaller is made by
// removing them slot after slot, near the front of what is left of the package.
TEST_P(SectionStoreOver, ManySlotsLookedUpAndRemovedInTurnAgreeWithTheModel) {
    namespace layout = package_sections;
    // One jpg0 section, then a file-name section and a file section for each of 300 slots, then
    // the script section.
    std::string model = "MZP" + SectionStartMarker("jpg0") + "picture" + SectionEndMarker("jpg0");
    // File payloads are slot % 7 bytes of 'x', so every seventh one is empty.
    for (int slot = 0; slot < 300; ++slot)
        model +=
            SectionStartMarker(layout::SlotSection(layout::kFileName, slot)) + "f" +
            std::to_string(slot) + SectionEndMarker(layout::SlotSection(layout::kFileName, slot)) +
            SectionStartMarker(layout::SlotSection(layout::kFile, slot)) +
            std::string(slot % 7, 'x') + SectionEndMarker(layout::SlotSection(layout::kFile, slot));
    model += SectionStartMarker("scriptFile0") + "Project=p" + SectionEndMarker("scriptFile0");
    PackageImage image = Image(model);
    // The loop runs to slot 300, which has no sections, so the missing case is checked as well.
    for (int slot = 0; slot < 301; ++slot)
        for (std::string_view kind : {layout::kFileName, layout::kFile}) {
            const std::string name = layout::SlotSection(kind, slot);
            std::string expected;
            const bool found = ModelExtract(model, name, expected);
            ASSERT_EQ(Extracted(image, name), found ? expected : "<missing>") << name;
        }
    for (int slot = 0; slot < 301; ++slot)
        for (std::string_view kind : {layout::kFileName, layout::kFile}) {
            const std::string name = layout::SlotSection(kind, slot);
            // RemoveSections takes every occurrence, so the model repeats ModelDelete until the
            // image stops changing.
            RemoveSections(name, image);
            for (std::string before; before != model;) {
                before = model;
                ModelDelete(model, name);
            }
            // After every removal, the script section behind all the slots must still read back
            // whole.
            ASSERT_EQ(Extracted(image, "scriptFile0"), "Project=p") << name;
        }
    EXPECT_EQ(image.ToString(), model);
    // Only the jpg0 and script sections remain once every slot has been removed.
    EXPECT_EQ(model, "MZP" + SectionStartMarker("jpg0") + "picture" + SectionEndMarker("jpg0") +
                         SectionStartMarker("scriptFile0") + "Project=p" +
                         SectionEndMarker("scriptFile0"));
}

// The index reads an image in windows of kReadChunk bytes: a marker, or the name behind
// it, may straddle two of them, as may the end marker.
TEST_P(SectionStoreOver, MarkersAcrossReadWindowsAreFound) {
    const size_t window = PackageImage::kReadChunk;
    for (const std::string name : {"jpg0", "ALongerNameThanTheIndexedBytesHold0"}) {
        const std::string section = SectionStartMarker(name) + "payload" + SectionEndMarker(name);
        // At the first value, the end marker begins exactly at window; as at grows, the boundary
        // falls inside the payload, then inside the start marker and its name, until at window + 1
        // the whole section lies past it.
        for (size_t at = window - name.size() - 12; at <= window + 1; ++at) {
            const std::string before(at, 'x');
            PackageImage image = Image(before + section + "tail");
            ASSERT_EQ(Extracted(image, name), "payload") << name << " at " << at;
            DeleteSection(name, image);
            // Only the filler and the four bytes of "tail" are left.
            ASSERT_EQ(image.Size(), before.size() + 4) << name << " at " << at;
            ASSERT_EQ(Extracted(image, name), "<missing>") << name << " at " << at;
        }
    }
}

TEST(SourceImage, LookupsReadNothingAndPassesReadOnlyTheirBytesInBoundedChunks) {
    // A payload of more than three windows, made of the separator byte itself, which must not
    // confuse the index.
    const std::string big(3 * PackageImage::kReadChunk + 5, '\xB6');
    const std::string bytes = "MZA" + std::string(1000, 'p') + SectionStartMarker("YourFileName0") +
                              "big.bin" + SectionEndMarker("YourFileName0") +
                              SectionStartMarker("YourFile0") + big +
                              SectionEndMarker("YourFile0") + SectionStartMarker("scriptFile0") +
                              "Project=p" + SectionEndMarker("scriptFile0");
    auto source = std::make_shared<CountingSource>(bytes);
    PackageImage image(source);
    // Building an image from a source reads it, but never in one read much larger than a window.
    EXPECT_LE(source->largestRead, PackageImage::kReadChunk + 64);

    source->bytesRead = 0;
    // From here FindSection and a failing lookup read nothing from the source; extracting the
    // script then reads only its 9 payload bytes, "Project=p".
    const std::optional<SectionPayload> payload = FindSection(image, "YourFile0");
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->length, big.size());
    EXPECT_FALSE(FindSection(image, "YourFile1"));
    EXPECT_EQ(source->bytesRead, 0u);
    EXPECT_EQ(Extracted(image, "scriptFile0"), "Project=p");
    EXPECT_EQ(source->bytesRead, 9u);

    source->bytesRead = 0;
    source->largestRead = 0;
    std::string streamed;
    size_t largestChunk = 0;
    // Streams the payload range in chunks of at most one window and reads exactly the payload's
    // bytes.
    image.ForEachChunk(
        [&](const char* data, size_t size) {
            streamed.append(data, size);
            largestChunk = std::max(largestChunk, size);
        },
        payload->position, payload->length);
    EXPECT_TRUE(streamed == big);
    EXPECT_LE(largestChunk, PackageImage::kReadChunk);
    EXPECT_EQ(source->bytesRead, big.size());

    // A changed byte is held on its own: a whole pass reads every other byte once.
    image.SetByte(2, 'U');
    source->bytesRead = 0;
    std::string expected = bytes;
    expected[2] = 'U';
    EXPECT_TRUE(image.ToString() == expected);
    // A whole pass reads every byte but the changed one, whose value the image holds itself.
    EXPECT_EQ(source->bytesRead, bytes.size() - 1);
}

TEST(SourceImage, APassInsideAPassKeepsItsOwnBytes) {
    std::string bytes(3 * PackageImage::kReadChunk, '\0');
    // A varying pattern, so that a chunk taken from the wrong place or the wrong pass would not
    // compare equal.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 / 3);
    const PackageImage image(std::make_shared<CountingSource>(bytes));
    const uint64_t half = bytes.size() / 2;
    std::string outer, inner;
    image.ForEachChunk(
        [&](const char* data, size_t size) {
            // On the first outer chunk, a full inner pass from half to the end runs before the
            // outer data is appended, so the outer chunk's buffer must still hold its bytes after
            // the nested pass.
            if (inner.empty())
                image.ForEachChunk(
                    [&](const char* more, size_t count) { inner.append(more, count); }, half);
            outer.append(data, size);
        },
        0, half);
    EXPECT_TRUE(outer == bytes.substr(0, half));
    EXPECT_TRUE(inner == bytes.substr(half));
}

// A source read from the background scan and the test at once: it keeps no counters.
class StringSource : public ByteSource {
  public:
    StringSource(std::string bytes, uint64_t failFrom = UINT64_MAX)
        : bytes_(std::move(bytes)), failFrom_(failFrom) {}
    uint64_t Size() const override { return bytes_.size(); }
    void Read(uint64_t offset, char* to, size_t length) const override {
        // Throws for any read that reaches past failFrom; the default of UINT64_MAX never fails.
        if (offset + length > failFrom_) throw std::runtime_error("Cannot read file \"x\".");
        std::memcpy(to, bytes_.data() + offset, length);
    }

  private:
    std::string bytes_;
    uint64_t failFrom_;
};

TEST(SourceImage, ALargeSourceIndexedInTheBackgroundAgreesWithTheModel) {
    const size_t window = PackageImage::kReadChunk;
    // The image is longer than kBackgroundIndexFrom, which the test name ties to indexing in the
    // background.
    std::string bytes = "MZA" + std::string(PackageImage::kBackgroundIndexFrom, 'x');
    // Sections at the front, across a read window's end, and a marker cut off by the end.
    bytes.replace(
        10, 0, SectionStartMarker("scriptFile0") + "Project=p" + SectionEndMarker("scriptFile0"));
    // When it is inserted, the 14-byte start marker "SO!#YOURFILE7" + kB6 has 6 bytes before the
    // fifth window's end and 8 bytes after it.
    const size_t across = 5 * window - 6;
    bytes.replace(across, 0,
                  SectionStartMarker("YourFile7") + "seven" + SectionEndMarker("YourFile7"));
    // A trailing start marker with no end marker, which the model reports found with empty data.
    bytes += SectionStartMarker("YourFileName7");
    // A marker across the middle, where the scan is cut in two.
    const std::string middle =
        SectionStartMarker("YourFile9") + "nine" + SectionEndMarker("YourFile9");
    // Inserted at half the final size minus 2, so the final image's midpoint falls 2 bytes into
    // this start marker.
    bytes.insert((bytes.size() + middle.size()) / 2 - 2, middle);
    // YourFile8 occurs nowhere, so it checks the missing case.
    const std::vector<std::string> names = {"scriptFile0", "YourFile7", "YourFileName7",
                                            "YourFile8", "YourFile9"};

    PackageImage image(std::make_shared<StringSource>(bytes));
    EXPECT_EQ(image.ByteAt(2), 'A');  // while the scan may still run
    for (const std::string& name : names) {
        std::string expected;
        const bool found = ModelExtract(bytes, name, expected);
        EXPECT_EQ(Extracted(image, name), found ? expected : "<missing>") << name;
    }
    DeleteSection("YourFile7", image);
    ModelDelete(bytes, "YourFile7");
    EXPECT_EQ(Extracted(image, "YourFile7"), "<missing>");
    // After a delete during or after the scan, the whole image must still equal the edited model.
    EXPECT_TRUE(image.ToString() == bytes);
}

TEST(SourceImage, ALargeSourceThatCannotBeReadFailsEveryLookupAndChange) {
    const std::string bytes = "MZA" + std::string(PackageImage::kBackgroundIndexFrom, 'x') +
                              SectionStartMarker("a") + "1" + SectionEndMarker("a");
    // Reads fail from three windows on, and the only section lies beyond that.
    PackageImage image(std::make_shared<StringSource>(bytes, 3 * PackageImage::kReadChunk));
    // A second attempt throws again, so a failed scan never turns into an empty index that would
    // report the section missing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(FindSection(image, "a"), std::runtime_error) << attempt;
        EXPECT_THROW(DeleteSection("a", image), std::runtime_error) << attempt;
    }
    // The failed changes leave the size at that of the source.
    EXPECT_EQ(image.Size(), bytes.size());
}

// A large program file read slowly, as from a network share, with a section at its end.
class SlowSource : public ByteSource {
  public:
    // Eight times the background threshold, so the scan has many slow reads to make.
    static constexpr uint64_t kSize = 8 * PackageImage::kBackgroundIndexFrom;
    uint64_t Size() const override { return kSize; }
    // Each read is counted and sleeps 5 ms, fills the buffer with 'x', and then writes in whatever
    // part of kEnd falls inside the range read.
    void Read(uint64_t offset, char* to, size_t length) const override {
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::memset(to, 'x', length);
        // Byte i of kEnd sits at kSize - kEnd.size() + i and is copied only when that offset lies
        // in [offset, offset + length).
        for (size_t i = 0; i < kEnd.size(); ++i)
            if (offset <= kSize - kEnd.size() + i && kSize - kEnd.size() + i < offset + length)
                to[kSize - kEnd.size() + i - offset] = kEnd[i];
    }
    static inline const std::string kEnd = SectionStartMarker("a") + "1" + SectionEndMarker("a");
    // Atomic because the background scan and the test both touch it.
    mutable std::atomic<int> reads{0};
};

// A program that ends (or loads its file again) while its file is scanned does not read it
// to its end; an image that was moved takes the scan along.
TEST(SourceImage, TheBackgroundScanStopsWhenItsImageGoes) {
    // A scan that reached the end would need at least this many reads of one window each.
    const int wholeScan = static_cast<int>(SlowSource::kSize / PackageImage::kReadChunk);
    {
        const auto source = std::make_shared<SlowSource>();
        { const PackageImage image(source); }
        // Each half of the scan ends the read it is in.
        EXPECT_LE(source->reads, 4);
    }
    {
        const auto source = std::make_shared<SlowSource>();
        PackageImage image(source);
        // Assign replaces the bytes, so the scan over the old source stops, as the count shows.
        image.Assign("MZA");
        EXPECT_LE(source->reads, 4);
    }
    const auto source = std::make_shared<SlowSource>();
    // Built in place and then moved; destroying the moved-from object must not stop the scan,
    // because the section at the very end is still found.
    std::optional<PackageImage> first(std::in_place, source);
    const PackageImage image = std::move(*first);
    first.reset();
    EXPECT_EQ(Extracted(image, "a"), "1");
    EXPECT_GE(source->reads, wholeScan);
}

TEST(NearbyReads, ServesEveryReadAsTheSourceAndSmallNearbyOnesFromOneBlock) {
    std::string bytes(3 * NearbyReads::kBlock + 1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 / 5);
    auto source = std::make_shared<CountingSource>(bytes);
    const NearbyReads reads(source);

    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        // Small and large reads, across block boundaries and up to the end.
        const size_t length = random() % 3 ? random() % 200 : random() % (2 * NearbyReads::kSmall);
        // The offset keeps every read inside the bytes, so some reads end exactly at the end.
        const uint64_t offset = random() % (bytes.size() - length + 1);
        std::string got(length, '?');
        reads.Read(offset, got.data(), length);
        ASSERT_TRUE(got == bytes.substr(offset, length)) << offset << " " << length;
    }

    const NearbyReads fresh(source);
    // The start of the third block; the reads go there, then to offset 9 in the first block, then
    // back.
    const uint64_t block = 2 * NearbyReads::kBlock;
    source->bytesRead = 0;
    for (uint64_t offset : {block + 5, block + 900, block + 40, uint64_t{9}, block + 3000}) {
        char got[32];
        fresh.Read(offset, got, sizeof got);
        EXPECT_EQ(std::string(got, sizeof got), bytes.substr(offset, sizeof got));
    }
    // Two blocks are kept: the one in use and the one before it.
    EXPECT_EQ(source->bytesRead, 2 * NearbyReads::kBlock);
}

TEST(FileSource, ReadsTheFileAndNamesOneThatCannotBeOpened) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "kolvane-file-source.bin").string();
    const std::string bytes =
        "MZP" + SectionStartMarker("a") + std::string(1, '\0') + SectionEndMarker("a");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is opened.
    std::ofstream(path, std::ios::binary) << bytes;
    {
        // The image is released in this block before the file is removed.
        PackageImage image(OpenFileSource(path));
        EXPECT_EQ(image.ToString(), bytes);
        EXPECT_EQ(Extracted(image, "a"), std::string(1, '\0'));
    }
    std::filesystem::remove(path);
    try {
        // Once the file is gone, opening it must throw, and the message must name the path in
        // quotes.
        OpenFileSource(path);
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot open file \"" + path + "\""),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace kolvane
