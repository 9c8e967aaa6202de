#include "player-core/stream/cursor.hpp"

#include <gtest/gtest.h>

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
    for (const Case c : {Case{9.9, 24000.0}, Case{500.1, 24000.0}, Case{std::nan(""), 24000.0},
                         Case{10.0, 288000.0}, Case{500.0, 5760.0}}) {
        render(score, {std::nullopt, c.tempo, true}, 16);
        EXPECT_EQ(cursor.samples_per_beat, c.samples_per_beat) << c.tempo;
    }
}

TEST_F(CursorFixture, HostPositionWrapsAndSmallDriftDoesNotCut) {
    const PreparedScore score = four_bars({hit(0, 7680, 36)});
    render(score, {-1.0, 120.0, true}, 16);
    EXPECT_EQ(cursor.frame, 15u * 24000u + 16u) << "beat -1 of a 16-beat loop is beat 15";

    render(score, {0.0, 120.0, true}, 16);  // a jump: cut and seek to the start
    const double one_frame = 1.0 / 24000.0;
    log->calls.clear();
    render(score, {(16.0 + 1.0) * one_frame, 120.0, true}, 16);  // one frame ahead of the cursor
    for (const auto& call : log->calls) EXPECT_NE(call.call, SourceCall::notes_off) << "no cut within one frame";
    log->calls.clear();
    render(score, {(32.0 + 2.0) * one_frame, 120.0, true}, 16);
    bool cut = false;
    for (const auto& call : log->calls) cut = cut || (call.call == SourceCall::notes_off && call.flag);
    EXPECT_TRUE(cut) << "two frames off cuts every note at once";
}

// Beats counted at a tempo the host does not give (or one out of range) cannot be placed on our
// frames: the cursor keeps its own clock, as without a position.
TEST_F(CursorFixture, AHostPositionWithoutAUsableTempoIsIgnored) {
    const PreparedScore score = four_bars({hit(0, 7680, 36)});
    for (const std::optional<double> tempo : {std::optional<double>(), std::optional(0.0), std::optional(std::nan("")),
                                              std::optional(1000.0)}) {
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
    PartInstrument other = std::move(*build_part_instrument(PartRole::Drums, 48000, {}, test_support::test_instrument_sources(log2)));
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
