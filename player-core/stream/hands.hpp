#pragma once
// The performer between the score and the instrument: the notes sounding now (one slot per key, or
// per string for guitar) and the sustain pedal. Timeline events become note and pedal calls on the
// part instrument, each mirrored as an event for a hosted insert; jumps, stops, new instruments and
// new inserts get a consistent state back. Audio thread only; fixed arrays, no allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "player-core/parts/score/prepared_score.hpp"
#include "player-core/stream/kit/part_instrument.hpp"

namespace tarvel::player {

enum class InsertEventKind : std::uint8_t { note_on = 0, note_off = 1, sustain = 2 };

// One note or pedal event of a block for a hosted insert.
struct InsertEvent {
    std::uint64_t offset = 0;  // sample offset within the block
    std::uint8_t channel = 0;
    InsertEventKind kind = InsertEventKind::note_on;
    std::uint8_t value = 0;     // key, or the pedal value
    std::uint8_t velocity = 0;  // 0 for note-off and pedal
    std::uint8_t reserved[4] = {0, 0, 0, 0};
};
static_assert(sizeof(InsertEvent) == 16);

inline constexpr std::size_t insert_event_capacity = 384;

// What a hosted insert reads of one block: the transport at its start and its events in
// sample-offset order. Reused every block.
struct InsertContext {
    std::uint64_t valid = 0;
    double position = 0.0;
    std::uint64_t tempo_present = 0;
    double tempo = 0.0;
    std::uint8_t playing = 0;
    std::array<InsertEvent, insert_event_capacity> events{};
    std::uint64_t event_count = 0;
    std::uint8_t overflow = 0;  // an event found the list full and was dropped
};

struct HandSlot {
    std::optional<PlayedNote> note;
    std::uint8_t channel = 0;  // the channel the note was reported on to a hosted insert
};

struct Hands {
    std::array<HandSlot, 128> slots{};
    bool sustain = false;
};

// How a score note plays: the variant is the program (the drum kit's sample variant).
PlayedNote played_note(const NoteEvent& event);

// Inserts after the last event whose offset is not greater; a full list sets overflow instead.
void push_insert_event(InsertContext& context, const InsertEvent& event);

// One timeline event of the score.
void hands_event(Hands& hands, PartInstrument& instrument, const PreparedScore& score, TimelineKind kind,
                 std::uint64_t note_index, std::uint64_t offset, InsertContext* sink);
// Ends the note in one slot; a forced end (not written in the score) never sounds a release noise.
void release_hand_slot(Hands& hands, std::size_t slot, PartInstrument& instrument, bool scored, std::uint64_t offset,
                       InsertContext* sink);
void hands_set_sustain(Hands& hands, bool down, PartInstrument& instrument, std::uint64_t offset, InsertContext* sink);
// Lifts the pedal and ends every note; immediate cuts the voices, otherwise they ring out.
void hands_release_all(Hands& hands, PartInstrument& instrument, bool immediate, std::uint64_t offset,
                       InsertContext* sink);
// Makes the hands hold what the score sounds at a tick position: notes that go on keep their voices,
// others end, notes begun earlier are struck now (drum hits never are).
void hands_chase(Hands& hands, PartInstrument& instrument, const PreparedScore& score, double tick_position,
                 InsertContext* sink);
// Plays the held notes again on a new instrument (not drums); no events.
void restrike_held_notes(const Hands& hands, PartInstrument& instrument);
// Tells a newly arrived insert the pedal and every held note, at offset 0.
void resend_sounding_notes(const Hands& hands, InsertContext& context);

}  // namespace tarvel::player
