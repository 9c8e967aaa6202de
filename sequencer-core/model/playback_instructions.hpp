#pragma once
// Playback instructions tell one part of the band what to do over a tick span: hold a chord, play a
// shot, keep silent or take no new attacks. The composer reads a song's list only through these
// operations: validated, in one canonical order (start, then target) with abutting Silence or
// SuppressAttacks runs merged, clipped to a window, or carried onto a performance timeline.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::sequencer {

enum class PlaybackTarget : std::uint8_t { Bass = 0, Drums = 1, Comping = 2 };
[[nodiscard]] std::string_view to_string(PlaybackTarget target);  // "Bass", "Drums", "Comping"

// The stored byte: a Hold with its attack flag (0 continuation, 1 with attack), then the others.
enum class InstructionKind : std::uint8_t {
    HoldContinuation = 0,
    HoldAttack = 1,
    SuppressAttacks = 2,
    Silence = 3,
    Shot = 4,
};
[[nodiscard]] constexpr bool is_hold(InstructionKind kind) {
    return kind == InstructionKind::HoldContinuation || kind == InstructionKind::HoldAttack;
}

struct PlaybackInstruction {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive
    InstructionKind kind = InstructionKind::Silence;
    PlaybackTarget target = PlaybackTarget::Drums;

    bool operator==(const PlaybackInstruction&) const = default;
};

// One span of a source-to-performance map.
struct PerformanceRange {
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;
    std::uint64_t performance_start = 0;
    std::uint64_t performance_end = 0;

    bool operator==(const PerformanceRange&) const = default;
};

inline constexpr std::size_t max_playback_instructions = 65536;
inline constexpr std::size_t max_performance_ranges = 65536;

struct PlaybackInstructionError {
    enum class Kind : std::uint8_t {
        EmptyTimeline = 1,
        TooManyInstructions,
        InvalidSpan,
        Overlap,
        InvalidClipRange,
        InvalidRangeCount,
        InvalidRange,
        TickOverflow,
    };
    Kind kind;
    std::uint64_t index = 0;                       // InvalidSpan, InvalidRange
    PlaybackTarget target = PlaybackTarget::Bass;  // Overlap
    std::uint64_t tick = 0;                        // Overlap; the value for TickOverflow
    std::string_view reason{};                     // InvalidRange: one of three fixed texts

    bool operator==(const PlaybackInstructionError&) const = default;
};

// The fixed English text with the values filled in; callers add their own prefix.
[[nodiscard]] std::string to_string(const PlaybackInstructionError& error);

// The list checked against 0..timeline_length, in canonical order, abutting quiet runs merged.
[[nodiscard]] std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError> normalize_playback_instructions(
    std::span<const PlaybackInstruction> instructions, std::uint64_t timeline_length);
// The checks of normalize_playback_instructions alone; song validation runs them.
[[nodiscard]] std::expected<void, PlaybackInstructionError> check_playback_instructions(
    std::span<const PlaybackInstruction> instructions, std::uint64_t timeline_length);
// The canonical list of what lies inside clip_start..clip_end, moved to start at tick 0.
[[nodiscard]] std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError> clip_playback_instructions(
    std::span<const PlaybackInstruction> instructions, std::uint64_t timeline_length, std::uint64_t clip_start,
    std::uint64_t clip_end);
// The canonical list carried onto the performance timeline that `ranges` (in performance order)
// map the source onto; a section played twice carries its instructions twice.
[[nodiscard]] std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError> remap_playback_instructions(
    std::span<const PlaybackInstruction> instructions, std::uint64_t source_length,
    std::span<const PerformanceRange> ranges);
// One instruction cut to window_start..window_end and moved by `offset`; nullopt when it misses.
[[nodiscard]] std::expected<std::optional<PlaybackInstruction>, PlaybackInstructionError> clip_instruction(
    const PlaybackInstruction& instruction, std::uint64_t window_start, std::uint64_t window_end, std::uint64_t offset);
// Same length and, position by position, the same target, span and kind (attack flag included).
[[nodiscard]] bool playback_instructions_equal(std::span<const PlaybackInstruction> a,
                                               std::span<const PlaybackInstruction> b);

}  // namespace tarvel::sequencer
