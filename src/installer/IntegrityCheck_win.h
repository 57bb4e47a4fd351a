#pragma once
// The check of the running program's own file, done in the background from start-up on
// so that the first pages show at once; a run that is about to change something waits
// for its result. The check stops when it is no longer wanted: a setup cancelled while a
// large file is checked ends at once instead of reading on.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "package/ByteSource.h"
#include "package/ChecksumVerifier.h"

namespace kolvane {

class IntegrityCheck {
public:
    IntegrityCheck() = default;
    IntegrityCheck(const IntegrityCheck&) = delete;
    IntegrityCheck& operator=(const IntegrityCheck&) = delete;
    // Stops a check that still runs, within one read, and waits for it.
    ~IntegrityCheck();

    // A file that cannot be opened counts as damaged.
    void Start(const std::string& path);
    void Start(std::shared_ptr<const ByteSource> source);
    // Whether the result is there; Result() then returns at once.
    bool Done() const { return done_; }
    // Waits for the check when it still runs; Unchecked when it was never started.
    Integrity Result();

private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread worker_;
  Integrity result_ = Integrity::Unchecked;
};

}  // namespace kolvane
