/*
 * Makes the single choices a phrase motif is built from: which seeds to use, on which step a
 * stroke falls, which pitch plays a chord tone and where swing moves a tick. The functions share
 * no state, and the draws are keyed by seed, group and a tag, so equal arguments give equal steps.
 */
#include "arranger-core/generate/phrase/motif_selection.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "arranger-core/generate/shared/unit_hash.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {
namespace {

constexpr std::string_view unverifiable_lock = "captured sampled-seed locks require a verifiable previous voice";

// Early-bar steps for the first stroke, late-bar steps for the others; never a beat or the "and"
// of beat one, which the groove already owns.
constexpr std::array<std::uint8_t, 5> first_steps{2, 3, 5, 6, 7};
constexpr std::array<std::uint8_t, 5> later_steps{9, 10, 11, 13, 14};

}  // namespace

GenerationError motif_message_error(std::string_view text) {
    return GenerationError{GenerationError::LockedIncompatible{std::string(text)}};
}

// Any nonzero lock byte takes that seed from the previous voice, so fresh {11, 22} and previous
// {33, 44} with only `second` locked give {11, 44}. A missing previous voice is an error only if
// something is locked.
std::expected<MotifSeedPair, GenerationError> resolve_motif_seed(MotifSeedPair fresh, MotifSeedLocks locks,
                                                                 const std::optional<MotifSeedPair>& previous) {
    MotifSeedPair resolved = fresh;
    if (locks.seed != 0) {
        if (!previous) return std::unexpected(motif_message_error(unverifiable_lock));
        resolved.seed = previous->seed;
    }
    if (locks.second != 0) {
        if (!previous) return std::unexpected(motif_message_error(unverifiable_lock));
        resolved.second = previous->second;
    }
    return resolved;
}

std::uint8_t select_motif_step(std::uint64_t seed, std::uint64_t group, std::uint32_t index, bool answer) {
    const auto& steps = index == 0 ? first_steps : later_steps;
    std::uint8_t step = steps[unit_hash_index(seed, group, draw_tag("RHYT") + index, steps.size())];
    // The index is not part of this draw, so the strokes of one group move together or not at all.
    // A moved step may land on a beat (2 becomes 4), and 14 is held at 15 to stay inside the bar.
    if (answer && unit_hash_index(seed, group, draw_tag("ANSW"), 2) == 1) {
        step = static_cast<std::uint8_t>(std::min(step + 2, 15));
    }
    return step;
}

// `k` wraps around the chord's tones and both range ends are included. The result is empty when
// the symbol does not parse, has no tones, or the tone has no pitch in range.
std::optional<std::uint8_t> chord_tone_near(std::string_view symbol, std::uint8_t reference, std::uint64_t k,
                                            std::uint8_t lowest, std::uint8_t highest) {
    const auto chord = harmony::parse_chord_symbol(symbol);
    if (!chord || chord->intervals.empty()) return std::nullopt;
    const unsigned pitch_class = (unsigned{chord->root} + chord->intervals[k % chord->intervals.size()]) % 12;
    std::optional<std::uint8_t> best;
    unsigned best_distance = 0;
    // A counter wider than the bounds lets the loop end even when `highest` is 255.
    for (unsigned pitch = lowest; pitch <= highest; ++pitch) {
        if (pitch % 12 != pitch_class) continue;
        const unsigned distance = pitch > reference ? pitch - reference : reference - pitch;
        // Ascending scan: a later pitch wins only when strictly nearer, so ties keep the lower.
        if (!best || distance < best_distance) {
            best = static_cast<std::uint8_t>(pitch);
            best_distance = distance;
        }
    }
    return best;
}

// Falls back to the straight tick when there is no feel or swing_tick gives no value.
std::uint64_t swing_song_tick(const sequencer::Song& song, const EngineSettings& engine, std::uint64_t tick) {
    if (!engine.grooveFeel) return tick;
    const rhythm::Meter meter{song.time_signature.numerator, song.time_signature.denominator};
    return rhythm::swing_tick(*engine.grooveFeel, tick, song.ticks_per_quarter, meter).value_or(tick);
}

}  // namespace tarvel::arranger
