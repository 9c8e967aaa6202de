/*
 * Checks how a composed plan becomes one part's prepared score: clock agreement, chord spans, drum
 * hits, section shaping, pedalling, guitar grips and notes. Most cases adjust a small plan
 * fixture, pass it to build_part_score with or without a song, and inspect the score or the exact
 * error text. One keyboard case instead calls the scorer, the section controls and the finalising
 * step itself, in that order, on a score whose clock fields it fills in first. The last case
 * scores a chart that was really composed.
 */
#include "player-core/parts/scoring/part_score.hpp"
#include "player-core/compose/chart_compose.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::player {
namespace {

using arranger::AccompanimentPlan;
namespace plans = arranger::test_plans;

// build_part_score takes the role as a byte rather than the enum, so the casts are done once here.
constexpr auto drums = static_cast<std::uint8_t>(PartRole::Drums);
constexpr auto guitar = static_cast<std::uint8_t>(PartRole::Guitar);
constexpr auto keys = static_cast<std::uint8_t>(PartRole::Keys);

TEST(BuildPartScore, ChecksTheClock) {
    const sequencer::Song song = plans::default_chart_song(4, 120.0f);
    struct Case {
        const char* name;
        float tempo;
        std::uint64_t song_length;
        bool ok;
    };
    // Each bad row breaks one condition only, so a failure points at its cause. Infinity and NaN
    // need rows of their own because a bare "tempo <= 0" test would let both through.
    const Case cases[] = {
        {"agreeing clocks", 120.0f, 4 * plans::bar, true},
        {"tempo 0", 0.0f, 4 * plans::bar, false},
        {"negative tempo", -1.0f, 4 * plans::bar, false},
        {"infinite tempo", std::numeric_limits<float>::infinity(), 4 * plans::bar, false},
        {"NaN tempo", std::nanf(""), 4 * plans::bar, false},
        {"a song of another length", 120.0f, 3 * plans::bar, false},
    };
    for (const Case& c : cases) {
        AccompanimentPlan plan = plans::plain_plan();
        plan.tempo = c.tempo;
        sequencer::Song other = song;
        other.length_ticks = c.song_length;
        const auto score = build_part_score(&other, plan, drums, true);
        EXPECT_EQ(score.has_value(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(score.error(), "Score and chart clocks do not match") << c.name;
        }
    }
    // Without a song there is no second length to compare, yet the plan's own clock is still
    // checked: a length of zero is refused with the same text.
    AccompanimentPlan empty = plans::plain_plan();
    empty.length_ticks = 0;
    EXPECT_EQ(build_part_score(nullptr, empty, drums, true).error(), "Score and chart clocks do not match");
}

TEST(BuildPartScore, CopiesTheChordSpansAndScoresTheDrums) {
    const sequencer::Song song = plans::default_chart_song(4, 120.0f);
    const auto score = build_part_score(&song, plans::plain_plan(), drums, true);
    ASSERT_TRUE(score);
    // The count is asserted before indexing, since reading segments[1] of a shorter vector would
    // be undefined behaviour instead of a failed test.
    ASSERT_EQ(score->segments.size(), song.chords.size());
    EXPECT_EQ(score->segments[1].symbol, "D/F#");
    EXPECT_EQ(score->segments[1].start, plans::bar);
    EXPECT_EQ(score->segments[1].end, 2 * plans::bar);
    ASSERT_EQ(score->events.size(), 1u);
    EXPECT_EQ(score->events[0].note, 36);
    EXPECT_EQ(score->ticks_per_beat, 960);
    // A null song is no error: the score is still built, just with no segments.
    EXPECT_TRUE(build_part_score(nullptr, plans::plain_plan(), drums, true)->segments.empty());
}

TEST(BuildPartScore, MissingPartsHaveTheirTexts) {
    // The plain plan passes the clock check but carries neither instrument, so a missing part
    // gives an error naming it, not an empty score.
    EXPECT_EQ(build_part_score(nullptr, plans::plain_plan(), keys, true).error(), "No keyboard in this performance");
    EXPECT_EQ(build_part_score(nullptr, plans::plain_plan(), guitar, true).error(), "No guitar in this performance");
}

TEST(BuildPartScore, SectionShapingAppliesWhereTheSectionPlays) {
    AccompanimentPlan plan = plans::sectioned_plan({{"A", 2}, {"B", 2}});
    // Section B starts at 2 * bar, so each crash lies on the very first tick of its section and
    // also tests which side of the boundary a hit belongs to.
    plan.drums = {plans::drum_hit(0, arranger::DrumKind::Crash),
                  plans::drum_hit(2 * plans::bar, arranger::DrumKind::Crash)};
    plan.sections["B"].options.shaping.drums.balance = 255;  // cymbals lean up in B only
    const auto score = build_part_score(nullptr, plan, drums, true);
    ASSERT_TRUE(score);
    ASSERT_EQ(score->events.size(), 2u);
    // The two hits are made alike apart from their tick, so the gap between 100 and 120 can come
    // only from B's balance.
    EXPECT_EQ(score->events[0].velocity, 100);
    EXPECT_EQ(score->events[1].velocity, 120);
}

TEST(BuildPartScore, ZeroLengthHitsAreDroppedNotShaped) {
    AccompanimentPlan plan = plans::plain_plan();
    plan.drums = {plans::drum_hit(0, arranger::DrumKind::ClosedHiHat, 0),
                  plans::drum_hit(480, arranger::DrumKind::ClosedHiHat)};
    // The lowest ring is set so that shaping is at its strongest: the hit at 480, which had a
    // length, must survive it, while the one made with length 0 must not be stretched into a note.
    plan.options.shaping.drums.ring = 0;
    const auto score = build_part_score(nullptr, plan, drums, true);
    ASSERT_TRUE(score);
    ASSERT_EQ(score->events.size(), 1u);
    EXPECT_EQ(score->events[0].start, 480u);
}

TEST(KeysScorer, NotesPedalAndASilenceCutAtEachHardSilence) {
    arranger::KeyboardPerformance performance;
    // The last field is the hand, which comes out as the event's voice. Both notes span 0 to 900,
    // so only pitch, velocity and hand tell them apart.
    performance.notes = {{0, 900, 48, 70, 0}, {0, 900, 64, 80, 1}};
    performance.damper_spans = {{0, 960}, {4 * 960, 5 * 960}};
    performance.hard_silences = {{2 * 960, 3 * 960}};
    PreparedScore score;
    // The scorer is called directly here, so the clock fields are filled in by hand. Eight beats
    // of 960 ticks make the two one-bar sections below, with B starting at 4 * 960.
    score.length_ticks = 8 * 960;
    score.ticks_per_beat = 960;
    score.tempo_bpm = 120.0f;
    score.part = keys;
    score_keyboard_performance(performance, score);

    AccompanimentPlan plan = plans::sectioned_plan({{"A", 1}, {"B", 1}});
    plan.sections["B"].options.shaping.keyboard.ring = 128;  // 0.502: below the pedal threshold
    apply_section_controls(plan, PartRole::Keys, score);
    ASSERT_TRUE(finalize_score(score));

    ASSERT_EQ(score.events.size(), 2u);
    EXPECT_EQ(score.events[0].voice, 0);
    EXPECT_EQ(score.events[1].voice, 1);
    // The first span gives the press at 0 and the release at 960, and the silence adds a release
    // at its start, 2 * 960. The second span's press at 4 * 960 falls in B, where a ring of
    // 128/255 drops it, leaving only its release at 5 * 960.
    const std::vector<PedalEntry> pedal{{0, 1}, {960, 0}, {2 * 960, 0}, {5 * 960, 0}};
    EXPECT_EQ(score.pedal, pedal) << "B's press is dropped, its release and the silence cut stay";
    const auto cut = std::find_if(score.timeline.begin(), score.timeline.end(),
                                  [](const TimelineEntry& entry) { return entry.kind == TimelineKind::all_sound_off; });
    ASSERT_NE(cut, score.timeline.end());
    EXPECT_EQ(cut->tick, 2u * 960);
}

// A guitar of one source with two voiced spans and the given notes, over the plain plan's clock.
AccompanimentPlan guitar_plan(std::vector<arranger::GuitarNote> notes, std::uint8_t renderer = 2) {
    AccompanimentPlan plan = plans::plain_plan();
    arranger::CapturedGuitarSource source;
    arranger::GuitarSourceRecord record;
    record.setup.capo = 2;
    record.setup.seed = 1234;
    source.performance.sources = {record};
    arranger::HarmonicSpan later;
    later.start = plans::bar;
    later.end = 2 * plans::bar;
    later.voicing.strings[1] = {fret::StringKind::Fretted, 3};
    arranger::HarmonicSpan first;
    first.start = 0;
    first.end = plans::bar;
    first.voicing.strings[0] = {fret::StringKind::Open, 0};
    // The spans are stored latest first, so a scorer that only copied them would fail the check on
    // grip order.
    source.performance.spans = {later, first};
    source.performance.notes = std::move(notes);
    plan.guitar_source = source;
    arranger::GuitarConfiguration configuration;
    configuration.setup.seed = 1234;
    // The default of 2 earns accent lanes in the tests below; 1 does not.
    configuration.renderer = renderer;
    plan.options.guitar = configuration;
    return plan;
}

// No argument is checked here, so a test can build a note on an impossible string. The pitch
// merely differs from string to string and is not worked out from fret or capo.
arranger::GuitarNote guitar_note(std::uint64_t onset, std::uint64_t gate_end, std::uint8_t string,
                                 std::uint64_t origin = 7) {
    arranger::GuitarNote note;
    note.onset = onset;
    note.gate_end = gate_end;
    note.string = string;
    note.fret = 2;
    note.pitch = static_cast<std::uint8_t>(52 + string);
    note.velocity = 90;
    note.origin = origin;
    return note;
}

TEST(GuitarScorer, GripsInOrderWithCapoPitches) {
    const auto score = build_part_score(nullptr, guitar_plan({}), guitar, true);
    ASSERT_TRUE(score);
    ASSERT_EQ(score->grips.size(), 2u);
    EXPECT_EQ(score->grips[0].start, 0u);
    EXPECT_FALSE(score->grips[0].frets[0]) << "an open string has no fret";
    // The fret comes out as the voicing gave it, 3, without the capo added.
    EXPECT_EQ(score->grips[1].frets[1], std::optional<std::uint8_t>(3));
    // The low E of standard tuning, MIDI 40, raised by the capo of 2.
    EXPECT_EQ(score->grips[0].open_pitches[0], 42);
}

TEST(GuitarScorer, RefusesBadSetupsAndStrings) {
    AccompanimentPlan unknown = guitar_plan({});
    // The plan has a single source, so index 0 is the only valid one and 1 points past the end.
    unknown.guitar_source->performance.spans[0].source = 1;
    EXPECT_EQ(build_part_score(nullptr, unknown, guitar, true).error(), "Unknown grip setup");
    EXPECT_EQ(build_part_score(nullptr, guitar_plan({guitar_note(0, 100, 6)}), guitar, true).error(),
              "Invalid guitar string");
}

TEST(GuitarScorer, OneStringNeverRepeatsAChoiceInARow) {
    std::vector<arranger::GuitarNote> notes;
    // String, pitch, velocity and origin stay the same, so only the round robin can vary the
    // choice. With three choices, free random picks would get through 31 neighbouring pairs
    // without a repeat only a few times in a million.
    for (std::uint64_t i = 0; i < 32; ++i) notes.push_back(guitar_note(i * 240, i * 240 + 200, 2));
    const auto score = build_part_score(nullptr, guitar_plan(notes), guitar, true);
    ASSERT_TRUE(score);
    ASSERT_EQ(score->events.size(), notes.size());
    for (std::size_t i = 1; i < score->events.size(); ++i) {
        EXPECT_NE(score->events[i].variant, score->events[i - 1].variant) << i;
        EXPECT_LE(score->events[i].variant, 2);
    }
}

TEST(GuitarScorer, LanesNeedTheAccentRendererAndANoteEndingBeforeTheLoopEnd) {
    const std::uint64_t end = 4 * plans::bar;
    // The second note's gate ends exactly on the loop end, the boundary case: ending there already
    // costs it the lane.
    const auto accented =
        build_part_score(nullptr, guitar_plan({guitar_note(0, 480, 0), guitar_note(end - 480, end, 1)}), guitar, true);
    ASSERT_TRUE(accented);
    ASSERT_TRUE(accented->events[0].lane);
    EXPECT_GE(*accented->events[0].lane, 3);
    EXPECT_LE(*accented->events[0].lane, 6);
    EXPECT_FALSE(accented->events[1].lane) << "a note ending at the loop end";
    // The same first note with renderer 1 gets no lane although it ends early, and it still
    // carries its fret.
    const auto plain = build_part_score(nullptr, guitar_plan({guitar_note(0, 480, 0)}, 1), guitar, true);
    EXPECT_FALSE(plain->events[0].lane);
    EXPECT_EQ(plain->events[0].fret, std::optional<std::uint8_t>(2));
}

}  // namespace
}  // namespace tarvel::player

namespace tarvel::player {
namespace {

// A keys take end to end: the chart composed with its keyboard comping, then laid out along the
// performance and scored as the keys part.
TEST(KeysScorer, ScoresAComposedKeyboardPart) {
    // This local hides the byte constant of the same name, which is why the role is cast again
    // further down. The scenes and chart are the drum profile's; only the part changes.
    PartProfile keys = drum_part_profile;
    keys.part = PartRole::Keys;
    const Settings settings = new_default_settings(keys);
    auto composed = compose_chart_accompaniment(keys, settings);
    ASSERT_TRUE(composed) << composed.error();
    // These names refer into `composed`, which must therefore outlive the scoring call.
    const auto& [song, plan] = *composed;
    // Checked first so that a composer that left out the keyboard is not mistaken for a scorer
    // failure.
    ASSERT_TRUE(plan.keyboard.has_value());
    auto score = build_part_score(&song, plan, static_cast<std::uint8_t>(PartRole::Keys), true);
    ASSERT_TRUE(score) << score.error();
    EXPECT_FALSE(score->events.empty());
    for (const NoteEvent& event : score->events) {
        EXPECT_LT(event.start, event.end);
        EXPECT_LE(event.voice, 1) << "a keys note's voice is its hand";
    }
}

}  // namespace
}  // namespace tarvel::player
