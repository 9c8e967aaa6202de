/*
 * Checks the note gate by feeding it blocks of events and comparing its notes as short text. run()
 * keeps one gate over a case's blocks, commits after each and returns the text of the last, so
 * earlier blocks just set up what is held. The last test leaves out the commit to stand for a
 * plug-in that missed its block.
 */
#include "player-core/hosting/gates/note_gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel::player {
namespace {

InsertEvent on(std::uint64_t offset, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity = 100) {
    return {offset, channel, InsertEventKind::note_on, key, velocity};
}
InsertEvent off(std::uint64_t offset, std::uint8_t channel, std::uint8_t key) {
    return {offset, channel, InsertEventKind::note_off, key, 0};
}
// The channel is arbitrary here, since the gate ignores it for sustain events; any value but 0
// counts as down.
InsertEvent pedal(std::uint64_t offset, bool down) {
    return {offset, 9, InsertEventKind::sustain, static_cast<std::uint8_t>(down ? 1 : 0), 0};
}

struct Block {
    std::vector<InsertEvent> events;
    bool active = true;
    std::size_t frames = 512;
    bool overflow = false;
};

// "+60@0" for a note-on of key 60 at offset 0, "-60@5" for a note-off.
std::string render(std::span<const vst3host::InsertNote> notes) {
    std::string out;
    for (const vst3host::InsertNote& note : notes) {
        if (!out.empty()) out += ' ';
        out += (note.kind == vst3host::note_on_kind ? '+' : '-') + std::to_string(note.pitch) + '@' +
               std::to_string(note.block_offset);
    }
    return out;
}

// Runs the blocks, committing each, and gives the notes of the last one.
std::string run(const std::vector<Block>& blocks) {
    auto gate = std::make_unique<NoteGate>();
    std::string last;
    for (const Block& block : blocks) {
        auto context = std::make_unique<InsertContext>();
        for (const InsertEvent& event : block.events) push_insert_event(*context, event);
        // Written after the pushes, so the case alone decides whether the gate sees an overflow.
        context->overflow = block.overflow ? 1 : 0;
        last = render(gate_events(*gate, *context, block.frames, block.active));
        commit_gate(*gate);
    }
    return last;
}

TEST(NoteGate, TurnsHandsIntoOneCleanNoteStreamPerKey) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::string last_block;
    };
    // In the row on clearing sustain, the release at 2 is held by the pedal, the note-on at 3
    // drops that and retriggers (-60@3 +60@3), the release at 4 is held again and pedal up at 5
    // closes the key. In the row on events past the block, offset 600 of 512 gives no note, but
    // the key is remembered and opens at 0 in the following block.
    const Case cases[] = {
        {"a note-on and its note-off", {{{on(3, 9, 60), off(7, 9, 60)}}}, "+60@3 -60@7"},
        {"a second hand on another channel retriggers, never stacks",
         {{{on(0, 9, 60), on(5, 10, 60)}}},
         "+60@0 -60@5 +60@5"},
        {"the note-off comes once both released",
         {{{on(0, 9, 60), on(1, 10, 60)}}, {{off(2, 9, 60), off(9, 10, 60)}}},
         "-60@9"},
        {"a retrigger on an open gate", {{{on(0, 9, 60)}}, {{on(4, 9, 60)}}}, "-60@4 +60@4"},
        {"the pedal sustains a note-off on channel 9", {{{pedal(0, true), on(1, 9, 60), off(2, 9, 60)}}}, "+60@1"},
        {"the audition channel is not sustained", {{{pedal(0, true), on(1, 15, 60), off(2, 15, 60)}}}, "+60@1 -60@2"},
        {"pedal up releases sustained keys only",
         {{{pedal(0, true), on(1, 9, 60), on(1, 9, 64), off(2, 9, 60)}}, {{pedal(6, false)}}},
         "-60@6"},
        {"a note-on clears the sustain of its key",
         {{{pedal(0, true), on(1, 9, 60), off(2, 9, 60), on(3, 9, 60), off(4, 9, 60), pedal(5, false)}}},
         "+60@1 -60@3 +60@3 -60@5"},
        {"events past the block change state only", {{{on(600, 9, 60)}, true, 512}, {{}}}, "+60@0"},
        {"inactive closes open gates at the start", {{{on(0, 9, 60)}}, {{on(4, 9, 62)}, false}}, "-60@0"},
        {"leaving bypass reopens held keys", {{{on(0, 9, 60)}}, {{}, false}, {{}}}, "+60@0"},
        {"keys 128 and above are ignored", {{{on(0, 9, 200), off(1, 9, 200)}}}, ""},
        {"an overflowing context rebuilds the gate: all notes off",
         {{{on(0, 9, 60), on(0, 9, 62)}}, {{on(3, 9, 64)}, true, 512, true}},
         "-60@0 -62@0"},
        {"after an overflow nothing is held", {{{on(0, 9, 60)}}, {{}, true, 512, true}, {{}}}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.blocks), c.last_block) << c.name;
}

TEST(NoteGate, AnUncommittedBlockIsSentAgainFromItsStart) {
    auto gate = std::make_unique<NoteGate>();
    auto context = std::make_unique<InsertContext>();
    push_insert_event(*context, on(40, 9, 60));
    EXPECT_EQ(render(gate_events(*gate, *context, 512, true)), "+60@40");
    // The plug-in missed that block (busy): the next one brings the key in at offset 0.
    auto next = std::make_unique<InsertContext>();
    // working was never committed, so the gate starts again from a closed key while its channel
    // bit is still set; with no new event, the opening moves from 40 to 0.
    EXPECT_EQ(render(gate_events(*gate, *next, 512, true)), "+60@0");
}

}  // namespace
}  // namespace tarvel::player
