/*
 * Keeps each marker in two orders over the same owned entries: byPosition_ in image order, and
 * byName_ as pointers sorted by name, then key. Insert and Erase change both orders together and
 * take indexes that come from FirstAtOrAfter. MoveBack shifts positions by changing keys, and
 * First searches the name order and turns keys back into positions.
 */
#include "package/MarkerList.h"

#include <algorithm>

namespace kolvane {

bool MarkerList::ByName::operator()(const Entry* a, const Entry* b) const {
    // Keys keep position order, so markers with equal names sort by position.
    const int order = a->marker.Name().compare(b->marker.Name());
    // Keys stand in the order of the positions.
    return order < 0 || (order == 0 && a->key < b->key);
}

bool MarkerList::ByName::operator()(const Entry* a, std::string_view name) const {
    return a->marker.Name() < name;
}

bool MarkerList::ByName::operator()(std::string_view name, const Entry* a) const {
    return name < a->marker.Name();
}

void MarkerList::Clear() {
    byName_.clear();
    byPosition_.clear();
    lift_ = 0;
}

size_t MarkerList::FirstAtOrAfter(uint64_t position) const {
    const auto first = std::lower_bound(
        byPosition_.begin(), byPosition_.end(), position,
        [&](const std::unique_ptr<Entry>& entry, uint64_t at) { return PositionOf(*entry) < at; });
    return static_cast<size_t>(first - byPosition_.begin());
}

void MarkerList::Erase(size_t first, size_t last) {
    if (first >= last) return;
    const auto begin = byPosition_.begin() + static_cast<ptrdiff_t>(first);
    const auto end = byPosition_.begin() + static_cast<ptrdiff_t>(last);
    // Name and key pick out this one entry, so erasing the found iterator removes it and none of
    // its namesakes.
    for (auto entry = begin; entry != end; ++entry) byName_.erase(byName_.find(entry->get()));
    byPosition_.erase(begin, end);
}

void MarkerList::Insert(size_t at, const std::vector<Marker>& batch) {
    std::vector<std::unique_ptr<Entry>> entries;
    entries.reserve(batch.size());
    for (const Marker& marker : batch)
        entries.push_back(std::make_unique<Entry>(Entry{marker.position + lift_, marker}));
    for (const auto& entry : entries) byName_.insert(entry.get());
    byPosition_.insert(byPosition_.begin() + static_cast<ptrdiff_t>(at),
                       std::make_move_iterator(entries.begin()),
                       std::make_move_iterator(entries.end()));
}

void MarkerList::MoveBack(size_t from, uint64_t count) {
    if (from >= byPosition_.size() || count == 0) return;
    // With 10 markers and from = 7, only the three behind lower their keys. With from = 2, the two
    // in front raise theirs and lift_ rises by count, so their positions stay while the rest fall
    // by count.
    if (byPosition_.size() - from <= from) {
        for (size_t index = from; index < byPosition_.size(); ++index)
            byPosition_[index]->key -= count;
    } else {
        for (size_t index = 0; index < from; ++index) byPosition_[index]->key += count;
        lift_ += count;
    }
}

std::optional<uint64_t> MarkerList::First(std::string_view prefix,
                                          const std::function<bool(const Marker&)>& matches) const {
    // The names that begin with `prefix` stand together, from the first that is not smaller.
    std::optional<uint64_t> first;
    for (auto candidate = byName_.lower_bound(prefix);
         candidate != byName_.end() && (*candidate)->marker.Name().starts_with(prefix);
         ++candidate) {
        Marker marker = (*candidate)->marker;
        marker.position = PositionOf(**candidate);
        // Name order is not position order, so every candidate is checked and the smallest
        // matching position kept.
        if ((!first || marker.position < *first) && matches(marker)) first = marker.position;
    }
    return first;
}

}  // namespace kolvane
