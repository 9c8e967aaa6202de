/*
 * Checks the bass scorer through the notes it appends, and pick_other_choice directly. Small
 * builders make a plan that holds only the given bass line, and score runs it with release on.
 * Tests about positions pass a song; those about length, velocity or variants pass null, since
 * these do not depend on the solver. Expected ticks follow from 960 ticks to a quarter note at 120
 * BPM, which is 1.92 ticks per millisecond.
 */
#include "player-core/parts/bass/detail/bass_part.hpp"

#include <gtest/gtest.h>

#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::player {
namespace {

using arranger::AccompanimentPlan;
using arranger::BassArticulation;
using arranger::BassEvent;
namespace plans = arranger::test_plans;

// The default length of 900 leaves a gap of 60 ticks before the next note when notes start 960
// apart.
BassEvent bass(std::uint64_t start, std::uint8_t pitch, std::uint64_t duration = 900,
               BassArticulation articulation = BassArticulation::Finger, std::uint8_t velocity = 90) {
    BassEvent event = plans::bass_note(start, duration, pitch);
    event.articulation = articulation;
    event.velocity = velocity;
    return event;
}

AccompanimentPlan plan_with(std::vector<BassEvent> line) {
    AccompanimentPlan plan = plans::plain_plan();
    plan.bass = std::move(line);
    plan.drums.clear();
    return plan;
}

// The sections meet at the third bar without a gap, so a note exactly on the boundary belongs to
// the second one.
sequencer::Song two_section_song() {
    sequencer::Song song = plans::default_chart_song(4, 120.0f);
    song.sections = {
        sequencer::Section{.id = "A", .label = "A", .start_tick = 0, .end_tick = 2 * plans::bar},
        sequencer::Section{.id = "B", .label = "B", .start_tick = 2 * plans::bar, .end_tick = 4 * plans::bar},
    };
    return song;
}

// Release is fixed to true here; a test that needs it off calls score_bass_events itself.
std::vector<NoteEvent> score(const sequencer::Song* song, const AccompanimentPlan& plan) {
    std::vector<NoteEvent> events;
    score_bass_events(song, plan, true, events);
    return events;
}

// An empty result counts as not placed, so a scorer that drops every note cannot pass as having
// positions.
bool placed(const std::vector<NoteEvent>& events) {
    for (const NoteEvent& event : events) {
        if (!event.fret) return false;
    }
    return !events.empty();
}

TEST(BassPart, PositionsAreAllOrNone) {
    const sequencer::Song one_section = plans::default_chart_song(4, 120.0f);
    const sequencer::Song two_sections = two_section_song();
    const std::uint64_t change = 2 * plans::bar;
    struct Case {
        const char* name;
        const sequencer::Song* song;
        std::vector<BassEvent> line;
        bool positions;
    };
    // The last two cases use the same leap, 33 to 47. Only the section boundary between the notes
    // tells them apart, so they test the widened limit and nothing else.
    const Case cases[] = {
        {"a plain line", &one_section, {bass(0, 43), bass(960, 38), bass(1920, 40), bass(2880, 43)}, true},
        {"no song", nullptr, {bass(0, 43), bass(960, 38)}, false},
        {"a 14-semitone leap inside a section", &one_section, {bass(0, 33), bass(960, 47)}, false},
        {"the same leap at a section change", &two_sections, {bass(change - 960, 33), bass(change, 47)}, true},
    };
    for (const Case& c : cases) {
        const auto events = score(c.song, plan_with(c.line));
        ASSERT_EQ(events.size(), c.line.size()) << c.name;
        EXPECT_EQ(placed(events), c.positions) << c.name;
        for (const NoteEvent& event : events) {
            EXPECT_FALSE(event.released_end) << c.name << ": the plain solve releases nothing";
            if (!c.positions) {
                // Without a position the voice keeps its default, which is why it is checked only
                // for these cases.
                EXPECT_EQ(event.voice, 0) << c.name;
            }
        }
    }
}

// Sixteenths at 120 BPM with a shift the hand makes only by letting one note go early.
TEST(BassPart, TheReleaseSolveMarksWhereTheHandLetsGo) {
    const sequencer::Song song = plans::default_chart_song(4, 120.0f);
    std::vector<BassEvent> line;
    // The size is read before the push, so the starts run 0, 240, 480 and on. The note at index 5,
    // pitch 48, starts at 1200.
    for (std::uint8_t pitch : {35, 41, 45, 47, 37, 48, 44, 41}) line.push_back(bass(line.size() * 240, pitch, 240));
    const AccompanimentPlan plan = plan_with(line);
    const auto events = score(&song, plan);
    ASSERT_EQ(events.size(), line.size());
    EXPECT_TRUE(placed(events));
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The release is reported beside the note and must not shorten it, so the end is checked
        // for the released note too.
        EXPECT_EQ(events[i].end, events[i].start + 240) << "the written end stays, note " << i;
        if (i == 5) {
            // Let go 35 ticks before its written end: 1200 plus 205 is 1405, against an end of
            // 1440.
            EXPECT_EQ(events[i].released_end, std::optional<std::uint64_t>(events[i].start + 205));
        } else {
            EXPECT_FALSE(events[i].released_end) << i;
        }
    }
    std::vector<NoteEvent> without_release;
    score_bass_events(&song, plan, false, without_release);
    EXPECT_FALSE(placed(without_release)) << "without the release the line cannot be placed";
}

TEST(BassPart, PhysicalLengthsOfMutesAndGhosts) {
    struct Case {
        const char* name;
        BassEvent event;
        std::uint64_t length;
        std::uint8_t velocity;
    };
    // 35 ms is 67.2 ticks and rounds to 67; 180 ms is 345.6 and rounds to 346. The quiet ghost and
    // the short mute show that both limits are upper bounds and never raise a value.
    const Case cases[] = {
        {"ghost cut to 35 ms and softened", bass(0, 40, 480, BassArticulation::Ghost, 90), 67, 46},
        {"quiet ghost keeps its velocity", bass(0, 40, 480, BassArticulation::Ghost, 30), 67, 30},
        {"palm mute cut to 180 ms", bass(0, 40, 960, BassArticulation::PalmMute), 346, 90},
        {"short palm mute keeps its length", bass(0, 40, 200, BassArticulation::PalmMute), 200, 90},
        {"finger keeps everything", bass(0, 40, 960), 960, 90},
    };
    for (const Case& c : cases) {
        const auto events = score(nullptr, plan_with({c.event}));
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].end - events[0].start, c.length) << c.name;
        EXPECT_EQ(events[0].velocity, c.velocity) << c.name;
    }
}

// The two skipped notes come first, so the start of 1920 proves that the one remaining event is
// the third note.
TEST(BassPart, SkipsUnpitchedAndSilentNotes) {
    BassEvent unpitched = bass(0, 40);
    unpitched.kind = arranger::bass_kind_unpitched;
    const auto events =
        score(nullptr, plan_with({unpitched, bass(960, 40, 900, BassArticulation::Finger, 0), bass(1920, 41)}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].start, 1920u);
}

TEST(PickOtherChoice, NeverRepeatsABandsChoice) {
    std::array<std::uint8_t, 10> choices;
    // 0xFF marks a band with no choice yet, so the first call may return any of the three values.
    choices.fill(0xFF);
    std::uint8_t previous = 0xFF;
    for (std::uint64_t tick = 0; tick < 64 * 240; tick += 240) {
        const std::uint8_t chosen = pick_other_choice(choices, 99, tick, 4, 3);
        EXPECT_LT(chosen, 3);
        EXPECT_NE(chosen, previous);
        previous = chosen;
    }
    // Band 10, count 1 and count 5 each lie just outside the accepted range. The array is compared
    // as a whole to show that a refused call stores nothing.
    const auto before = choices;
    EXPECT_EQ(pick_other_choice(choices, 1, 0, 10, 3), 0);
    EXPECT_EQ(pick_other_choice(choices, 1, 0, 2, 1), 0);
    EXPECT_EQ(pick_other_choice(choices, 1, 0, 2, 5), 0);
    EXPECT_EQ(choices, before);
}

TEST(BassPart, SameLineSameChoicesAnotherBassSeedOthers) {
    std::vector<BassEvent> line;
    for (std::uint64_t i = 0; i < 16; ++i) line.push_back(bass(i * 960, 40, 480));
    const AccompanimentPlan plan = plan_with(line);
    AccompanimentPlan reseeded = plan;
    // A changed bass take offset has to reach the seed that the choices are drawn from.
    reseeded.options.take_offsets.bass += 7;
    const auto a = score(nullptr, plan);
    EXPECT_EQ(a, score(nullptr, plan));
    const auto b = score(nullptr, reseeded);
    bool differs = false;
    // One differing note is enough. After the first note only two candidates remain each time, so
    // many choices agree by chance even under different seeds.
    for (std::size_t i = 0; i < a.size(); ++i) differs = differs || a[i].variant != b[i].variant;
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace tarvel::player
