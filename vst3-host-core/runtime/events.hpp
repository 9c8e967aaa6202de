#pragma once
// The note events of a block and how each chunk's input event list is filled from them, with the
// checks a block's event input passes before any chunk is processed.

#include <cstdint>
#include <expected>
#include <span>

#include "vst3-abi/processing.hpp"
#include "vst3-host-core/com/event_list.hpp"
#include "vst3-host-core/error.hpp"
#include "vst3-host-core/runtime/clock.hpp"

namespace tarvel::vst3host {

// One note event of an engine block.
struct InsertNote {
    std::int32_t block_offset = 0;
    float velocity = 0;
    std::int32_t note_id = 0;
    std::int16_t channel = 0;
    std::int16_t pitch = 0;
    std::uint8_t kind = 0;  // 0 note on, 1 note off
};

inline constexpr std::uint8_t note_on_kind = 0;
inline constexpr std::uint8_t note_off_kind = 1;

// An event taken from another processor's output, at its absolute position in the block.
struct RoutedEvent {
    vst3::Event event;
    std::int64_t position;
};

// Empties the list and appends the notes of [start, end), offsets clamped into the block. With a
// provider clock each note carries its quarter-note position; otherwise it is marked live.
[[nodiscard]] std::expected<void, Vst3HostError> fill_note_events(InputEventList& list,
                                                                  std::span<const InsertNote> notes,
                                                                  std::uint64_t start, std::uint64_t end,
                                                                  std::uint64_t frames, const ClockSource& clock);
// Appends the routed events of [start, end) (found by bisection), then orders the whole list.
[[nodiscard]] std::expected<void, Vst3HostError> append_routed_events(InputEventList& list,
                                                                      std::span<const RoutedEvent> routed,
                                                                      std::uint64_t start, std::uint64_t end);

}  // namespace tarvel::vst3host
