#pragma once
// Lays a plan's section keyboards out along the performance and applies the song's comping
// instructions (strikes, stabs, silences, spans without new keys), giving the performed keyboard.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "arranger-core/keys/keyboard_part.hpp"
#include "sequencer-core/model/playback_instructions.hpp"

namespace tarvel::arranger {

// A comping instruction as the keyboard reads it: a hold continuation already merged into its
// strike, so the kinds left are strike (1), no new keys (2), silence (3) and stab (4).
struct KeyboardInstructionSpan {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive
    sequencer::InstructionKind kind = sequencer::InstructionKind::HoldAttack;
    sequencer::PlaybackTarget target = sequencer::PlaybackTarget::Comping;

    bool operator==(const KeyboardInstructionSpan&) const = default;
};

// The normalised comping instructions with continuations merged, or the failure's text.
[[nodiscard]] std::expected<std::vector<KeyboardInstructionSpan>, std::string> keyboard_instruction_spans(
    std::span<const sequencer::PlaybackInstruction> instructions, std::uint64_t length);

// The performed keyboard of the whole song, checked for playability, or the failure's text.
[[nodiscard]] std::expected<KeyboardPerformance, std::string> project_keyboard_part(const KeyboardPart& part);

}  // namespace tarvel::arranger
