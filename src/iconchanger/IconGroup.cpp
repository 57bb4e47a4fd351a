// Main icon group replacement: an .ico file becomes one RT_GROUP_ICON resource and one
// RT_ICON resource per image, all in the given language.
#include <algorithm>
#include <vector>

#include "iconchanger/IconChangerUnit.h"
#include "package/Utf8.h"
#include "package/PeImage.h"

namespace kolvane::iconchanger {

namespace {

// Where the search for free RT_ICON ids begins when the group being replaced had no images whose
// ids could be reused.
constexpr uint16_t kFirstIconId = 50;
constexpr uint64_t kIconDirSize = 6;
constexpr uint64_t kIconFileEntrySize = 16;  // ... dwBytesInRes, dwImageOffset
constexpr uint64_t kGroupEntrySize = 14;     // ... dwBytesInRes, nID
// An entry's first 12 bytes match in the .ico file and in the group and are copied as they stand;
// a file entry then holds a 4-byte image offset, a group entry the 2-byte nID, as the asserts
// check.
constexpr uint64_t kSharedEntryBytes = 12;   // bWidth through dwBytesInRes
static_assert(kSharedEntryBytes + 4 == kIconFileEntrySize);
static_assert(kSharedEntryBytes + 2 == kGroupEntrySize);

ByteRange Bytes(std::string& text) {
    return {reinterpret_cast<uint8_t*>(text.data()), text.size()};
}

// The nID values of a stored group, in entry order; a group cut short lists what fits.
std::vector<uint16_t> GroupIconIds(std::span<const uint8_t> group) {
    std::vector<uint16_t> ids;
    if (group.size() < kIconDirSize) return ids;
    const ByteRange bytes(const_cast<uint8_t*>(group.data()), group.size());
    // The header's count at offset 4 is believed only as far as whole entries fit: 34 bytes
    // claiming 5 entries give (34 - 6) / 14 = 2 ids.
    const uint64_t count =
        std::min<uint64_t>(bytes.U16(4), (group.size() - kIconDirSize) / kGroupEntrySize);
    for (uint64_t i = 0; i < count; ++i)
        ids.push_back(bytes.U16(kIconDirSize + kGroupEntrySize * i + kSharedEntryBytes));
    return ids;
}

}  // namespace

bool GetIconGroup(const TResUpdate& update, const ResKey& name, uint16_t language,
                  std::span<const uint8_t>& bytes) {
    return GetResData(update, kRtGroupIcon, name, language, bytes);
}

uint32_t NextFreeIconId(const TResUpdate& update, uint32_t& start) {
    for (const TResItem* type = update.Root->FirstChild.get(); type; type = type->Next.get()) {
        // Only the first numeric RT_ICON type directory is searched; without one, start comes back
        // unchanged.
        if (!type->IsDir || !type->Name.empty() || type->Id != kRtIcon) continue;
        // One pass in list order bumps start whenever it meets an id equal to it: ids 50, 51, 53
        // from start 50 give 52.
        for (const TResItem* icon = type->FirstChild.get(); icon; icon = icon->Next.get())
            if (icon->Name.empty() && static_cast<uint32_t>(icon->Id) == start) ++start;
        break;
    }
    return start;
}

bool DeleteIconGroup(TResUpdate& update, const ResKey& name, uint16_t language) {
    std::span<const uint8_t> group;
    // Without a readable group there is nothing to delete, and the call succeeds.
    if (!GetIconGroup(update, name, language, group)) return true;
    // The group's bytes live in the mapping or in the item about to be removed.
    const std::vector<uint16_t> ids = GroupIconIds(group);
    if (!UpdateRes(update, kRtGroupIcon, name, language, nullptr, 0)) return false;
    bool ok = true;
    // UpdateRes stands before the && so every image is deleted even after one fails; any failure
    // makes the result false.
    for (uint16_t id : ids) ok = UpdateRes(update, kRtIcon, id, language, nullptr, 0) && ok;
    return ok;
}

bool LoadIconGroupFromFile(TResUpdate& update, const ResKey& name, uint16_t language,
                           const std::u16string& iconFile) {
    try {
        std::string icon;
        // An unreadable file, or one shorter than its 6-byte header, fails before the update is
        // changed.
        if (!ReadWholeFile(iconFile, icon) || icon.size() < kIconDirSize) return false;
        const ByteRange file = Bytes(icon);
        const uint16_t count = file.U16(4);
        // The entries must follow the header whole: 3 images need bytes 6 to 54.
        if (!file.Has(kIconDirSize, kIconFileEntrySize * count)) return false;
        // Every image must lie inside the file before anything is deleted.
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t entry = kIconDirSize + kIconFileEntrySize * i;
            // Each entry's dwBytesInRes at +8 and dwImageOffset at +12 must name bytes inside the
            // file.
            if (!file.Has(file.U32(entry + 12), file.U32(entry + 8))) return false;
        }

        std::span<const uint8_t> oldGroup;
        std::vector<uint16_t> oldIds;
        if (GetIconGroup(update, name, language, oldGroup)) oldIds = GroupIconIds(oldGroup);
        // The old group's ids go to the first new images in entry order; further images get free
        // ids searched upward from the old group's lowest id, or from 50 when it had none.
        uint32_t start =
            oldIds.empty() ? kFirstIconId : *std::min_element(oldIds.begin(), oldIds.end());
        // The result is not checked: the writes below go ahead whether or not the old group and
        // its images could be removed.
        DeleteIconGroup(update, name, language);

        // Zero-filled, sized for the 6-byte header and one 14-byte entry per image.
        std::string group(kIconDirSize + kGroupEntrySize * count, '\0');
        const ByteRange groupBytes = Bytes(group);
        std::copy_n(file.At(0, kIconDirSize), kIconDirSize, groupBytes.At(0, kIconDirSize));
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t from = kIconDirSize + kIconFileEntrySize * i;
            const uint64_t to = kIconDirSize + kGroupEntrySize * i;
            std::copy_n(file.At(from, kSharedEntryBytes), kSharedEntryBytes,
                        groupBytes.At(to, kSharedEntryBytes));
            const uint32_t id = i < oldIds.size() ? oldIds[i] : NextFreeIconId(update, start);
            if (id > 0xFFFF) return false;  // ids are 16-bit; never wrap onto images in use
            groupBytes.PutU16(to + kSharedEntryBytes, static_cast<uint16_t>(id));
            const uint32_t size = file.U32(from + 8);
            if (!UpdateRes(update, kRtIcon, static_cast<uint16_t>(id), language,
                           file.At(file.U32(from + 12), size), size))
                return false;
        }
        // The group is written last, after every image it names; a failed image returns before it
        // is written.
        return UpdateRes(update, kRtGroupIcon, name, language, group.data(),
                         static_cast<uint32_t>(group.size()));
    } catch (...) {
        return false;
    }
}

bool ChangeIconGroup(const std::string& executable, const std::string& groupName,
                     const std::string& iconFile) {
    try {
        // Paths and group name are converted from UTF-8; one that does not convert fails before
        // the executable is opened.
        const std::optional<std::u16string> wideName = Utf8ToUtf16(groupName);
        const std::optional<std::u16string> wideExecutable = Utf8ToUtf16(executable);
        const std::optional<std::u16string> wideIcon = Utf8ToUtf16(iconFile);
        if (!wideName || !wideExecutable || !wideIcon) return false;
        std::unique_ptr<TResUpdate> update = BeginResUpdate(*wideExecutable, false);
        if (!update) return false;
        // Language 0 is used for the group and each of its images.
        const bool loaded =
            LoadIconGroupFromFile(*update, ResKey(std::u16string_view(*wideName)), 0, *wideIcon);
        // The update is committed whether or not the load succeeded; the result is true only when
        // both the load and the commit did.
        const bool committed = EndResUpdate(std::move(update), false);
        return loaded && committed;
    } catch (...) {
        return false;
    }
}

}  // namespace kolvane::iconchanger
