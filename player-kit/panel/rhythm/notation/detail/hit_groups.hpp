#pragma once
// How the lead-sheet view reads a page's hits: the staff's scale and lines, and the hits gathered
// into groups that stand at one x (a kick and a hi-hat struck together are one group), each with its
// colour. Every part's notation draws from these groups.

#include <cstdint>
#include <span>
#include <vector>

#include "player-kit/panel/rhythm/page/rhythm_page.hpp"

namespace tarvel::player_kit {

// The staff below the chord band: notation height N, scale Q and the kick, snare and cymbal lines.
struct StaffLines {
    float band_bottom = 0.0f;  // B
    float height = 0.0f;       // N = (rect.bottom − 2) − B
    float scale = 0.0f;        // Q = clamp(N / 29, 0.68, 1)
    float kick = 0.0f;
    float snare = 0.0f;
    float cymbal = 0.0f;
};
[[nodiscard]] StaffLines staff_lines(const RhythmPage& page);

// Hits that stand together at x = g.
struct HitGroup {
    std::span<const player::NoteEvent> events;
    float x = 0.0f;
    ui::Color32 colour{};
    const player::NoteEvent* loudest = nullptr;  // the later one on ties
    bool hollow = false;                         // some event lasts at least 1.5 beats
};

// The events starting on the page, grouped: a group takes the following events while their x lies
// less than max(10.5 Q, 0.13 W) after its own. Red while one of them sounds at the playhead during
// playback, else ink faded by the loudest velocity.
[[nodiscard]] std::vector<HitGroup> group_hits(const RhythmPage& page, const StaffLines& staff);

// The beat width W = clamp(x(start + one beat) − x(start), 18, 66).
[[nodiscard]] float beat_width(const RhythmPage& page);

// The drum staff's classes of a General MIDI pitch.
enum class DrumLine : std::uint8_t { cymbal, snare, kick, other };
[[nodiscard]] DrumLine drum_line(std::uint8_t pitch);

}  // namespace tarvel::player_kit
