#pragma once
// The default view of the display panel: one page of the prepared score drawn like a printed lead
// sheet on cream paper: chord names along the top, the hits below (a three-line drum staff; bass
// rhythm or tablature; strum strokes with their direction; piano chords by pitch with beams), the
// selected beats and the playhead.

#include <cstdint>
#include <vector>

#include "player-kit/panel/rhythm/notation/detail/hit_groups.hpp"
#include "ui-toolkit/painter.hpp"

namespace tarvel::player_kit {

// Draws the page; everything is expected to be clipped to the page's rectangle by the caller.
void show_rhythm_panel(const RhythmPage& page, ui::Painter& painter);

// The bass tablature, tried for a bass page whose notation is at least 31 points high; false when it
// did not draw and the page falls back to rhythm heads.
[[nodiscard]] bool try_bass_tablature(const RhythmPage& page, ui::Painter& painter);

// A piano chord as the piano notation draws it.
struct PianoGroup {
    std::uint64_t start = 0;
    std::uint64_t longest = 0;  // the longest duration of its events
    float x = 0.0f;
    ui::Color32 colour{};
    std::uint8_t lowest = 0;
    std::uint8_t highest = 0;
    bool accent = false;  // an event of velocity 104 or more
};

// How the piano groups of a page are drawn: a group alone (with a flag when it is shorter than half
// a beat) or joined to the next one by a beam (the beat and its half, both shorter than a beat).
struct PianoStroke {
    std::size_t first = 0;
    bool beamed = false;  // with first + 1
    bool flag = false;
};
[[nodiscard]] std::vector<PianoStroke> piano_strokes(const std::vector<PianoGroup>& groups,
                                                     std::uint64_t ticks_per_beat);

}  // namespace tarvel::player_kit
