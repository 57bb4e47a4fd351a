#pragma once
// Everything a commit changes besides the bytes of the resource section, decided before the
// file is touched: how far the file data behind the section moves, every header field to
// write, and the certificate table to drop. A commit that cannot be planned leaves the
// file as it was.
#include <optional>
#include <vector>

#include "iconchanger/ImageLayout.h"

namespace kolvane::iconchanger {

struct HeaderWrite {
    uint64_t position;  // in the file as it stood before the commit
    uint32_t value;
};

struct CommitPlan {
    uint64_t oldRawEnd = 0;  // end of the resource section's file data: the file moves here
    int64_t rawDelta = 0;    // by this many bytes
    std::optional<Extent> certificate;  // file bytes to cut out before that
    std::vector<HeaderWrite> writes;

    // Where a position of the file before the commit stands after it.
    uint64_t Moved(uint64_t position) const;
};

// The plan for giving the resource section `newSize` bytes. None when the commit would
// break the program: a section that code may address would move in memory, or a file
// position would have to move twice. Throws MalformedImage when a moved field would leave
// 32 bits.
//
// What moves in the file is decided by file position: every position at or behind the
// section's old end of file data. What moves in memory is decided by address: everything
// above the section's address. A section may move in memory only when nothing but the
// headers addresses it (see MayMoveInMemory in the .cpp).
std::optional<CommitPlan> PlanCommit(const ByteRange& view, const PeHeaders& pe, unsigned resource,
                                     uint64_t newSize);

}  // namespace kolvane::iconchanger
