/*
 * Turns a song made only of explicit no-chords into a guitar performance of rests. The song is
 * checked first, then its chords must cover it end to end, and the finished performance has to
 * pass admission before it is returned.
 */
#include "arranger-core/plan/guitar_capture/harmonic_silence.hpp"

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

std::expected<GuitarPerformance, GuitarError> check_harmonic_silence(const sequencer::Song& song,
                                                                     std::uint32_t policy_revision,
                                                                     std::uint8_t loops) {
    if (auto capacity = check_guitar_input_capacity(song); !capacity) return std::unexpected(capacity.error());
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(GuitarError{GuitarError::SongInput{sequencer::to_string(valid.error())}});
    }
    GuitarPerformance performance;
    std::uint64_t covered = 0;
    for (const sequencer::ChordEvent& chord : song.chords) {
        // The covered position is where the next chord must start. Two bars of 3840 ticks move it
        // from 0 to 3840 and then 7680, so a later or earlier start is refused.
        if (!is_explicit_no_chord(chord) || chord.start_tick != covered) {
            return std::unexpected(
                guitar_performance_error("harmonic silence requires contiguous explicit N.C. coverage"));
        }
        // Saturation keeps an overflowing end at the maximum instead of wrapping to a small tick
        // that could look contiguous.
        covered = base::saturating_add(chord.start_tick, chord.length_ticks);
        performance.rests.push_back({chord.start_tick, covered, 0});
    }
    // This also catches a song without chords, where coverage is still 0.
    if (covered != song.length_ticks) {
        return std::unexpected(guitar_performance_error("harmonic silence must cover the complete source"));
    }
    performance.admission.policy_revision = policy_revision;
    performance.admission.planning_tempo = song.tempo;
    performance.admission.loops = loops;
    performance.meter_points = song.meter_map;
    performance.length_ticks = song.length_ticks;
    performance.schema = 1;
    performance.policy_revision = policy_revision;
    performance.tempo_bpm = song.tempo;
    performance.numerator = song.time_signature.numerator;
    performance.denominator = song.time_signature.denominator;
    performance.ticks_per_quarter = song.ticks_per_quarter;
    // Admission runs last because it judges the filled-in clock, meter and rests.
    if (auto admitted = admit_and_reverify(performance); !admitted) return std::unexpected(admitted.error());
    return performance;
}

}  // namespace tarvel::arranger
