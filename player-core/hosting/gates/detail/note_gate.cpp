/*
 * Turns a block's events into per-key note-ons and note-offs, using the difference between what
 * the plug-in holds (committed) and what the hands and pedal now ask for. gate_events copies
 * committed into working, first settles old differences at offset 0 and then applies the events in
 * order; emit moves working along with each note. The caller runs commit_gate once the plug-in has
 * processed the block. Without that call the next block starts from the old committed state and
 * makes up for what was missed.
 */
#include "player-core/hosting/gates/note_gate.hpp"

#include <algorithm>

namespace tarvel::player {
namespace {

constexpr std::uint8_t audition_channel = 15;

std::uint16_t channel_bit(std::uint8_t channel) {
    return static_cast<std::uint16_t>(1u << std::min<std::uint8_t>(channel, 15));
}

bool should_be_open(const NoteGate& gate, std::size_t key) {
    return gate.channels[key] != 0 || gate.sustained[key] != 0;
}

// working changes even when the list is full; the overflow flag then makes gate_events throw the
// list away and rebuild. A velocity of 100 becomes 100 / 127, about 0.79.
void emit(NoteGate& gate, std::size_t key, std::uint64_t offset, bool on) {
    gate.working[key] = on ? 1 : 0;
    if (gate.note_count == gate_note_capacity) {
        gate.overflow = 1;
        return;
    }
    const auto k = static_cast<std::int16_t>(key);
    gate.notes[gate.note_count++] = vst3host::InsertNote{
        .block_offset = static_cast<std::int32_t>(offset),
        .velocity = on ? static_cast<float>(gate.velocity[key]) / 127.0f : 0.0f,
        .note_id = k,
        .channel = 0,
        .pitch = k,
        .kind = on ? vst3host::note_on_kind : vst3host::note_off_kind,
    };
}

void bring_in_line(NoteGate& gate, std::size_t key, std::uint64_t offset) {
    const bool open = should_be_open(gate, key);
    if ((gate.working[key] != 0) != open) emit(gate, key, offset, open);
}

void close_all(NoteGate& gate) {
    for (std::size_t key = 0; key < gate_key_count; ++key) {
        if (gate.working[key] != 0) emit(gate, key, 0, false);
    }
}

void apply_event(NoteGate& gate, const InsertEvent& event, bool emits) {
    const std::size_t key = event.value;
    switch (event.kind) {
        case InsertEventKind::note_on:
            if (key >= gate_key_count) return;
            gate.channels[key] |= channel_bit(event.channel);
            gate.sustained[key] = 0;
            gate.velocity[key] = event.velocity;
            // The hand is recorded before this check, so a key pressed during bypass opens at
            // offset 0 of the next active block.
            if (!emits) return;
            if (gate.working[key] != 0) emit(gate, key, event.offset, false);  // retrigger
            emit(gate, key, event.offset, true);
            return;
        case InsertEventKind::note_off:
            if (key >= gate_key_count) return;
            gate.channels[key] &= static_cast<std::uint16_t>(~channel_bit(event.channel));
            // The key stays open under the pedal even after its last channel bit goes; the
            // audition channel is exempt.
            if (event.channel != audition_channel && gate.pedal != 0) gate.sustained[key] = 1;
            if (emits) bring_in_line(gate, key, event.offset);
            return;
        case InsertEventKind::sustain:
            gate.pedal = event.value;
            if (gate.pedal != 0) return;
            gate.sustained.fill(0);
            if (!emits) return;
            for (std::size_t k = 0; k < gate_key_count; ++k) bring_in_line(gate, k, event.offset);
            return;
    }
}

}  // namespace

std::span<const vst3host::InsertNote> gate_events(NoteGate& gate, const InsertContext& context, std::size_t frames,
                                                  bool active) {
    gate.note_count = 0;
    gate.overflow = context.overflow;
    gate.working = gate.committed;
    if (active) {
        for (std::size_t key = 0; key < gate_key_count; ++key) bring_in_line(gate, key, 0);
    } else {
        close_all(gate);
    }
    const std::size_t count = std::min<std::uint64_t>(context.event_count, context.events.size());
    for (std::size_t i = 0; i < count; ++i) {
        const InsertEvent& event = context.events[i];
        // An event at or past the end, such as offset 600 in 512 frames, updates the hands without
        // a note.
        apply_event(gate, event, active && event.offset < frames);
    }
    if (gate.overflow != 0) {
        // Rebuilt from scratch: every hand forgotten, every note the plug-in holds released.
        gate.note_count = 0;
        gate.channels.fill(0);
        gate.velocity.fill(0);
        gate.sustained.fill(0);
        gate.pedal = 0;
        gate.working = gate.committed;
        // At most 128 note-offs, so the 1024 places cannot run out here.
        close_all(gate);
    }
    return {gate.notes.data(), gate.note_count};
}

void commit_gate(NoteGate& gate) { gate.committed = gate.working; }

}  // namespace tarvel::player
