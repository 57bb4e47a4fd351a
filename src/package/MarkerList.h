#pragma once
// The markers of one kind ("SO!#" or "EO!#") in an image, each with the bytes that follow it
// (the start of a section name): in the order they stand, and sorted by those bytes, so that
// a lookup goes straight to the few whose name can match instead of walking every marker.
//
// A setup of 2,000 files looks up and removes each file's sections in turn, near the front
// of its package; each change here costs in proportion to the markers on the shorter side of
// it (and a logarithm), so such a run stays linear instead of quadratic.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace kolvane {

struct Marker {
    // Enough for every section name the program uses, and its 0xB6.
    static constexpr size_t kNameBytes = 31;

    uint64_t position;
    uint8_t nameLength;                 // fewer than kNameBytes only where the image ends
    std::array<char, kNameBytes> name;  // the bytes behind the prefix

    std::string_view Name() const { return {name.data(), nameLength}; }
};

class MarkerList {
  public:
    void Clear();

    // The index, in position order, of the first marker at or after `position`.
    size_t FirstAtOrAfter(uint64_t position) const;
    // Removes the markers [first, last).
    void Erase(size_t first, size_t last);
    // Inserts `batch`, in position order, before marker `at`; its positions lie between those
    // of the markers around it.
    void Insert(size_t at, const std::vector<Marker>& batch);
    // Moves every marker from index `from` on `count` bytes towards the start; they stay
    // behind the markers before them.
    void MoveBack(size_t from, uint64_t count);

    // The position of the first marker whose name begins with `prefix` and which `matches`;
    // nothing when there is none.
    std::optional<uint64_t> First(std::string_view prefix,
                                  const std::function<bool(const Marker&)>& matches) const;

  private:
    // A marker whose position is key - lift_: a move of the markers in front of a change
    // instead of those behind it raises their keys and lift_, and the others stay as they are.
    struct Entry {
        uint64_t key;
        Marker marker;  // its position is not kept up to date
    };
    struct ByName {
        using is_transparent = void;
        bool operator()(const Entry* a, const Entry* b) const;
        bool operator()(const Entry* a, std::string_view name) const;
        bool operator()(std::string_view name, const Entry* a) const;
    };

    uint64_t PositionOf(const Entry& entry) const { return entry.key - lift_; }

    std::deque<std::unique_ptr<Entry>> byPosition_;
    std::multiset<const Entry*, ByName> byName_;  // then by position
    uint64_t lift_ = 0;
};

}  // namespace kolvane
