#pragma once
// The note gate between the part's block events and a hosted instrument: hands on several channels,
// the pedal and retriggers become one clean per-key stream of note-ons and note-offs, and a plug-in
// that missed blocks (busy, bypassed) is brought back in line at the start of the next one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "player-core/stream/hands.hpp"
#include "vst3-host-core/runtime/events.hpp"

namespace tarvel::player {

inline constexpr std::size_t gate_key_count = 128;
inline constexpr std::size_t gate_note_capacity = 1024;

// Allocated with its processor; the audio thread only rewrites it.
struct NoteGate {
    std::array<std::uint8_t, gate_key_count> committed{};  // a note-on stands at the plug-in
    std::array<std::uint8_t, gate_key_count> working{};
    std::array<std::uint16_t, gate_key_count> channels{};  // channel bits; 15 and above share bit 15
    std::array<std::uint8_t, gate_key_count> velocity{};
    std::array<std::uint8_t, gate_key_count> sustained{};
    std::array<vst3host::InsertNote, gate_note_capacity> notes{};
    std::size_t note_count = 0;
    std::uint8_t pedal = 0;
    std::uint8_t overflow = 0;
};

// The notes of one block of `frames` for the plug-in. Inactive (bypassed) closes every open gate
// and only tracks the hands. The working gate becomes the committed one with `commit_gate`, once
// the plug-in has really processed the block.
std::span<const vst3host::InsertNote> gate_events(NoteGate& gate, const InsertContext& context, std::size_t frames,
                                                  bool active);

// The working gate becomes what the plug-in holds.
void commit_gate(NoteGate& gate);

}  // namespace tarvel::player
