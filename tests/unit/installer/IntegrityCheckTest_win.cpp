// The background check of the program's own file ends with the program, whatever it has
// read so far.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "installer/IntegrityCheck_win.h"
#include "package/PackageImage.h"

namespace kolvane {
namespace {

// A large file read slowly, as from a network share; no program, so the check calls it
// damaged once it has read it whole.
class SlowSource : public ByteSource {
  public:
    static constexpr uint64_t kChunks = 64;
    uint64_t Size() const override { return kChunks * PackageImage::kReadChunk; }
    void Read(uint64_t, char* to, size_t length) const override {
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::memset(to, 'x', length);
    }
    mutable std::atomic<int> reads{0};
};

TEST(IntegrityCheck, EndsWithinOneReadWhenTheProgramEndsAndOtherwiseReadsTheWholeFile) {
    const auto stopped = std::make_shared<SlowSource>();
    {
        IntegrityCheck check;
        check.Start(stopped);
    }
    EXPECT_LE(stopped->reads, 1);

    const auto whole = std::make_shared<SlowSource>();
    IntegrityCheck check;
    check.Start(whole);
    EXPECT_EQ(check.Result(), Integrity::Damaged);
    EXPECT_TRUE(check.Done());
    EXPECT_EQ(whole->reads, static_cast<int>(SlowSource::kChunks));

    IntegrityCheck missing;
    missing.Start("Z:\\no such folder\\setup.exe");
    EXPECT_TRUE(missing.Done());
    EXPECT_EQ(missing.Result(), Integrity::Damaged);
}

}  // namespace
}  // namespace kolvane
