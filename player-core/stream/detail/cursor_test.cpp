#include "player-core/stream/cursor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "test-support/scores/test_scores.hpp"
#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::player {
namespace {

using test_support::CallLog;
using test_support::SourceCall;

NoteEvent hit(std::uint64_t start, std::uint64_t end, std::uint8_t key) {
    return test_support::note_event(start, end, key);
}

// Four bars of 4/4 at 120 BPM, 480 ticks per beat: 24000 samples per beat, a loop of 384000 frames.
PreparedScore four_bars(std::vector<NoteEvent> events, PartRole part = PartRole::Drums) {
    return test_support::finalized_score(part, std::move(events), {.length_ticks = 7680});
}

struct CursorFixture : ::testing::Test {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    InstrumentSources sources = test_support::test_instrument_sources(log);
    PartInstrument kit = std::move(*build_part_instrument(PartRole::Drums, 48000, {}, sources));
    StreamCursor cursor;
    std::vector<float> left = std::vector<float>(4096), right = std::vector<float>(4096);

    void render(const PreparedScore& score, const HostTransport& transport, std::size_t frames,
                std::uint64_t generation = 1, InsertContext* sink = nullptr) {
        left.resize(frames);
        right.resize(frames);
        render_cursor(cursor, kit, score, generation, transport, left.data(), frames, right.data(), frames, sink);
    }
};

TEST_F(CursorFixture, LoopsAtTheScoreLengthAndFiresLoopEndEventsBeforeTheWrap) {
    // A note-off at the loop end and a note-on at tick 0: both fire in the block that wraps.
    const PreparedScore score = four_bars({hit(0, 7680, 36)});
    const HostTransport playing{std::nullopt, std::nullopt, true};
    render(score, playing, 4000);
    EXPECT_EQ(cursor.samples_per_beat, 24000.0);
    for (int i = 0; i < 95; ++i) render(score, playing, 4000);  // 384000 frames in all
    EXPECT_EQ(cursor.frame, 384000u);
    log->calls.clear();
    InsertContext context;
    render(score, playing, 100, 1, &context);
    ASSERT_EQ(context.event_count, 2u);
    EXPECT_EQ(context.events[0].kind, InsertEventKind::note_off);
    EXPECT_EQ(context.events[1].kind, InsertEventKind::note_on);
    EXPECT_EQ(cursor.frame, 100u);
}

TEST_F(CursorFixture, HostTempoIsUsedOnlyInRange) {
    const PreparedScore score = four_bars({});
    struct Case {
        double tempo;
        double samples_per_beat;
    };
    for (const Case c : {Case{9.9, 24000.0}, Case{500.1, 24000.0}, Case{std::nan(""), 24000.0}, Case{10.0, 288000.0},
                         Case{500.0, 5760.0}}) {
        render(score, {std::nullopt, c.tempo, true}, 16);
        EXPECT_EQ(cursor.samples_per_beat, c.samples_per_beat) << c.tempo;
    }
}

TEST_F(CursorFixture, HostPositionWraps) {
    const PreparedScore score = four_bars({hit(0, 7680, 36)});
    render(score, {-1.0, 120.0, true}, 16);
    EXPECT_EQ(cursor.frame, 15u * 24000u + 16u) << "beat -1 of a 16-beat loop is beat 15";
}

// Hosts round, jitter and ramp their position: a place near ours is taken up without a cut, while a
// relocate or the host's own loop jumping back still cuts and seeks. The cursor plays from beat 2 and
// the host then says where the next block starts.
TEST_F(CursorFixture, ANearHostPlaceIsTakenUpAndAJumpSeeks) {
    const PreparedScore score = four_bars({hit(0, 7680, 36), hit(960, 1500, 38)});
    constexpr double frame = 1.0 / 24000.0;  // in beats, at 120 BPM
    struct Case {
        const char* name;
        double host_beats;  // where the host says the second block starts
        bool cut;
    };
    const Case cases[] = {
        {"one frame ahead", 2.0 + 17.0 * frame, false},
        {"one frame behind", 2.0 + 15.0 * frame, false},
        {"a 1/1920-beat step ahead", 2.0 + 16.0 * frame + 1.0 / 1920.0, false},
        {"a 1/1920-beat step behind", 2.0 + 16.0 * frame - 1.0 / 1920.0, false},
        {"300 frames ahead", 2.0 + 316.0 * frame, false},
        {"300 frames behind", 2.0 - 284.0 * frame, false},
        {"a sixteenth ahead", 2.25, true},
        {"relocated two bars on", 10.0, true},
        {"the host's loop back to beat 1", 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cursor = StreamCursor{};
        render(score, {2.0, 120.0, true}, 16);
        log->calls.clear();
        render(score, {c.host_beats, 120.0, true}, 16);
        bool cut = false;
        for (const auto& call : log->calls) cut = cut || (call.call == SourceCall::notes_off && call.flag);
        EXPECT_EQ(cut, c.cut);
        EXPECT_NEAR(double(cursor.frame), c.host_beats * 24000.0 + 16.0, 1.0);
    }
}

// Passing our loop's end, a host a few frames ahead or behind is still in step, whichever side of the
// end each of us is on: the notes at the end and at the start sound once each and none is cut.
TEST_F(CursorFixture, ANearHostPlaceAcrossTheLoopEndFiresEachEventOnce) {
    const PreparedScore score = four_bars({hit(7600, 7680, 36), hit(0, 120, 38)});
    for (const std::size_t first_block : {11996u, 12010u}) {  // ends 4 frames short of the loop end, or 10 past
        for (const double offset : {-40.0, -3.0, 3.0, 40.0}) {
            SCOPED_TRACE(::testing::Message() << first_block << " " << offset);
            cursor = StreamCursor{};
            InsertContext context;
            render(score, {15.5, 120.0, true}, first_block, 1, &context);
            log->calls.clear();
            const double host = 15.5 + (double(first_block) + offset) / 24000.0;
            render(score, {host, 120.0, true}, 64, 1, &context);
            render(score, {host + 64.0 / 24000.0, 120.0, true}, 64, 1, &context);
            std::vector<std::pair<InsertEventKind, std::uint8_t>> events;
            for (std::size_t i = 0; i < context.event_count; ++i)
                events.emplace_back(context.events[i].kind, context.events[i].value);
            std::ranges::sort(events);  // one context over three blocks: sorted by offset, not by time
            const std::vector<std::pair<InsertEventKind, std::uint8_t>> once = {
                {InsertEventKind::note_on, 36}, {InsertEventKind::note_on, 38}, {InsertEventKind::note_off, 36}};
            EXPECT_EQ(events, once);
            for (const auto& call : log->calls) EXPECT_FALSE(call.call == SourceCall::notes_off && call.flag);
        }
    }
}

// A host that says it plays while its position stands still holds the cursor: the note at that place
// sounds once, not once a block.
TEST_F(CursorFixture, AStalledHostHoldsTheCursor) {
    const PreparedScore score = four_bars({hit(0, 7680, 36), hit(960, 1500, 38)});
    for (const std::size_t frames : {16u, 4096u}) {
        SCOPED_TRACE(frames);
        cursor = StreamCursor{};
        log->calls.clear();
        render(score, {2.0, 120.0, true}, frames);  // the start seeks
        const std::size_t started = log->calls.size();
        for (int i = 0; i < 40; ++i) render(score, {2.0, 120.0, true}, frames);
        int ons = 0;
        for (std::size_t i = 0; i < log->calls.size(); ++i) {
            ons += log->calls[i].call == SourceCall::note_on;
            if (i >= started) EXPECT_NE(log->calls[i].call, SourceCall::notes_off);
        }
        EXPECT_EQ(ons, 1) << "the note on beat 2";
        EXPECT_EQ(cursor.frame, 48000u + frames);
    }
}

// Beats counted at a tempo the host does not give (or one out of range) cannot be placed on our
// frames: the cursor keeps its own clock, as without a position.
TEST_F(CursorFixture, AHostPositionWithoutAUsableTempoIsIgnored) {
    const PreparedScore score = four_bars({hit(0, 7680, 36)});
    for (const std::optional<double> tempo :
         {std::optional<double>(), std::optional(0.0), std::optional(std::nan("")), std::optional(1000.0)}) {
        cursor = StreamCursor{};
        render(score, {5.0, tempo, true}, 16);
        EXPECT_EQ(cursor.frame, 16u);
        log->calls.clear();
        render(score, {9.0, tempo, true}, 16);  // a jump the cursor would follow with a cut
        EXPECT_EQ(cursor.frame, 32u);
        for (const auto& call : log->calls) EXPECT_NE(call.call, SourceCall::notes_off);
    }
}

TEST_F(CursorFixture, TempoChangeKeepsTheBeat) {
    const PreparedScore score = four_bars({});
    const HostTransport at_120{std::nullopt, 120.0, true};
    for (int i = 0; i < 24; ++i) render(score, at_120, 4000);
    EXPECT_EQ(cursor.frame, 96000u);  // beat 4
    render(score, {std::nullopt, 60.0, true}, 1);
    EXPECT_EQ(cursor.frame, 192001u);
}

TEST_F(CursorFixture, StoppingReleasesWithTailsAndRestartsAtTheStart) {
    const PreparedScore score = four_bars({hit(0, 7680, 36)});
    render(score, {std::nullopt, std::nullopt, true}, 1000);
    log->calls.clear();
    render(score, {std::nullopt, std::nullopt, false}, 1000);
    bool released = false;
    for (const auto& call : log->calls) released = released || (call.call == SourceCall::notes_off && !call.flag);
    EXPECT_TRUE(released);
    EXPECT_EQ(cursor.frame, 0u);
    EXPECT_FALSE(cursor.playing);
}

TEST_F(CursorFixture, SameSamplesWhateverTheBlockSizes) {
    const PreparedScore score = four_bars({hit(0, 2000, 36), hit(960, 1500, 38), hit(1440, 7680, 42)});
    const HostTransport playing{std::nullopt, std::nullopt, true};
    std::vector<float> whole;
    for (int i = 0; i < 30; ++i) {
        render(score, playing, 1000);
        whole.insert(whole.end(), left.begin(), left.end());
    }
    auto log2 = std::make_shared<CallLog>();
    PartInstrument other =
        std::move(*build_part_instrument(PartRole::Drums, 48000, {}, test_support::test_instrument_sources(log2)));
    StreamCursor second;
    std::vector<float> pieces;
    const std::size_t sizes[] = {1, 7, 512, 333, 64, 1000};
    for (std::size_t k = 0; pieces.size() < whole.size(); ++k) {
        const std::size_t n = std::min(sizes[k % 6], whole.size() - pieces.size());
        std::vector<float> l(n), r(n);
        render_cursor(second, other, score, 1, playing, l.data(), n, r.data(), n, nullptr);
        pieces.insert(pieces.end(), l.begin(), l.end());
    }
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(pieces[i], whole[i]) << "frame " << i;
}

TEST(FirstEventAt, LowerBoundOverFrames) {
    const std::vector<TimelineEntry> timeline = {
        {TimelineKind::note_start, 0, 0}, {TimelineKind::note_end, 0, 10}, {TimelineKind::note_start, 1, 10}};
    EXPECT_EQ(first_event_at(timeline, 50.0, 0), 0u);
    EXPECT_EQ(first_event_at(timeline, 50.0, 1), 1u);
    EXPECT_EQ(first_event_at(timeline, 50.0, 500), 1u);
    EXPECT_EQ(first_event_at(timeline, 50.0, 501), 3u);
    EXPECT_EQ(first_event_at({}, 50.0, 5), 0u);
}

}  // namespace
}  // namespace tarvel::player
