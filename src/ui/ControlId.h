#pragma once
// A control's stable numeric id. Each form keeps its ids in a scoped enum beside it;
// this lets the window layer take any of them, or a plain number.
#include <type_traits>

namespace kolvane {

struct ControlId {
    constexpr ControlId(int id) : value(id) {}
    template <typename Enum>
        requires std::is_enum_v<Enum>
    constexpr ControlId(Enum id) : value(static_cast<int>(id)) {}

    int value;
};

}  // namespace kolvane
