#pragma once
// Small stateless operations every strum planner path shares: the input capacity gate, the one
// millisecond-to-tick rule at a planning tempo, the planning ceiling of a source and the planning
// tempo of a performance, three queries over normalised playback instructions, and the fretting
// hand's cost of changing from one voicing to the next.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "arranger-core/style/options/guitar_setup.hpp"
#include "sequencer-core/model/playback_instructions.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Limits of the planner's input and record lists.
inline constexpr std::size_t max_guitar_collection = 65536;
inline constexpr std::size_t max_guitar_meter_points = 4096;
inline constexpr std::size_t max_guitar_text_bytes = 1024;

// The seven hand bounds of a setup, in milliseconds.
struct HandTiming {
    std::uint16_t min_gate_ms = 0;
    std::uint16_t sweep_ms_per_string = 0;
    std::uint16_t recovery_ms = 0;
    std::uint16_t recovery_ms_per_string = 0;
    std::uint16_t shift_ms_per_fret = 0;
    std::uint16_t finger_change_ms = 0;
    std::uint16_t preparation_ms = 0;
};

// The hand bounds of a setup in field order.
[[nodiscard]] HandTiming hand_timing(const GuitarSetup& setup);

// The fretting hand's preparation between two voicings.
struct HandChange {
    std::uint64_t ms = 0;
    std::uint8_t fret_shift = 0;
    std::uint8_t changed_fingers = 0;

    bool operator==(const HandChange&) const = default;
};

// Refuses a song whose collections or identity texts exceed what any planner path may hold.
[[nodiscard]] std::expected<void, GuitarError> check_guitar_input_capacity(const sequencer::Song& song);

// ceil(ms x tempo x ticks per quarter / 60000): the shared tempo arithmetic, rounded up.
[[nodiscard]] std::uint64_t guitar_ms_to_ticks(double ms, float tempo, std::uint16_t ticks_per_quarter);

// The tempo a source is planned at: under catalogue planning min(320 / meter factor, maximumBpm)
// (320 / factor for a NaN maximum); under legacy planning the maximum itself.
[[nodiscard]] float source_planning_ceiling(const GuitarSourceRecord& source, std::uint32_t policy_revision);

// The planning meter factor of a meter-factor index (index 3, no interpretation, counts as 1.0).
[[nodiscard]] float meter_factor_value(std::uint8_t meter_factor);

// Folds the further sources' ceilings into `start`: a ceiling replaces the running value when it is
// smaller or the running value is NaN; a NaN ceiling never replaces a number.
[[nodiscard]] float min_source_tempo_ceiling(std::span<const GuitarSourceRecord> further_sources,
                                             std::uint32_t policy_revision, float start);

// The tempo a performance is timed against: its own tempo without sources, else the smallest
// source ceiling.
[[nodiscard]] float guitar_planning_tempo(const GuitarPerformance& performance);

// The instruction of a sorted, non-overlapping list that contains `tick`, if any.
[[nodiscard]] const sequencer::PlaybackInstruction* find_span_at_tick(
    std::span<const sequencer::PlaybackInstruction> instructions, std::uint64_t tick);

// Whether a pick may start at `onset` and sound until `gate_end`: inside an instruction only at the
// exact start of a strike that outlasts the gate; between instructions only when the gate ends
// before the next one starts.
[[nodiscard]] bool attack_fits_instructions(std::span<const sequencer::PlaybackInstruction> instructions,
                                            std::uint64_t onset, std::uint64_t gate_end);

// The end of the held run a kind-1 strike starting exactly at `tick` heads (with its contiguous
// kind-0 continuations), else none.
[[nodiscard]] std::optional<std::uint64_t> held_run_end(std::span<const sequencer::PlaybackInstruction> instructions,
                                                        std::uint64_t tick);

// The left-hand time and movement to change from voicing a to voicing b; zero when the fretting
// hand keeps its fingers (open/muted differences alone cost nothing).
[[nodiscard]] HandChange hand_change_cost(const fret::SixStringVoicing& voicing_a, const SixStringPitches& pitches_a,
                                          const fret::SixStringVoicing& voicing_b, const SixStringPitches& pitches_b,
                                          const HandTiming& timing);

// A performance's notes by id, ordered by id; the admission checks build it once per verification
// and use it only once repeated ids are refused. A planned note's id is its index, found directly.
class NoteIdIndex {
public:
    explicit NoteIdIndex(std::span<const GuitarNote> notes);
    [[nodiscard]] std::optional<std::size_t> find(std::uint64_t id) const;
    // The index of a note whose presence the caller has proven.
    [[nodiscard]] std::size_t at(std::uint64_t id) const;

private:
    std::span<const GuitarNote> notes_;
    std::vector<std::pair<std::uint64_t, std::size_t>> by_id_;
};
[[nodiscard]] NoteIdIndex index_notes_by_id(const GuitarPerformance& performance);

// Remembers which identities were seen; small identities (below `dense`) cost one bit.
class DistinctIds {
public:
    explicit DistinctIds(std::size_t dense) : dense_(dense, false) {}
    // False when `id` was seen before.
    bool insert(std::uint64_t id);

private:
    std::vector<bool> dense_;
    std::set<std::uint64_t> sparse_;
};

// The stored byte of an instruction kind (the comping kinds run 0..=5).
[[nodiscard]] constexpr std::uint8_t instruction_kind(const sequencer::PlaybackInstruction& i) {
    return static_cast<std::uint8_t>(i.kind);
}
// Kinds 1, 4 and 5 strike the guitar at their start.
[[nodiscard]] constexpr bool is_strike_kind(std::uint8_t kind) { return kind == 1 || kind == 4 || kind == 5; }

}  // namespace tarvel::arranger
