#pragma once
// Two passes that add notes to a finished engine bass line: the variation pass adds one chord tone
// per bar chosen by the take, and the embellishment pass, at the full bass pattern level, adds two
// notes per bar at style-dependent offsets, some of them chromatic approaches into the next bar.
// Both take the line in start order, as sort_bass_events leaves it, keep it in bass-event order
// and never remove a note.

#include <cstdint>
#include <optional>
#include <vector>

#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The MIDI pitch of `pitch_class` nearest to `reference` within 7 semitones (the lower on a tie),
// inside 0..=127; none when the range holds no such pitch.
[[nodiscard]] std::optional<std::uint8_t> nearest_pitch_of_class(int reference, std::uint8_t pitch_class);

// Sorts bass events by start; at equal starts a lower pitch first (unpitched count as 0), stable.
void sort_bass_events(std::vector<BassEvent>& events);

// Adds a fifth (takes 1, 4, ...) or a third (takes 2, 5, ...) into every bar, 1.5 or 2.5 quarters
// in; takes 0, 3, ... and the sparse pattern level leave the line as it is.
void vary_bass_line(const sequencer::Song& song, const EngineSettings& settings, std::uint64_t seed,
                    PatternLevel pattern_level, std::vector<BassEvent>& events);

// At the full pattern level, adds two notes per bar at the style's offsets; the second one leads
// chromatically into the next bar's root for most styles.
void embellish_bass_line(const sequencer::Song& song, const EngineSettings& settings, PatternLevel pattern_level,
                         float intensity, std::vector<BassEvent>& events);

}  // namespace tarvel::arranger
