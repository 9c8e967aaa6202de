/*
 * Plays score events on a part's instrument and, where a sink is given, records the same notes and
 * pedal moves for an insert. Hands is the shared state: one slot per guitar string or, for other
 * parts, per key, plus the pedal. hands_event handles playback in order, while hands_chase brings
 * the slots in line with a new place in the score after a seek. Note-offs go through
 * release_hand_slot and pedal changes in playback through hands_set_sustain, which keeps slots,
 * instrument and sink in agreement. The last two functions only read Hands, to bring an instrument
 * or an insert up to date.
 */
#include "player-core/stream/hands.hpp"

#include <algorithm>

#include "base-core/invariant.hpp"

namespace tarvel::player {
namespace {

// A hosted instrument hears each part on its own MIDI channel; guitar strings on 1 + string.
constexpr std::array<std::uint8_t, 4> hosted_channel_by_part{7, 0, 9, 1};

std::uint8_t part_channel(PartRole part) { return hosted_channel_by_part[static_cast<std::size_t>(part)]; }

std::uint8_t note_channel(PartRole part, const PlayedNote& note) {
    const std::uint8_t base = part_channel(part);
    return part == PartRole::Guitar ? static_cast<std::uint8_t>(base + note.string) : base;
}

// On guitar a new note takes over its string whatever its key; elsewhere different keys sound side
// by side. The result also indexes the 128 marks in hands_chase, hence the bound.
std::size_t slot_index(PartRole part, const PlayedNote& note) {
    const std::size_t index = part == PartRole::Guitar ? note.string : note.key;
    if (index >= 128) base::invariant_failure(base::invariant_text::input_is_validated);
    return index;
}

void record(InsertContext* sink, std::uint64_t offset, std::uint8_t channel, InsertEventKind kind, std::uint8_t value,
            std::uint8_t velocity) {
    if (sink != nullptr) push_insert_event(*sink, {offset, channel, kind, value, velocity, {0, 0, 0, 0}});
}

const NoteEvent& score_note(const PreparedScore& score, std::uint64_t index) {
    if (index >= score.events.size()) base::invariant_failure(base::invariant_text::input_is_validated);
    return score.events[index];
}

void strike(Hands& hands, PartInstrument& instrument, const PlayedNote& note, std::uint64_t offset,
            InsertContext* sink) {
    const std::size_t slot = slot_index(instrument.part, note);
    // Must come before the slot is overwritten, or the old note would be lost without a note-off.
    // With key 52 held on string 0, striking 55 there gives off 52, then on 55, at one offset.
    release_hand_slot(hands, slot, instrument, false, offset, sink);
    part_note(instrument, note, true);
    const std::uint8_t channel = note_channel(instrument.part, note);
    // The channel is stored with the note so that the note-off goes out where the note-on went.
    hands.slots[slot] = {note, channel};
    record(sink, offset, channel, InsertEventKind::note_on, note.key, note.velocity);
}

}  // namespace

PlayedNote played_note(const NoteEvent& event) {
    // A guitar note's accent lane (3..=6) is the program of the release noise its note-off sounds.
    return {event.note, event.voice, event.velocity, event.variant, event.lane.has_value(), event.lane.value_or(0)};
}

void push_insert_event(InsertContext& context, const InsertEvent& event) {
    // When the context is full the new event is dropped and the earlier ones stay; overflow tells
    // the reader that the list is incomplete.
    if (context.event_count >= insert_event_capacity) {
        context.overflow = 1;
        return;
    }
    // Events arrive almost in order, so the shift from the end is short.
    std::size_t at = static_cast<std::size_t>(context.event_count);
    // Strictly greater, so events at equal offsets keep their order of arrival and a note-off
    // stays ahead of the note-on that replaced it. Pushing offset 10 onto 0, 40, 40 moves two
    // events and gives 0, 10, 40, 40.
    while (at > 0 && context.events[at - 1].offset > event.offset) {
        context.events[at] = context.events[at - 1];
        --at;
    }
    context.events[at] = event;
    ++context.event_count;
}

void hands_event(Hands& hands, PartInstrument& instrument, const PreparedScore& score, TimelineKind kind,
                 std::uint64_t note_index, std::uint64_t offset, InsertContext* sink) {
    switch (kind) {
        case TimelineKind::note_end: {
            const PlayedNote note = played_note(score_note(score, note_index));
            const std::size_t slot = slot_index(instrument.part, note);
            const auto& held = hands.slots[slot].note;
            // The slot may have passed to another note since: if 55 replaced 52 on a string, the
            // later end of 52 must not silence 55.
            if (held && held->key == note.key) release_hand_slot(hands, slot, instrument, true, offset, sink);
            return;
        }
        case TimelineKind::all_sound_off:
            hands_release_all(hands, instrument, true, offset, sink);
            return;
        case TimelineKind::note_start:
            strike(hands, instrument, played_note(score_note(score, note_index)), offset, sink);
            return;
        case TimelineKind::pedal_down:
            hands_set_sustain(hands, true, instrument, offset, sink);
            return;
        case TimelineKind::pedal_up:
            break;
    }
    hands_set_sustain(hands, false, instrument, offset, sink);  // pedal up, and any unknown kind
}

// An empty slot is left alone, so releasing twice sends one note-off. Pass scored as true only for
// an end written in the score; releases forced by a restrike, stop or seek then make no release
// noise.
void release_hand_slot(Hands& hands, std::size_t slot, PartInstrument& instrument, bool scored, std::uint64_t offset,
                       InsertContext* sink) {
    HandSlot& hand = hands.slots[slot];
    if (!hand.note) return;
    PlayedNote note = *hand.note;
    hand.note.reset();
    if (!scored) note.release_noise = false;
    part_note(instrument, note, false);
    record(sink, offset, hand.channel, InsertEventKind::note_off, note.key, 0);
}

void hands_set_sustain(Hands& hands, bool down, PartInstrument& instrument, std::uint64_t offset, InsertContext* sink) {
    // Repeats stop here, so the instrument and the sink hear of the pedal only when it changes.
    if (hands.sustain == down) return;
    hands.sustain = down;
    part_set_sustain(instrument, down);
    record(sink, offset, part_channel(instrument.part), InsertEventKind::sustain, down ? 1 : 0, 0);
}

void hands_release_all(Hands& hands, PartInstrument& instrument, bool immediate, std::uint64_t offset,
                       InsertContext* sink) {
    // The pedal goes up first so that it does not hold the notes released below.
    hands_set_sustain(hands, false, instrument, offset, sink);
    for (std::size_t slot = 0; slot < hands.slots.size(); ++slot) {
        release_hand_slot(hands, slot, instrument, false, offset, sink);
    }
    part_all_notes_off(instrument, immediate);
}

// Finds the notes that should be sounding at tick_position, keeps those already held on the same
// key, releases the rest and strikes what is missing. Everything happens at offset 0.
void hands_chase(Hands& hands, PartInstrument& instrument, const PreparedScore& score, double tick_position,
                 InsertContext* sink) {
    constexpr std::uint64_t unmarked = UINT64_MAX;
    std::array<std::uint64_t, 128> marks;
    marks.fill(unmarked);
    const double x = tick_position;
    // The first note that can still sound at x: its start plus the longest note reaches past x.
    const auto first = std::partition_point(score.events.begin(), score.events.end(), [&](const NoteEvent& e) {
        // This search needs the events sorted by start. With a longest note of 1920 ticks and x at
        // 2000, starts up to 80 are skipped, as such notes have ended by 2000.
        return static_cast<double>(e.start) + static_cast<double>(score.longest_ticks) <= x;
    });
    // A note starting exactly at x is left out because the timeline still has to fire it; marking
    // it too would strike it twice. For a note from 960 to 1500, x = 1200 marks it, 960 and 1500
    // do not.
    for (auto it = first; it != score.events.end() && static_cast<double>(it->start) < x; ++it) {
        if (x < static_cast<double>(it->end)) {
            // If two notes in one slot overlap at x, the later start overwrites the earlier mark
            // and wins.
            marks[slot_index(instrument.part, played_note(*it))] =
                static_cast<std::uint64_t>(it - score.events.begin());
        }
    }
    const auto marked_same_key = [&](std::size_t slot) {
        const auto& held = hands.slots[slot].note;
        return held && marks[slot] != unmarked && score.events[marks[slot]].note == held->key;
    };
    const bool target = score_control_at(score, x) != 0;
    // A pedal left down would keep released notes ringing, so it is lifted before any stray is let
    // go. If every held note carries on and the score wants the pedal down, it is not touched.
    if (hands.sustain) {
        bool stray = false;
        for (std::size_t slot = 0; slot < hands.slots.size(); ++slot) {
            stray = stray || (hands.slots[slot].note && !marked_same_key(slot));
        }
        if (!target || stray) hands_set_sustain(hands, false, instrument, 0, sink);
    }
    for (std::size_t slot = 0; slot < hands.slots.size(); ++slot) {
        if (marked_same_key(slot)) {
            // The note sounds on without a new attack, but takes the data of this score's note, so
            // its later release follows that. Clearing the mark keeps the strike loop below from
            // hitting it again.
            hands.slots[slot].note = played_note(score.events[marks[slot]]);
            marks[slot] = unmarked;
        } else if (hands.slots[slot].note) {
            release_hand_slot(hands, slot, instrument, false, 0, sink);
        }
    }
    // Drum hits already under way are not struck, as that would sound a hit where the score has
    // none.
    if (instrument.part != PartRole::Drums) {
        for (std::size_t slot = 0; slot < hands.slots.size(); ++slot) {
            if (marks[slot] != unmarked) {
                hands_event(hands, instrument, score, TimelineKind::note_start, marks[slot], 0, sink);
            }
        }
    }
    hands_set_sustain(hands, target, instrument, 0, sink);
}

void restrike_held_notes(const Hands& hands, PartInstrument& instrument) {
    if (instrument.part == PartRole::Drums) return;
    // Sent directly, since hands_set_sustain would see no change in Hands and return without
    // telling the instrument.
    part_set_sustain(instrument, hands.sustain);
    for (const HandSlot& slot : hands.slots) {
        if (slot.note) part_note(instrument, *slot.note, true);
    }
}

// Offset 0 places these ahead of later events already in the context, but behind others at offset
// 0.
void resend_sounding_notes(const Hands& hands, InsertContext& context) {
    if (hands.sustain) push_insert_event(context, {0, 7, InsertEventKind::sustain, 1, 0, {0, 0, 0, 0}});
    for (const HandSlot& slot : hands.slots) {
        if (slot.note) {
            push_insert_event(
                context,
                {0, slot.channel, InsertEventKind::note_on, slot.note->key, slot.note->velocity, {0, 0, 0, 0}});
        }
    }
}

}  // namespace tarvel::player
