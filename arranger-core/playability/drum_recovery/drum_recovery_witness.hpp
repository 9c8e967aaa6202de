#pragma once
// A quick, coarse playability proof for a drum part: two hands and two feet, each needing a
// minimum start-to-start recovery, cover every hit. The witness records which limb takes each hit;
// the verifier re-checks a stored witness against the same inputs.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The limb a hit is given: two per family. Kick and pedal hi-hat are the feet's, all else the
// hands'.
enum class RecoverySlot : std::uint8_t { FirstHand = 0, SecondHand = 1, FirstFoot = 2, SecondFoot = 3 };

// One slot per hit, in the order of the caller's hit list.
struct DrumRecoveryWitness {
    std::vector<RecoverySlot> slots;

    bool operator==(const DrumRecoveryWitness&) const = default;
};

// The most hits one witness covers.
inline constexpr std::size_t max_drum_recovery_hits = 262'144;

// What both operations establish before they walk the hits.
struct DrumRecoveryPreparation {
    std::vector<std::uint64_t> visiting_order;  // by start tick, then kind, then index
    std::uint64_t hand_recovery_ticks = 0;      // at least 1
    std::uint64_t foot_recovery_ticks = 0;      // at least 1
};

// Validates song, tempo ceiling, bounds and hits, and converts the recoveries at the ceiling.
[[nodiscard]] std::expected<DrumRecoveryPreparation, GenerationError> prepare_drum_recovery(
    std::uint16_t hand_recovery_ms, std::uint16_t foot_recovery_ms, const sequencer::Song& song,
    std::span<const DrumHit> hits, float tempo_ceiling);

// Gives each hit the first limb of its family that has recovered, or the second; fails with the
// tick and hit that would need a third.
[[nodiscard]] std::expected<DrumRecoveryWitness, GenerationError> find_drum_recovery_witness(
    std::uint16_t hand_recovery_ms, std::uint16_t foot_recovery_ms, const sequencer::Song& song,
    std::span<const DrumHit> hits, float tempo_ceiling);

// Re-checks every stored slot: coverage, limb family and the recovery between a slot's hits.
[[nodiscard]] std::expected<void, GenerationError> verify_drum_recovery_witness(
    std::uint16_t hand_recovery_ms, std::uint16_t foot_recovery_ms, const sequencer::Song& song,
    std::span<const DrumHit> hits, float tempo_ceiling, const DrumRecoveryWitness& witness);

}  // namespace tarvel::arranger
