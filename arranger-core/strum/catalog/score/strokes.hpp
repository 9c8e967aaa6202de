#pragma once
// Stroke planning of a catalogue guitar part: bar by bar the bar is divided into pulses, the
// style's pattern or drawn figure is walked over them, each stroke lands on its (straight, swung or
// triplet) sixteenth, seeded variation turns directions, roles and fills, and every harmonic span
// receives the strokes inside it, starting with an attack wherever one can fit.

#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "rhythm-core/feel/groove_feel.hpp"
#include "sequencer-core/model/clock.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// One planned stroke on the song clock.
struct StrokeEvent {
    std::uint64_t tick = 0;
    std::uint8_t role = 0;
    std::uint8_t role_arg = 0;
    std::uint8_t upstroke = 0;
    std::uint8_t accent = 0;
    std::uint8_t anchor = 0;
    std::uint8_t closing = 0;  // 1 = the bar's closing fill stroke

    bool operator==(const StrokeEvent&) const = default;
};

// One sorted stroke list per harmonic span (chords that are not "N.C.", in chart order).
using StrokeLists = std::vector<std::vector<StrokeEvent>>;

// The most clock spans a guitar part walks.
inline constexpr std::size_t max_physical_fragments = 4096;

// The song clock, checked to cover the whole song.
[[nodiscard]] std::expected<sequencer::Clock, GuitarError> covering_song_clock(const sequencer::Song& song);

// `SongInput` with the clock's text for a range start..end outside it.
[[nodiscard]] GuitarError clock_range_error(std::uint64_t start, std::uint64_t end, const sequencer::Clock& clock);

// The song clock, checked to cover the song and to have at most 4096 bar fragments.
[[nodiscard]] std::expected<sequencer::Clock, GuitarError> physical_meter_fragments(const sequencer::Song& song);

// The groove feel a source plays: the setup's, else the style's own, else straight.
[[nodiscard]] rhythm::GrooveFeel source_groove_feel(const GuitarSourceRecord& source);

// The offset of a sixteenth inside one pulse of `unit_ticks`: triplet thirds, or the straight
// sixteenth moved by the groove feel.
[[nodiscard]] std::expected<std::uint64_t, GuitarError> beat_offset(std::uint64_t unit_ticks, std::uint8_t sixteenth,
                                                                    bool triplet, const rhythm::GrooveFeel& groove);

// Maps a bar offset through the planning meter factor: 0.5 spreads one pattern bar over two
// written bars, 2.0 packs two pattern passes into one written bar.
[[nodiscard]] std::pair<bool, std::uint64_t> map_meter_factor(const sequencer::ClockSpan& span,
                                                              std::uint8_t factor_index, std::uint64_t pass,
                                                              std::uint64_t offset);

// Appends the event at the span's start plus the offset minus the span's phase, when kept, not
// before the phase and before the span's end.
void push_stroke_event(std::vector<StrokeEvent>& list, bool keep, std::uint64_t offset,
                       const sequencer::ClockSpan& span, StrokeEvent event);

// The stroke lists of the song's harmonic spans for one source.
[[nodiscard]] std::expected<StrokeLists, GuitarError> build_stroke_lists(const sequencer::Song& song,
                                                                         const GuitarSourceRecord& source);

}  // namespace tarvel::arranger
