/*
 * Rescales a song so that half or double time can be composed as ordinary music, then moves the
 * composed plan back to the written timeline. Tempo and ticks change by the same factor, so
 * playing time stays the same: 3840 ticks at 120 BPM become 1920 at 60 in half time. The way there
 * is exact or refused, while the way back rounds and clamps. Both directions must be given the
 * same mode, and the way back needs the written song, not the rescaled one.
 */
#include "arranger-core/plan/generation_entry/alt_time.hpp"

#include <algorithm>
#include <limits>

#include "arranger-core/generate/catalog_composition/drum_finishing.hpp"
#include "arranger-core/plan/section_arrangement/section_source.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {
namespace {

// The tick is overwritten only on success; a failure leaves it as it was and turns the plain text
// into a generation error.
std::expected<void, GenerationError> scale_in_place(AltTime mode, std::uint64_t& tick) {
    auto scaled = scale_alt_time_tick(mode, tick);
    if (!scaled) return std::unexpected(message_error(scaled.error()));
    tick = *scaled;
    return {};
}

}  // namespace

float alt_time_tempo_factor(AltTime mode) {
    switch (mode) {
        case AltTime::HalfTime:
            return 0.5f;
        case AltTime::DoubleTime:
            return 2.0f;
        default:
            return 1.0f;
    }
}

std::expected<std::uint64_t, std::string_view> scale_alt_time_tick(AltTime mode, std::uint64_t tick) {
    if (mode == AltTime::HalfTime) {
        // An odd tick has no exact half, and rounding 961 to 480 would shift a boundary, so it is
        // refused.
        if (tick % 2 != 0) {
            return std::unexpected("Half-time would lose a chord or section boundary at this tick resolution");
        }
        return tick / 2;
    }
    if (mode == AltTime::DoubleTime) {
        // Doubling 2^63 would wrap to 0; the largest tick accepted is 2^63 - 1.
        if (tick >= (std::uint64_t{1} << 63)) return std::unexpected("ALT TIME timeline overflowed");
        return tick * 2;
    }
    return tick;
}

std::expected<sequencer::Song, GenerationError> build_alt_time_song(AltTime mode, const sequencer::Song& song) {
    // Checking the written song first keeps its own faults apart from those that appear only after
    // rescaling, which the second validation below reports as ALT TIME being unavailable.
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(song_generation_error(valid.error()));
    }
    sequencer::Song scaled = song;
    scaled.tempo = song.tempo * alt_time_tempo_factor(mode);
    if (auto done = scale_in_place(mode, scaled.length_ticks); !done) return std::unexpected(done.error());
    for (sequencer::ChordEvent& chord : scaled.chords) {
        if (auto done = scale_in_place(mode, chord.start_tick); !done) return std::unexpected(done.error());
        if (auto done = scale_in_place(mode, chord.length_ticks); !done) return std::unexpected(done.error());
    }
    for (sequencer::Section& section : scaled.sections) {
        if (auto done = scale_in_place(mode, section.start_tick); !done) return std::unexpected(done.error());
        if (auto done = scale_in_place(mode, section.end_tick); !done) return std::unexpected(done.error());
    }
    if (auto available = alt_time_unavailable_error(sequencer::validate_song(scaled)); !available) {
        return std::unexpected(available.error());
    }
    return scaled;
}

std::pair<std::uint64_t, std::uint64_t> map_alt_time_span(AltTime mode, std::uint64_t start, std::uint64_t length,
                                                          std::uint64_t song_length) {
    const std::uint64_t end = base::saturating_add(start, length);
    std::uint64_t mapped_start = start;
    std::uint64_t mapped_end = end;
    if (mode == AltTime::DoubleTime) {
        // Halves round up: 5 becomes 2 + 1 = 3. Adding the remainder after dividing avoids the
        // overflow that (start + 1) / 2 would have at the largest tick.
        mapped_start = start / 2 + start % 2;
        mapped_end = end / 2 + end % 2;
    } else if (mode == AltTime::HalfTime) {
        mapped_start = base::saturating_mul<std::uint64_t>(start, 2);
        mapped_end = base::saturating_mul<std::uint64_t>(end, 2);
    }
    // The start may reach the last tick but not the end itself. The zero test keeps an empty song
    // from wrapping below zero.
    mapped_start = std::min(mapped_start, song_length == 0 ? 0 : song_length - 1);
    mapped_end = std::min(mapped_end, song_length);
    // Rounding can close a span: in double time 3 to 4 maps to 2 and 2, so the length is raised to
    // 1.
    return {mapped_start, mapped_end > mapped_start ? mapped_end - mapped_start : 1};
}

std::expected<void, GenerationError> map_alt_time_plan_back(AltTime mode, const sequencer::Song& song,
                                                            AccompanimentPlan& plan) {
    // Only events and the plan's basic clock fields are mapped below, so a captured chart clock
    // would keep its rescaled ticks and disagree with them.
    if (mode != AltTime::Off && plan.chart_clock) {
        return std::unexpected(message_error("captured chart ALT requires an explicit scaled source clock"));
    }
    // The rebuilt song is discarded. It only proves that this song can be rescaled in this mode,
    // before any event of the plan is touched.
    if (auto rebuilt = build_alt_time_song(mode, song); !rebuilt) return std::unexpected(rebuilt.error());
    for (BassEvent& event : plan.bass) {
        std::tie(event.start_tick, event.duration_ticks) =
            map_alt_time_span(mode, event.start_tick, event.duration_ticks, song.length_ticks);
    }
    for (DrumHit& hit : plan.drums) {
        std::tie(hit.start, hit.duration) = map_alt_time_span(mode, hit.start, hit.duration, song.length_ticks);
    }
    // Double time folds ticks 2k-1 and 2k onto k: a stroke that followed another of a lower kind
    // can land on its tick, so the part order is restored.
    sort_drum_hits_in_part_order(plan.drums);
    // The plan still carries the rescaled clock here, so it must take the written one before
    // validation judges the mapped events against it.
    plan.tempo = song.tempo;
    plan.ticks_per_quarter = song.ticks_per_quarter;
    plan.numerator = song.time_signature.numerator;
    plan.denominator = song.time_signature.denominator;
    plan.length_ticks = song.length_ticks;
    return validate_accompaniment_plan(plan);
}

}  // namespace tarvel::arranger
