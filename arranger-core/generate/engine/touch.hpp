#pragma once
// Touch: the last shaping of composed notes. Bass notes are locked to the drums, shortened or
// joined legato; drum hits are recoloured by kind and accented at chord changes. Touch changes
// velocities, lengths and articulation bytes only: it never adds or removes an event.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/playability/fretboard/bass_fretboard_solver.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The bass touch modes (the options' bass touch byte).
inline constexpr std::uint8_t bass_touch_none = 0;
inline constexpr std::uint8_t bass_touch_lock_to_drums = 1;
inline constexpr std::uint8_t bass_touch_short = 2;
inline constexpr std::uint8_t bass_touch_legato = 3;

// Where one bass note sits on the neck, as far as touch needs it: its fret and whether the hand
// shifts to reach the next note from it.
struct TouchFretPosition {
    std::uint8_t fret = 0;
    std::uint8_t shift = 0;  // flag: the hand moves after this note

    bool operator==(const TouchFretPosition&) const = default;
};

// A solved fretboard seen by touch: one position per bass event (in event order) and the hand
// policy's shift time, so legato never holds a note through the time a shift takes.
struct TouchFretboard {
    std::vector<TouchFretPosition> positions;
    std::uint16_t shift_ms_per_fret = 0;

    bool operator==(const TouchFretboard&) const = default;
};

// The touch window: 28 ms at the song tempo in ticks, rounded (0 for a negative or NaN result).
[[nodiscard]] std::uint64_t touch_window_ticks(const sequencer::Song& song);

// The ticks a hand shift from `from` to `to` takes at the song tempo, rounded up; 0 when `from`
// carries no shift mark.
[[nodiscard]] std::uint64_t fret_shift_ticks(const sequencer::Song& song, std::uint16_t ms_per_fret,
                                             const TouchFretPosition& from, const TouchFretPosition& to);

// The ticks the fretting hand needs between two fingerings at the song tempo: 0 from an open
// string, else by the distance of the hand positions, rounded up and saturated.
[[nodiscard]] std::uint64_t fret_shift_ticks(const sequencer::Song& song, std::uint16_t ms_per_fret,
                                             const BassFingering& from, const BassFingering& to);
// Shapes the pitched bass notes (role 6 and articulation 5 are left alone) by `mode`: 1 locks them
// to the reference ticks (the drum onsets), 2 plays them short, 3 joins them legato within their
// chord and section. `tick_offset` is added to a note's start to look its chord and section up and
// taken off their end, for lines that sit at an offset in the song.
void apply_event_touch(const sequencer::Song& song, std::uint64_t tick_offset, std::vector<BassEvent>& events,
                       std::span<const std::uint64_t> reference_ticks, std::uint8_t mode,
                       const std::optional<TouchFretboard>& fretboard);

// The same shaping with the hand's shift time after each note given directly (one entry per event;
// legato never holds a note through it).
void apply_event_touch(const sequencer::Song& song, std::uint64_t tick_offset, std::vector<BassEvent>& events,
                       std::span<const std::uint64_t> reference_ticks, std::uint8_t mode,
                       std::span<const std::uint64_t> shift_ticks);
// Shapes drum hits by the options' drum touch mode and, when the chord-accent flag is 1, accents
// the hits at chord changes inside a bar. Nothing happens under a drums lock.
void apply_drum_touch(const sequencer::Song& song, const GenerationOptions& options, std::vector<DrumHit>& hits);

}  // namespace tarvel::arranger
