#pragma once
// Where the fret boxes of a bass page go: one box per note on its string, just after the note's
// time, no two boxes of a string overlapping and none before its note. Two linear passes: right to
// left finds how far left each box may have to go, left to right puts it as close to its note as
// the box before it allows. No toolkit; the drawing measures the digit width and maps ticks to x.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvel::player_kit {

inline constexpr int tablature_strings = 4;

// One note of the page as the layout sees it, in start order.
struct TabNote {
    float x = 0.0f;  // where the note's time lies
    bool placed = false;
    std::uint8_t string = 0;  // 0 = lowest
    std::uint8_t fret = 0;
};

// One laid-out box: its centre, width and the number it prints.
struct FretBox {
    float x = 0.0f;
    float width = 0.0f;
    std::uint8_t fret = 0;
    friend bool operator==(const FretBox&, const FretBox&) = default;
};

// A box holds one digit for frets 0..9 and two from 10 on, with a fixed margin.
[[nodiscard]] float fret_box_width(std::uint8_t fret, float digit_width);

// The boxes in note order, or none when a note has no fretboard position, sits on a string above
// the fourth, or cannot be boxed between `left` and `right` without leaving its note behind.
[[nodiscard]] std::optional<std::vector<FretBox>> layout_fret_boxes(std::span<const TabNote> notes, float left,
                                                                    float right, float digit_width);

// Spacing of the four lines and the text size, from the notation height.
struct TablatureMetrics {
    float string_spacing = 0.0f;
    float text_size = 0.0f;
    float centre = 0.0f;
    [[nodiscard]] float string_y(int string) const;
};
// The page shows tablature only from this notation height on.
inline constexpr float tablature_min_height = 31.0f;
[[nodiscard]] TablatureMetrics tablature_metrics(float chord_band_bottom, float notation_bottom);

}  // namespace tarvel::player_kit
