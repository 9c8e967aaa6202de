/*
 * Fills a chunk's event list from two sources: the insert's notes and routed events that already
 * carry a position. fill_note_events empties the list first, so it has to run before
 * append_routed_events, which adds to what is there and sorts the result by offset. Both select
 * events in the half-open range [start, end) and store offsets relative to start, so an event
 * exactly at end belongs to the next chunk.
 */
#include "vst3-host-core/runtime/events.hpp"

#include <algorithm>
#include <cmath>

namespace tarvel::vst3host {
namespace {

vst3::Event note_event(const InsertNote& note, std::uint64_t sample_offset) {
    vst3::Event event{};
    event.busIndex = 0;
    event.sampleOffset = static_cast<std::int32_t>(sample_offset);
    event.flags = vst3::kIsLive;
    const float velocity = std::clamp(note.velocity, 0.0f, 1.0f);
    // Any kind other than note_on_kind becomes a note-off. The two initialisers follow different
    // field orders: velocity comes fourth for note-on but third for note-off.
    if (note.kind == note_on_kind) {
        event.type = vst3::kNoteOnEvent;
        event.noteOn = {note.channel, note.pitch, 0.0f, velocity, 0, note.note_id};
    } else {
        event.type = vst3::kNoteOffEvent;
        event.noteOff = {note.channel, note.pitch, velocity, note.note_id, 0.0f};
    }
    return event;
}

}  // namespace

std::expected<void, Vst3HostError> fill_note_events(InputEventList& list, std::span<const InsertNote> notes,
                                                    std::uint64_t start, std::uint64_t end, std::uint64_t frames,
                                                    const ClockSource& clock) {
    if (!list.clear()) return std::unexpected(Vst3HostError(host_error::ProcessorUnavailable{}));
    auto* const* provider = std::get_if<ClockProvider*>(&clock);
    for (const InsertNote& note : notes) {
        // Out-of-range offsets are pulled into the block instead of being lost. In a 512-frame
        // block, 600 becomes 511, which in the chunk [256, 512) is sample offset 255. frames must
        // be at least 1, or frames - 1 wraps.
        const std::uint64_t offset =
            std::min<std::uint64_t>(std::uint64_t(std::max<std::int32_t>(note.block_offset, 0)), frames - 1);
        if (offset < start || offset >= end) continue;
        vst3::Event event = note_event(note, offset - start);
        if (provider != nullptr) {
            // The provider is asked with the offset in the block, not in the chunk.
            auto position = (*provider)->position_at(offset);
            if (!position) return std::unexpected(std::move(position.error()));
            if (!std::isfinite(*position))
                return std::unexpected(Vst3HostError(host_error::InvalidClockPosition{offset}));
            event.ppqPosition = *position;
            // Replaces the live flag set by note_event.
            event.flags = 0;
        }
        (void)list.append(event);  // a full list drops the note; validation keeps this from happening
    }
    return {};
}

std::expected<void, Vst3HostError> append_routed_events(InputEventList& list, std::span<const RoutedEvent> routed,
                                                        std::uint64_t start, std::uint64_t end) {
    const auto by_position = [](const RoutedEvent& e, std::int64_t position) { return e.position < position; };
    // Binary search needs the routed events sorted by position.
    const auto first = std::lower_bound(routed.begin(), routed.end(), std::int64_t(start), by_position);
    const auto last = std::lower_bound(first, routed.end(), std::int64_t(end), by_position);
    if (list.poisoned()) return std::unexpected(Vst3HostError(host_error::ProcessorUnavailable{}));
    // Room for the whole range is checked up front, so an overflow adds no events at all.
    if (list.capacity() - list.size() < std::size_t(last - first)) {
        return std::unexpected(Vst3HostError(host_error::EventInputOverflow{}));
    }
    for (auto it = first; it != last; ++it) {
        vst3::Event event = it->event;
        event.sampleOffset = static_cast<std::int32_t>(it->position - std::int64_t(start));
        if (!list.append(event)) return std::unexpected(Vst3HostError(host_error::ProcessorUnavailable{}));
    }
    // Routed events were added after the notes, so the offsets may be out of order until this
    // sort.
    if (!list.sort_by_offset()) return std::unexpected(Vst3HostError(host_error::ProcessorUnavailable{}));
    return {};
}

}  // namespace tarvel::vst3host
