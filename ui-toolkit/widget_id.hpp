#pragma once
// Our own 64-bit widget ids. They are hashed here (FNV-1a over length-prefixed parts), so they are
// stable across runs and builds, and only folded to ImGui's 32-bit ids where ImGui needs one.

#include <cstdint>
#include <string_view>

namespace tarvel::ui {

// A widget id: the key under which a widget keeps state between frames.
struct WidgetId {
    std::uint64_t value = 0;
    friend bool operator==(const WidgetId&, const WidgetId&) = default;

    // The derived id of this id and a text ("parent + text").
    WidgetId with(std::string_view text) const;
    // The derived id of this id and a number (a level, a key chosen by a creator).
    WidgetId with_number(std::uint64_t number) const;
};

// The id of a key text alone.
WidgetId widget_id(std::string_view text);
// A tuple of two texts hashed as one value.
WidgetId widget_id_tuple(std::string_view first, std::string_view second);

// The 32-bit id ImGui works with; never 0, which ImGui reads as "no id".
std::uint32_t fold_to_imgui_id(WidgetId id);

}  // namespace tarvel::ui
