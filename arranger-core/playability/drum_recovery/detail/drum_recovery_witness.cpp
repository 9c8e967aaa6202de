/*
 * Decides whether two hands and two feet can play a drum part by handing each hit to a limb that
 * has recovered, and checks such an assignment on its own terms. The finder and the verifier both
 * start with the same preparation, which validates the inputs, turns the recoveries into ticks and
 * fixes the visiting order. The finder then tracks when each limb is free again, while the
 * verifier tracks when each limb last started. Because hits are visited by rising start tick, one
 * number per limb is enough for either walk.
 */
#include "arranger-core/playability/drum_recovery/drum_recovery_witness.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

#include "arranger-core/playability/playability_limits.hpp"
#include "base-core/checked_math.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint16_t max_recovery_ms = 1000;

// The two limbs that share one kind of stroke.
struct LimbFamily {
    // Ends up in the finder's error text as the plural noun after "more than two".
    std::string_view name;
    RecoverySlot first;
    RecoverySlot second;
};

constexpr LimbFamily hands{"hands", RecoverySlot::FirstHand, RecoverySlot::SecondHand};
constexpr LimbFamily feet{"feet", RecoverySlot::FirstFoot, RecoverySlot::SecondFoot};

bool played_by_feet(const DrumHit& hit) { return hit.kind == DrumKind::Kick || hit.kind == DrumKind::PedalHiHat; }

const LimbFamily& family_of(const DrumHit& hit) { return played_by_feet(hit) ? feet : hands; }

// Splits the kinds through the same test as family_of, so a limb is held for its own family's
// recovery.
std::uint64_t recovery_ticks(const DrumRecoveryPreparation& prepared, const DrumHit& hit) {
    return played_by_feet(hit) ? prepared.foot_recovery_ticks : prepared.hand_recovery_ticks;
}

// A hit may end exactly at length_ticks but may not start there. The checked sum turns an
// overflowing end into a refusal, where a wrapped one could look small enough to pass.
bool hit_inside_clock(const DrumHit& hit, const sequencer::Song& song) {
    if (hit.duration == 0 || hit.start >= song.length_ticks) return false;
    const auto end = base::checked_add(hit.start, hit.duration);
    return end && *end <= song.length_ticks;
}

// Rounding up keeps the tick count from standing for less time than was asked: 55 ms at 120 BPM
// and 960 ticks per quarter is 105.6 ticks, so 106. With zero ticks, two hits on one tick could
// share a limb, hence the floor of one.
std::uint64_t at_least_one_tick(std::uint16_t ms, const sequencer::Song& song, float tempo_ceiling) {
    return std::max<std::uint64_t>(
        1, sequencer::ms_to_ticks_ceil(static_cast<double>(ms), tempo_ceiling, song.ticks_per_quarter));
}

std::unexpected<GenerationError> recovery_error(std::string_view text) { return std::unexpected(message_error(text)); }

}  // namespace

std::expected<DrumRecoveryPreparation, GenerationError> prepare_drum_recovery(std::uint16_t hand_recovery_ms,
                                                                              std::uint16_t foot_recovery_ms,
                                                                              const sequencer::Song& song,
                                                                              std::span<const DrumHit> hits,
                                                                              float tempo_ceiling) {
    // The song goes first because the ceiling check and the hit checks below read its fields.
    if (auto valid = sequencer::validate_song(song); !valid) {
        const sequencer::SongError& error = valid.error();
        if (error.kind == sequencer::SongError::Kind::InvalidChord) {
            return std::unexpected(GenerationError{GenerationError::InvalidChord{error.message}});
        }
        return std::unexpected(GenerationError{GenerationError::InvalidSong{error.message}});
    }
    if (auto ceiling = check_playability_tempo_ceiling(song, tempo_ceiling); !ceiling) {
        return std::unexpected(ceiling.error());
    }
    const bool bounded = hand_recovery_ms >= 1 && hand_recovery_ms <= max_recovery_ms && foot_recovery_ms >= 1 &&
                         foot_recovery_ms <= max_recovery_ms && hits.size() <= max_drum_recovery_hits;
    if (!bounded) return recovery_error("invalid bounded drum recovery input");
    for (const DrumHit& hit : hits) {
        if (!hit_inside_clock(hit, song)) {
            return recovery_error("drum recovery event is outside the actual clock");
        }
    }

    DrumRecoveryPreparation prepared;
    prepared.visiting_order.resize(hits.size());
    for (std::uint64_t index = 0; index < hits.size(); ++index) prepared.visiting_order[index] = index;
    // Sorting indices leaves the caller's list untouched and lets slots be stored by list
    // position. The index as last key makes the order total, so the unstable sort still gives the
    // finder and the verifier the same sequence.
    std::sort(prepared.visiting_order.begin(), prepared.visiting_order.end(), [&](std::uint64_t a, std::uint64_t b) {
        return std::tuple(hits[a].start, hits[a].kind, a) < std::tuple(hits[b].start, hits[b].kind, b);
    });
    prepared.hand_recovery_ticks = at_least_one_tick(hand_recovery_ms, song, tempo_ceiling);
    prepared.foot_recovery_ticks = at_least_one_tick(foot_recovery_ms, song, tempo_ceiling);
    return prepared;
}

std::expected<DrumRecoveryWitness, GenerationError> find_drum_recovery_witness(std::uint16_t hand_recovery_ms,
                                                                               std::uint16_t foot_recovery_ms,
                                                                               const sequencer::Song& song,
                                                                               std::span<const DrumHit> hits,
                                                                               float tempo_ceiling) {
    auto prepared = prepare_drum_recovery(hand_recovery_ms, foot_recovery_ms, song, hits, tempo_ceiling);
    if (!prepared) return std::unexpected(prepared.error());

    // Per slot, the tick from which it is free again.
    std::array<std::uint64_t, 4> free_from{};
    DrumRecoveryWitness witness;
    witness.slots.resize(hits.size());
    for (const std::uint64_t index : prepared->visiting_order) {
        const DrumHit& hit = hits[index];
        const LimbFamily& family = family_of(hit);
        RecoverySlot slot = family.first;
        // A limb is free on the very tick its recovery ends: struck at 0 with a recovery of 106,
        // it can strike again at 106.
        if (free_from[static_cast<std::size_t>(slot)] > hit.start) {
            slot = family.second;
            // If both limbs are busy, each was struck less than one recovery before this hit. The
            // three hits then lie pairwise too close, so no other choice of limbs earlier on would
            // have helped.
            if (free_from[static_cast<std::size_t>(slot)] > hit.start) {
                return std::unexpected(message_error(fmt::format(
                    "drum recovery needs more than two {} at tick {} (event {})", family.name, hit.start, index)));
            }
        }
        // The start lies inside the song, but the recovery may reach past its end, so this sum is
        // checked separately.
        const auto free_again = base::checked_add(hit.start, recovery_ticks(*prepared, hit));
        if (!free_again) return recovery_error("drum recovery clock overflow");
        free_from[static_cast<std::size_t>(slot)] = *free_again;
        witness.slots[index] = slot;
    }
    return witness;
}

std::expected<void, GenerationError> verify_drum_recovery_witness(std::uint16_t hand_recovery_ms,
                                                                  std::uint16_t foot_recovery_ms,
                                                                  const sequencer::Song& song,
                                                                  std::span<const DrumHit> hits, float tempo_ceiling,
                                                                  const DrumRecoveryWitness& witness) {
    auto prepared = prepare_drum_recovery(hand_recovery_ms, foot_recovery_ms, song, hits, tempo_ceiling);
    if (!prepared) return std::unexpected(prepared.error());
    // Has to come before the walk, which reads the witness at each hit's index and would run past
    // the end of a shorter one.
    if (witness.slots.size() != hits.size()) {
        return recovery_error("drum recovery witness coverage differs");
    }

    // Per slot, the start of its last hit, once it has one.
    std::array<std::optional<std::uint64_t>, 4> last_start{};
    for (const std::uint64_t index : prepared->visiting_order) {
        const DrumHit& hit = hits[index];
        const LimbFamily& family = family_of(hit);
        const RecoverySlot slot = witness.slots[index];
        // Also guards the lookup below: a value that is none of the four slots matches neither
        // limb and is refused before it becomes an array index.
        if (slot != family.first && slot != family.second) {
            return recovery_error("drum recovery witness uses the wrong limb family");
        }
        auto& last = last_start[static_cast<std::size_t>(slot)];
        // A slot's first hit has no predecessor to measure from, and 0 is a valid start tick, so
        // the absence is kept in the optional and not in a special number.
        if (last && base::saturating_sub(hit.start, *last) < recovery_ticks(*prepared, hit)) {
            return recovery_error("drum recovery witness violates the declared minimum");
        }
        last = hit.start;
    }
    return {};
}

}  // namespace tarvel::arranger
