// Section source songs (clipping, the meter window and instructions, the missing source) and the
// arrangement span check over a plan's occurrences.

#include "arranger-core/plan/section_arrangement/section_source.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "arranger-core/plan/validation/plan_validation.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::ChordEvent;
using sequencer::Section;
using sequencer::Song;

// Builds four bars with one chord per bar, C G C G with ids c0 to c3. Section A covers the first
// two bars and B the last two, so B has a non-zero start and shows whether ticks are rebased.
Song two_section_song() {
    Song song;
    song.length_ticks = 4 * test_plans::bar;
    song.sections = {
        Section{.id = "A", .label = "A", .start_tick = 0, .end_tick = 2 * test_plans::bar},
        Section{.id = "B", .label = "B", .start_tick = 2 * test_plans::bar, .end_tick = 4 * test_plans::bar}};
    for (std::uint64_t i = 0; i < 4; ++i) {
        ChordEvent chord;
        chord.id = "c" + std::to_string(i);
        // set_chord_symbol can fail, and the expectation reports a bad fixture here instead of as
        // a puzzling validation error later.
        EXPECT_TRUE(sequencer::set_chord_symbol(chord, i % 2 ? "G" : "C"));
        chord.start_tick = i * test_plans::bar;
        chord.length_ticks = test_plans::bar;
        song.chords.push_back(chord);
    }
    return song;
}

TEST(ClipSongToSection, ChordsAreCutToTheWindowAndMovedToZero) {
    struct Case {
        const char* name;
        std::uint64_t start;
        std::uint64_t length;
        bool kept;
        std::uint64_t clipped_start;
        std::uint64_t clipped_length;
    };
    // The window is 960 to 2880. In the last case, 1000 plus the largest length saturates and is
    // then capped at 2880, which gives start 1000 - 960 = 40 and length 2880 - 1000 = 1880. A
    // wrapping sum would give 999, before the window, and the chord would be lost.
    const Case cases[] = {
        {"a chord overlapping the section start", 0, 1920, true, 0, 960},
        {"a chord ending exactly at the section start", 0, 960, false, 0, 0},
        {"a chord starting exactly at the section end", 2880, 100, false, 0, 0},
        {"a chord whose end overflows ends at the section end", 1000, std::numeric_limits<std::uint64_t>::max(), true,
         40, 1880},
    };
    // The velocity level is set to 7 so that the test can see that section fields other than the
    // ticks survive the clip.
    const Section section{
        .id = "S", .label = "S", .start_tick = 960, .end_tick = 2880, .weight = 0.5f, .velocity_level = 7};
    for (const Case& c : cases) {
        // The song has neither sections nor chord symbols, which is enough because
        // clip_song_to_section does not validate its input.
        Song song;
        song.length_ticks = 3840;
        ChordEvent chord;
        chord.id = "x";
        chord.start_tick = c.start;
        chord.length_ticks = c.length;
        song.chords.push_back(chord);
        const Song clipped = clip_song_to_section(song, section);
        ASSERT_EQ(clipped.sections.size(), 1u);
        EXPECT_EQ(clipped.sections[0].start_tick, 0u);
        EXPECT_EQ(clipped.sections[0].end_tick, 1920u);
        EXPECT_EQ(clipped.sections[0].velocity_level, 7);
        EXPECT_EQ(clipped.length_ticks, 1920u);
        // This has to be an ASSERT, since the lines below index the first chord.
        ASSERT_EQ(clipped.chords.size(), c.kept ? 1u : 0u) << c.name;
        if (c.kept) {
            EXPECT_EQ(clipped.chords[0].start_tick, c.clipped_start) << c.name;
            EXPECT_EQ(clipped.chords[0].length_ticks, c.clipped_length) << c.name;
        }
    }
}

// Covers the branch where both the meter map and the instruction list end up empty, so the schema
// is not raised.
TEST(ExtractSectionSourceSong, KeepsTheSongSchemaWithoutMetersOrInstructions) {
    const Song song = two_section_song();
    auto source = extract_section_source_song(song, "B");
    ASSERT_TRUE(source) << format_generation_error(source.error());
    EXPECT_EQ(source->schema, song.schema);
    EXPECT_EQ(source->length_ticks, 2 * test_plans::bar);
    // B holds c2 and c3; c2 starts at two bars in the song and so at 0 in the extracted one.
    ASSERT_EQ(source->chords.size(), 2u);
    EXPECT_EQ(source->chords[0].start_tick, 0u);
}

// Follows one instruction and two meter points through the cut, then gives the same song to the
// practice form to show where the two differ.
TEST(ExtractSectionSourceSong, ClippedInstructionsAndMeterWindowGiveSchema3) {
    Song song = two_section_song();
    song.schema = 3;
    // The instruction starts 960 ticks into B and ends within it, so rebasing moves it to 960
    // without trimming.
    song.playback_instructions = {{2 * test_plans::bar + 960, 3 * test_plans::bar, sequencer::InstructionKind::Silence,
                                   sequencer::PlaybackTarget::Drums}};
    // The first point falls exactly on B's start and the second 2880 ticks later, which is three
    // quarters of 960 ticks.
    song.meter_map = {sequencer::MeterPoint{{}, 2 * test_plans::bar, 0, 3, 4},
                      sequencer::MeterPoint{{}, 2 * test_plans::bar + 2880, 0, 4, 4}};
    auto source = extract_section_source_song(song, "B");
    ASSERT_TRUE(source) << format_generation_error(source.error());
    EXPECT_EQ(source->schema, 3u);
    ASSERT_EQ(source->playback_instructions.size(), 1u);
    EXPECT_EQ(source->playback_instructions[0].start_tick, 960u);
    // The section starts in 3/4 and changes back to 4/4 after one bar.
    EXPECT_EQ(source->time_signature, (sequencer::TimeSignature{3, 4}));
    // The point at the section's start becomes the time signature, so only the later change
    // remains in the map.
    ASSERT_EQ(source->meter_map.size(), 1u);
    EXPECT_EQ(source->meter_map[0].start_tick, 2880u);
    EXPECT_EQ(source->meter_map[0].numerator, 4);

    // The practice form keeps the whole song's meter map and instructions unchanged, which the
    // shorter section song cannot hold: practice admits neither.
    auto practice = extract_practice_section_source_song(song, "B");
    ASSERT_FALSE(practice);
    EXPECT_TRUE(format_generation_error(practice.error()).starts_with("invalid song model: "));
    // Without meter points or instructions nothing is left in whole-song ticks, and the practice
    // form accepts the same section.
    auto plain = extract_practice_section_source_song(two_section_song(), "B");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->length_ticks, 2 * test_plans::bar);
}

// The song itself is valid, so the failure comes from the section lookup and not from the
// validation before it.
TEST(ExtractSectionSourceSong, AMissingSourceIsASongError) {
    auto source = extract_section_source_song(two_section_song(), "C");
    ASSERT_FALSE(source);
    EXPECT_EQ(format_generation_error(source.error()),
              "invalid song model: section band settings refer to a missing source");
}

// A tempo of 15 makes validate_song fail. The expected prefix shows the nesting: the outer options
// error first, then the text of the song error.
TEST(AltTimeUnavailableError, WrapsTheSongErrorAsAnOptionsError) {
    Song song = two_section_song();
    song.tempo = 15.0f;
    auto wrapped = alt_time_unavailable_error(sequencer::validate_song(song));
    ASSERT_FALSE(wrapped);
    EXPECT_TRUE(format_generation_error(wrapped.error())
                    .starts_with("invalid generation options: ALT TIME is unavailable: invalid song model: "));
    EXPECT_TRUE(alt_time_unavailable_error(sequencer::validate_song(two_section_song())));
}

// Each case alters one aspect of a valid plan of two sections, two bars each, and names the error
// that must come first. An empty expected text means the check passes.
TEST(CheckSectionArrangementSpans, OccurrencesAndEventsAgree) {
    struct Case {
        const char* name;
        std::function<void(AccompanimentPlan&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"two contiguous occurrences validate", [](AccompanimentPlan&) {}, ""},
        {"a plain schema cannot carry arrangements", [](AccompanimentPlan& p) { p.schema_version = 1; },
         "invalid song model: invalid section arrangement mapping"},
        {"arrangements without occurrences",
         [](AccompanimentPlan& p) {
             // The sections stay in place, so the early return for a plan without any mapping does
             // not apply. With the events gone, the missing occurrences are the only thing left to
             // reject.
             p.occurrences.clear();
             p.bass.clear();
             p.drums.clear();
         },
         "invalid song model: invalid section arrangement mapping"},
        {"an occurrence of a key without arrangement", [](AccompanimentPlan& p) { p.occurrences[1].source_key = "C"; },
         "invalid song model: invalid section arrangement span"},
        {"an occurrence whose spans differ in length", [](AccompanimentPlan& p) { p.occurrences[1].source_end -= 1; },
         "invalid song model: invalid section arrangement span"},
        {"overlapping occurrences",
         [](AccompanimentPlan& p) {
             // Both starts move back by one tick, which keeps the source and performed spans
             // equally long, so the overlap with the first occurrence is what fails.
             p.occurrences[1].performance_start -= 1;
             p.occurrences[1].source_start -= 1;
         },
         "invalid song model: invalid section arrangement span"},
        {"a repeat ordinal of 32", [](AccompanimentPlan& p) { p.occurrences[0].repeat_ordinal = 32; },
         "invalid song model: invalid section arrangement span"},
        {"an occurrence id of 257 characters",
         [](AccompanimentPlan& p) { p.occurrences[0].occurrence_id = std::string(257, 'x'); },
         "invalid song model: invalid section arrangement span"},
        {"a drum hit ringing past its occurrence",
         [](AccompanimentPlan& p) { p.drums[0].duration = 2 * test_plans::bar + 1; },
         "invalid song model: event escapes its section arrangement"},
        {"a bass note in the gap after the last occurrence",
         [](AccompanimentPlan& p) {
             // Lengthening the plan by 960 ticks leaves a stretch that no occurrence covers. The
             // note starts right at the old end, inside the plan but at the exclusive end of the
             // last occurrence.
             p.length_ticks += 960;
             p.bass.push_back(test_plans::bass_note(p.length_ticks - 960, 10));
         },
         "invalid song model: event escapes its section arrangement"},
        {"an arrangement whose manifest is not its style's",
         [](AccompanimentPlan& p) { p.sections.at("B").style_id = "funk"; },
         "invalid generation options: section style identity must match its captured manifest"},
    };
    for (const Case& c : cases) {
        // The plan is rebuilt for each case, so one change cannot leak into the next.
        AccompanimentPlan plan = test_plans::sectioned_plan({{"A", 2}, {"B", 2}});
        c.change(plan);
        auto result = check_section_arrangement_spans(plan);
        EXPECT_EQ(result ? std::string() : format_generation_error(result.error()), c.expected) << c.name;
    }
}

// Uses the same overlong drum hit that the table above rejects, so the capture alone accounts for
// the different result.
TEST(CheckSectionArrangementSpans, ARhythmCaptureMayRingPastItsOccurrence) {
    AccompanimentPlan plan = test_plans::sectioned_plan({{"A", 2}, {"B", 2}});
    plan.drums[0].duration = 2 * test_plans::bar + 1;
    // An empty capture is enough, because the span check only asks whether one is present.
    plan.rhythm_capture = RhythmCapture{};
    EXPECT_TRUE(check_section_arrangement_spans(plan));
}

}  // namespace
}  // namespace tarvel::arranger
