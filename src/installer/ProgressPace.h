#pragma once
// The runs show their progress after every file, and each showing repaints. With many small
// files the repaints would take longer than the files themselves, so a run shows its progress
// at this pace: at the first file, then whenever the eye could notice a change, and always
// its last state when it ends.
#include <chrono>

namespace kolvane {

class ProgressPace {
  public:
    // True at the first call, then once kInterval has passed since it was last true.
    bool Due() {
        const auto now = std::chrono::steady_clock::now();
        if (started_ && now - last_ < kInterval) return false;
        started_ = true;
        last_ = now;
        return true;
    }

  private:
    static constexpr std::chrono::milliseconds kInterval{100};
    bool started_ = false;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace kolvane
