#pragma once
// The version that the builder's caption and the command-line compiler name.

namespace kolvane {

inline constexpr char kVersion[] = "Beta 2.0";

}  // namespace kolvane
