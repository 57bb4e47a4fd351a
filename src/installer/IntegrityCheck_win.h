#pragma once
// The check of the running program's own file, done in the background from start-up on
// so that the first pages show at once; a run that is about to change something waits
// for its result.
#include <string>
#include <thread>

#include "package/ChecksumVerifier.h"

namespace kolvane {

class IntegrityCheck {
public:
    IntegrityCheck() = default;
    IntegrityCheck(const IntegrityCheck&) = delete;
    IntegrityCheck& operator=(const IntegrityCheck&) = delete;
    ~IntegrityCheck();

    void Start(const std::string& path);
    // Waits for the check when it still runs; Unchecked when it was never started.
    Integrity Result();

private:
    std::thread worker_;
    Integrity result_ = Integrity::Unchecked;
};

}  // namespace kolvane
