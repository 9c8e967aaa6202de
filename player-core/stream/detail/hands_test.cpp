/*
 * Plays small scores through the hands and checks what comes out on two sides: the insert events
 * gathered in an InsertContext, and the source calls recorded in a shared CallLog. The fixture
 * builds a part instrument on the logging sources and a finalized score, and the tests then pass
 * timeline events by note index or chase to a tick. Context and log both accumulate, so a test
 * that judges one step alone resets them first.
 */
#include "player-core/stream/hands.hpp"

#include <gtest/gtest.h>

#include "test-support/scores/test_scores.hpp"
#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::player {
namespace {

using test_support::CallLog;
using test_support::SourceCall;

NoteEvent event(std::uint64_t start, std::uint64_t end, std::uint8_t key, std::uint8_t voice = 0) {
    return test_support::note_event(start, end, key, voice);
}

struct HandsFixture : ::testing::Test {
    // Must be declared before sources: members initialize in declaration order, and sources takes
    // this pointer.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    InstrumentSources sources = test_support::test_instrument_sources(log);
    Hands hands;
    InsertContext context;

    PartInstrument build(PartRole part) { return std::move(*build_part_instrument(part, 48000, {}, sources)); }

    PreparedScore score(PartRole part, std::vector<NoteEvent> events) {
        PreparedScore s;
        s.events = std::move(events);
        // 1920 ticks at 480 per beat are four beats, so 2 seconds at 120 bpm; the notes of a test
        // should end within that.
        s.length_ticks = 1920;
        s.tempo_bpm = 120.0f;
        s.ticks_per_beat = 480;
        s.part = static_cast<std::uint8_t>(part);
        // An EXPECT, because GoogleTest's fatal ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(finalize_score(s));
        return s;
    }

    std::vector<std::pair<InsertEventKind, std::uint8_t>> events() const {
        std::vector<std::pair<InsertEventKind, std::uint8_t>> out;
        // Stops at event_count, since the array has a fixed size and entries past the count are
        // not part of the block.
        for (std::size_t i = 0; i < context.event_count; ++i)
            out.emplace_back(context.events[i].kind, context.events[i].value);
        return out;
    }
};

TEST_F(HandsFixture, ASecondNoteOnTheSameKeyForcesTheFirstOffFirst) {
    PartInstrument keys = build(PartRole::Keys);
    PreparedScore s = score(PartRole::Keys, {event(0, 100, 60), event(50, 100, 60)});
    hands_event(hands, keys, s, TimelineKind::note_start, 0, 7, &context);
    hands_event(hands, keys, s, TimelineKind::note_start, 1, 7, &context);
    // All three events share offset 7, so their order here is purely the order in which they were
    // pushed.
    EXPECT_EQ(events(),
              (std::vector<std::pair<InsertEventKind, std::uint8_t>>{
                  {InsertEventKind::note_on, 60}, {InsertEventKind::note_off, 60}, {InsertEventKind::note_on, 60}}));
    EXPECT_EQ(context.events[0].channel, 7) << "keys are reported on channel 7";
}

TEST_F(HandsFixture, GuitarNoteOffForAnotherKeyOnTheStringDoesNothing) {
    PartInstrument guitar = build(PartRole::Guitar);
    PreparedScore s = score(PartRole::Guitar, {event(0, 100, 64, 2), event(200, 300, 67, 2)});
    hands_event(hands, guitar, s, TimelineKind::note_start, 0, 0, &context);
    // Note 1 (key 67) never started; its end reaches string 2 while key 64 sounds there, and must
    // not cut it.
    hands_event(hands, guitar, s, TimelineKind::note_end, 1, 0, &context);
    EXPECT_TRUE(hands.slots[2].note.has_value());
    EXPECT_EQ(context.events[0].channel, 3) << "guitar string 2 is reported on channel 1 + 2";
}

TEST_F(HandsFixture, AGuitarLaneSoundsItsReleaseNoiseAtTheScoredEnd) {
    PartInstrument guitar = build(PartRole::Guitar);
    NoteEvent laned = event(0, 100, 64, 2);
    laned.lane = 5;
    PreparedScore s = score(PartRole::Guitar, {laned, event(0, 100, 60, 3)});
    for (std::uint64_t index : {0u, 1u}) hands_event(hands, guitar, s, TimelineKind::note_start, index, 0, &context);
    // Drops the two strikes, so any note_on logged from here on is a release noise, which
    // part_note also plays through note_on.
    log->calls.clear();
    for (std::uint64_t index : {0u, 1u}) hands_event(hands, guitar, s, TimelineKind::note_end, index, 0, &context);
    std::vector<std::uint8_t> noise_programs;
    for (const auto& call : log->calls) {
        if (call.call == SourceCall::note_on) noise_programs.push_back(call.program);
    }
    EXPECT_EQ(noise_programs, std::vector<std::uint8_t>{5}) << "only the laned note, with its lane as program";
}

TEST_F(HandsFixture, ChaseStrikesHeldChordsButNeverDrums) {
    PartInstrument keys = build(PartRole::Keys);
    PreparedScore chord = score(PartRole::Keys, {event(0, 960, 60), event(0, 960, 64), event(0, 960, 67)});
    // Tick 480 lies inside all three notes (0 to 960), so each is struck although its start has
    // passed.
    hands_chase(hands, keys, chord, 480.0, &context);
    EXPECT_EQ(context.event_count, 3u);
    // Chasing again to the same notes keeps their voices: no events.
    context.event_count = 0;
    hands_chase(hands, keys, chord, 600.0, &context);
    EXPECT_EQ(context.event_count, 0u);

    // Fresh hands and a fresh context, so the chord still held above cannot add events to the drum
    // check.
    Hands drum_hands;
    PartInstrument kit = build(PartRole::Drums);
    PreparedScore groove = score(PartRole::Drums, {event(0, 960, 36, 36)});
    InsertContext drum_context;
    hands_chase(drum_hands, kit, groove, 480.0, &drum_context);
    EXPECT_EQ(drum_context.event_count, 0u);
}

TEST(InsertEvents, KeepOffsetOrderAndOverflow) {
    InsertContext context;
    for (std::uint64_t offset : {10u, 5u, 10u}) {
        // The value records arrival: 10 + 0 = 10, 5 + 1 = 6, 10 + 2 = 12. Sorted by offset, the
        // values read 6, 10, 12.
        push_insert_event(
            context,
            {offset, 0, InsertEventKind::note_on, static_cast<std::uint8_t>(offset + context.event_count), 0, {}});
    }
    EXPECT_EQ(context.events[0].offset, 5u);
    EXPECT_EQ(context.events[1].value, 10u) << "the first 10 stays ahead of the later one";
    EXPECT_EQ(context.events[2].value, 12u);
    // Fakes a full list by setting the count alone; the next event must leave it unchanged, even
    // at offset 0, ahead of all others.
    context.event_count = insert_event_capacity;
    push_insert_event(context, {0, 0, InsertEventKind::note_on, 1, 0, {}});
    EXPECT_EQ(context.event_count, insert_event_capacity);
    EXPECT_EQ(context.overflow, 1);
}

TEST_F(HandsFixture, ResendGivesANewInsertThePedalAndHeldNotes) {
    PartInstrument keys = build(PartRole::Keys);
    PreparedScore s = score(PartRole::Keys, {event(0, 960, 60), event(0, 960, 64)});
    // With a null sink the notes sound but leave no events, as when no insert is present yet.
    hands_event(hands, keys, s, TimelineKind::note_start, 0, 0, nullptr);
    hands_event(hands, keys, s, TimelineKind::note_start, 1, 0, nullptr);
    hands_set_sustain(hands, true, keys, 0, nullptr);
    resend_sounding_notes(hands, context);
    EXPECT_EQ(events(),
              (std::vector<std::pair<InsertEventKind, std::uint8_t>>{
                  {InsertEventKind::sustain, 1}, {InsertEventKind::note_on, 60}, {InsertEventKind::note_on, 64}}));
}

}  // namespace
}  // namespace tarvel::player
