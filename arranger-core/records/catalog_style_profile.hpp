#pragma once
// The groove description of a built-in style: where in its one- or two-bar pattern the bass
// plays, where kick, snare and the time-keeping cymbal strike, which extra strokes it carries, how
// long bass notes ring and a few switches for the generators. Profiles are static data: their
// lists are constant tables of the program that a profile refers to and never owns.

#include <algorithm>
#include <cstdint>
#include <span>

#include "sequencer-core/timing/drum_kind.hpp"

namespace tarvel::arranger {

using sequencer::DrumKind;

// A position inside a pattern in eighths of a beat: 0..=31 the first four beats, 32..=63 the second
// bar of a two-bar pattern.
using PatternCell = std::uint8_t;

// One extra stroke of the groove (toms, pedal hi-hat, crash, ghost notes).
struct ExtraHit {
    DrumKind kind = DrumKind::Kick;
    PatternCell cell = 0;
    std::uint8_t articulation = 0;  // 0 plain, 1 ghost, 2 accent, 5 ride bell

    bool operator==(const ExtraHit&) const = default;
};

// One built-in style's groove; every list is ascending (extra hits in their authored order).
struct CatalogStyleProfile {
    std::span<const PatternCell> bass_cells;
    std::span<const PatternCell> kick_cells;
    std::span<const PatternCell> snare_cells;
    std::span<const PatternCell> cymbal_cells;
    std::span<const ExtraHit> extra_hits;
    std::uint64_t bass_length_percent = 80;  // 46..=100, of the distance to the next bass note
    std::uint64_t pattern_bars = 1;          // 1 or 2; cells 32..=63 belong to the odd bars
    std::uint8_t cymbal_kind = 2;            // DrumKind played on cymbal_cells: 2, 3, 4 or 5
    std::uint8_t bass_articulation = 0;      // 0 finger, 1 picked, 2 short, 6 legato, 7 sustained
    std::uint8_t snare_variant = 0;          // 0 plain, 4 side stick
    // 0 chord root, 1 root and fifth, 2 octave jumps, 3 walking, 4 broken chord, 5 root and fifth
    // of the anticipated two-bar styles.
    std::uint8_t bass_motion = 0;
    std::uint8_t percussion_only = 0;  // 1: percussion colour rather than a kit groove
    std::uint8_t downbeat_bass = 1;    // 1: sparse bass on beats 1 and 3, plus chord starts

    // Two profiles are equal when their values are, wherever their tables live.
    friend bool operator==(const CatalogStyleProfile& a, const CatalogStyleProfile& b) {
        return std::ranges::equal(a.bass_cells, b.bass_cells) && std::ranges::equal(a.kick_cells, b.kick_cells) &&
               std::ranges::equal(a.snare_cells, b.snare_cells) && std::ranges::equal(a.cymbal_cells, b.cymbal_cells) &&
               std::ranges::equal(a.extra_hits, b.extra_hits) && a.bass_length_percent == b.bass_length_percent &&
               a.pattern_bars == b.pattern_bars && a.cymbal_kind == b.cymbal_kind &&
               a.bass_articulation == b.bass_articulation && a.snare_variant == b.snare_variant &&
               a.bass_motion == b.bass_motion && a.percussion_only == b.percussion_only &&
               a.downbeat_bass == b.downbeat_bass;
    }
};

}  // namespace tarvel::arranger
