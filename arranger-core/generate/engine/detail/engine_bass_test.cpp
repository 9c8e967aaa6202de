/*
 * Pins the engine bass down with small hand-worked cases, from single steps to whole scores. The
 * steps are the profile built from style and song, the bar grid for short meters, the swung
 * pickup, the conversion of notes in seconds to events in ticks, the sorting and the approach
 * notes. Most tests are tables whose row name appears on failure, fed by helpers that supply
 * neutral values so that a row shows just what it varies. The last tests run compose_line_bass and
 * compose_bass_score as a whole, including how a bad chord's error text travels up to the caller.
 */
#include "arranger-core/generate/engine/engine_bass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "arranger-core/generate/engine/detail/bass_variation.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::chord_song;

// Start and end are in seconds. Pitch 40 and pitch class 4 agree, as 40 % 12 = 4; a test that
// changes one of them does so on purpose.
LineNote line_note(float start, float end, std::uint8_t accent = 0) {
    LineNote note;
    note.label = "C";
    note.start = start;
    note.end = end;
    note.pitch = 40;
    note.pitch_class = 4;
    note.velocity_level = 0.8f;  // base velocity 102
    note.accent = accent;
    return note;
}

TEST(BassEventsFromLine, PlacesLineNotesOnTicksWithTouch) {
    // Expected ticks follow from the seconds. In "never past the chord" 1.5 s is tick 2880 and 2.5
    // s would be 4800, but C ends at 3840, leaving 960. In the funk row the 960 ticks shrink to
    // 0.76 of their length, 729.6, rounded to 730. A start at 10 s lies beyond the song and is
    // pulled back to 7679, its last tick, where one tick is all that fits.
    struct Case {
        const char* name;
        LineNote note;
        std::uint8_t style;
        float intensity;
        std::uint8_t section_level;
        std::uint64_t expected_start;
        std::uint64_t expected_duration;
        std::uint8_t expected_velocity;
        const char* expected_chord;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LineNote rest = line_note(0.5f, 1.0f);
    // Pitch class 12 lies outside the twelve classes 0 to 11 and marks a note without pitch. The
    // event keeps its place, length and velocity and differs in its kind.
    rest.pitch_class = 12;
    LineNote silent = line_note(0.5f, 1.0f);
    // NaN fails every ordered comparison, so a plain clamp could let it through to the integer
    // conversion, which is undefined for NaN. The expected result is velocity 1, the lowest that
    // still sounds.
    silent.velocity_level = nan;
    // 1920 ticks a second; C holds 0..3840 and G 3840..7680.
    const Case cases[] = {
        {"full intensity keeps the length", line_note(0.5f, 1.0f), 1, 1.0f, 10, 960, 960, 96, "chord-1"},
        {"accent at full intensity", line_note(0.5f, 1.0f, 1), 1, 1.0f, 10, 960, 960, 113, "chord-1"},
        {"funk at intensity 0 keeps 0.76", line_note(0.5f, 1.0f), 2, 0.0f, 10, 960, 730, 44, "chord-1"},
        {"half intensity has no accent term", line_note(0.5f, 1.0f, 1), 1, 0.5f, 10, 960, 883, 84, "chord-1"},
        {"end before start is one tick", line_note(1.0f, 0.9f), 1, 1.0f, 10, 1920, 1, 96, "chord-1"},
        {"past the song starts on the last tick", line_note(10.0f, 11.0f), 1, 1.0f, 10, 7679, 1, 96, "chord-2"},
        {"never past the chord", line_note(1.5f, 2.5f), 1, 1.0f, 10, 2880, 960, 96, "chord-1"},
        {"section level scales", line_note(0.5f, 1.0f), 1, 1.0f, 7, 960, 960, 74, "chord-1"},
        {"no level is the quietest note", silent, 1, 1.0f, 10, 960, 960, 1, "chord-1"},
        {"rest", rest, 1, 1.0f, 10, 960, 960, 96, "chord-1"},
    };
    for (const auto& c : cases) {
        auto song = chord_song(7680, {{"C", 0, 3840}, {"G", 3840, 3840}});
        // The level comes from the section under the note and shows twice in the result: it scales
        // the velocity (96 at level 10, 74 at level 7) and is copied to the event.
        song.sections[0].velocity_level = c.section_level;
        const std::vector<LineNote> line = {c.note};
        const auto events = bass_events_from_line(song, line, c.style, c.intensity);
        ASSERT_EQ(events.size(), 1u) << c.name;
        const auto& event = events[0];
        EXPECT_EQ(event.start_tick, c.expected_start) << c.name;
        EXPECT_EQ(event.duration_ticks, c.expected_duration) << c.name;
        EXPECT_EQ(event.velocity, c.expected_velocity) << c.name;
        // The expected text is wrapped in an optional, so an event without a chord fails the
        // comparison instead of being dereferenced.
        EXPECT_EQ(event.chord_id, std::optional<std::string>(c.expected_chord)) << c.name;
        EXPECT_EQ(event.section_id, std::optional<std::string>("section-a")) << c.name;
        EXPECT_EQ(event.level, c.section_level) << c.name;
        EXPECT_EQ(event.kind, c.note.pitch_class == 12 ? bass_kind_unpitched : bass_kind_pitched) << c.name;
    }
}

TEST(BassEventsFromLine, CopiesTheNoteBytesAndClampsThePitch) {
    const auto song = chord_song(7680, {{"C", 0, 7680}});
    auto note = line_note(0.0f, 0.5f, 1);
    // Above the MIDI range: the pitch must be held at 127. A bare cast to eight bits would wrap it
    // to 300 - 256 = 44, a plausible but wrong note.
    note.pitch = 300;
    note.pitch_class = 0;
    note.role = BassNoteRole::Approach;
    note.articulation = BassArticulation::Slap;
    auto no_section = song;
    // With no section to look up, the event carries no section id and falls back to level 10.
    no_section.sections.clear();
    const std::vector<LineNote> line = {note};
    const auto events = bass_events_from_line(no_section, line, 5, 1.0f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].pitch, 127);
    EXPECT_EQ(events[0].accent, 1);
    EXPECT_EQ(events[0].role, BassNoteRole::Approach);
    EXPECT_EQ(events[0].articulation, BassArticulation::Slap);
    EXPECT_EQ(events[0].section_id, std::nullopt);
    EXPECT_EQ(events[0].level, 10);
}

// The default duration of 900 ends 60 ticks before a next note at 960, well inside the gap that
// fix_approach_notes allows, so a row has to shorten it to test that limit.
BassEvent event_at(std::uint64_t start, std::uint8_t pitch, std::uint64_t duration = 900,
                   BassNoteRole role = BassNoteRole::Root) {
    BassEvent event;
    event.start_tick = start;
    event.duration_ticks = duration;
    event.pitch = pitch;
    event.role = role;
    return event;
}

TEST(SortBassEvents, OrdersByStartThenPitchKeepingTies) {
    // Its pitch byte of 50 would put it last among the notes at tick 0. It must come first there,
    // which shows that the byte is not used for unpitched events.
    auto unpitched = event_at(0, 50);
    unpitched.kind = bass_kind_unpitched;
    auto first_36 = event_at(0, 36);
    // The velocity marks this event apart from the other one at tick 0 and pitch 36. Without the
    // mark, an unstable sort that swapped the two would go unnoticed.
    first_36.velocity = 1;
    std::vector<BassEvent> events = {event_at(960, 30), event_at(0, 40), first_36, unpitched, event_at(0, 36)};
    sort_bass_events(events);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, bass_kind_unpitched);  // counts as pitch 0
    EXPECT_EQ(events[1], first_36);                  // equal keys keep their order
    EXPECT_EQ(events[2].pitch, 36);
    EXPECT_EQ(events[3].pitch, 40);
    EXPECT_EQ(events[4].start_tick, 960u);
}

TEST(FixApproachNotes, LeadsChromaticallyIntoTheNextRoot) {
    // The new pitch is the semitone below or above the target, whichever is nearer to the note's
    // own pitch. For 45 before 40 the choices are 39 and 41, at distances 6 and 4, so 41 wins. At
    // the ends of the range one of them does not exist: before 0 it can only be 1, before 127 only
    // 126. With duration 638 the gap is 322 but 638 / 2 + 2 allows 321, so the note keeps its
    // pitch.
    struct Case {
        const char* name;
        std::uint8_t own;
        std::uint64_t duration;
        std::uint8_t target;
        BassNoteRole next_role;
        std::uint8_t expected;
    };
    // The approach starts at 0 and the next note at 960; the gap allowed is duration / 2 + 2.
    const Case cases[] = {
        {"from below", 38, 900, 40, BassNoteRole::Root, 39},
        {"from above", 45, 900, 40, BassNoteRole::Root, 41},
        {"tie takes the lower", 40, 900, 40, BassNoteRole::Root, 39},
        {"gap just allowed", 45, 639, 40, BassNoteRole::Root, 41},  // gap 321 = 639 / 2 + 2
        {"gap one tick too wide", 45, 638, 40, BassNoteRole::Root, 45},
        {"gap too wide", 45, 100, 40, BassNoteRole::Root, 45},
        {"next is no root", 45, 900, 40, BassNoteRole::Fifth, 45},
        {"no neighbour below 0", 5, 900, 0, BassNoteRole::Root, 1},
        {"no neighbour above 127", 100, 900, 127, BassNoteRole::Root, 126},
    };
    for (const auto& c : cases) {
        std::vector<BassEvent> events = {event_at(0, c.own, c.duration, BassNoteRole::Approach),
                                         event_at(960, c.target, 900, c.next_role)};
        // Works in place and looks at neighbouring events, so the list must already be in playing
        // order.
        fix_approach_notes(events);
        EXPECT_EQ(events[0].pitch, c.expected) << c.name;
    }
}

// Full intensity and two subdivisions are the starting point for the profile tests; line_profile
// further down builds on it too.
EngineSettings engine_settings(std::uint8_t style) {
    EngineSettings settings;
    settings.styleCodeA = style;
    settings.bassIntensity = 1.0f;
    settings.subdivisions = {2, 2};
    return settings;
}

TEST(BassProfile, TakesTheStyleRowAndTheSong) {
    // The rate starts from the first subdivision: 2 stays 2 at level 1 and is halved to 1 at level
    // 0, while 0, or 1 halved, is held at 1. Style 3 gives one note per beat even with 4
    // subdivisions. Style 7 gives 1, or 0 with phrase recipe 12 or 13 or at level 0; so 0 is a
    // valid rate there and must not be used as a divisor unchecked.
    struct Case {
        const char* name;
        std::uint8_t style;
        float bass_intensity;
        std::array<std::uint8_t, 2> subdivisions;
        std::optional<PhraseRecipe> recipe;
        std::uint8_t pattern_level;
        std::uint16_t expected_budget;
        float expected_drive;
        std::uint8_t expected_tuning;
        std::uint8_t expected_fret_limit;
        std::uint8_t expected_notes_per_beat;
    };
    const Case cases[] = {
        {"rock eighths", 1, 1.0f, {2, 2}, std::nullopt, 1, 64, 0.95f, 0, 12, 2},
        {"sparse halves the rate", 1, 1.0f, {2, 2}, std::nullopt, 0, 64, 0.95f, 0, 12, 1},
        {"rate at least 1", 5, 1.0f, {1, 1}, std::nullopt, 0, 64, 0.88f, 0, 12, 1},
        {"rate zero", 0, 1.0f, {0, 1}, std::nullopt, 1, 32, 0.85f, 0, 12, 1},
        {"funk frets higher", 2, 0.5f, {4, 2}, std::nullopt, 2, 96, 0.5f, 0, 14, 4},
        {"walking jazz one per beat", 3, 1.0f, {4, 2}, std::nullopt, 2, 48, 0.86f, 0, 12, 1},
        {"metal five strings, drive capped", 4, 1.5f, {2, 2}, std::nullopt, 1, 96, 1.25f, 1, 12, 2},
        {"harmonic walking per beat", 7, 1.0f, {2, 2}, std::nullopt, 1, 256, 0.88f, 0, 12, 1},
        {"harmonic walking two-feel", 7, 1.0f, {2, 2}, PhraseRecipe{12}, 1, 256, 0.88f, 0, 12, 0},
        {"harmonic walking ballad", 7, 1.0f, {2, 2}, PhraseRecipe{13}, 2, 256, 0.88f, 0, 12, 0},
        {"harmonic walking sparse", 7, 1.0f, {2, 2}, PhraseRecipe{6}, 0, 256, 0.88f, 0, 12, 0},
        {"unknown is neutral", 99, 1.0f, {2, 2}, std::nullopt, 1, 32, 0.85f, 0, 12, 2},
    };
    // The tempo of 97 and the 3/4 meter are unusual on purpose: a profile that kept a default
    // instead of reading the song would fail the last two checks.
    auto song = chord_song(7680, {{"C", 0, 7680}}, 97.0f);
    song.time_signature = {3, 4};
    for (const auto& c : cases) {
        auto settings = engine_settings(c.style);
        settings.bassIntensity = c.bass_intensity;
        settings.subdivisions = c.subdivisions;
        settings.phraseRecipe = c.recipe;
        auto options = default_generation_options();
        options.bass_pattern_level = static_cast<PatternLevel>(c.pattern_level);
        const auto profile = build_bass_profile(song, settings, options.bass_pattern_level);
        EXPECT_EQ(profile.style, c.style) << c.name;
        EXPECT_EQ(profile.candidate_budget, c.expected_budget) << c.name;
        // The drive is worked out from the bass intensity, so it is compared with a small rounding
        // tolerance. The tempo is passed through and must match exactly.
        EXPECT_FLOAT_EQ(profile.drive, c.expected_drive) << c.name;
        EXPECT_EQ(profile.tuning_kind, c.expected_tuning) << c.name;
        EXPECT_EQ(profile.fret_limit, c.expected_fret_limit) << c.name;
        EXPECT_EQ(profile.notes_per_beat, c.expected_notes_per_beat) << c.name;
        EXPECT_EQ(profile.open_strings, 1) << c.name;
        EXPECT_EQ(profile.low_string_cost, 1) << c.name;
        EXPECT_EQ(profile.tempo, 97.0f) << c.name;
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(profile.meter, (rhythm::Meter{3, 4})) << c.name;
    }
}

TEST(BassProfile, PlaysTheEffectiveGrooveWithSwingClamped) {
    const auto song = chord_song(7680, {{"C", 0, 7680}});
    auto settings = engine_settings(1);
    settings.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 1.8f};
    // Above the limit, so the profile must hold it at 0.45. The groove feel's own amount of 1.8 is
    // passed on unchanged.
    settings.swing = 0.6f;
    auto options = default_generation_options();

    // The groove is settled in two steps: effective_engine_settings decides between the style's
    // feel and the override, and build_bass_profile then reads the outcome. Passing the raw
    // settings to the second step would lose an override.
    const auto own = build_bass_profile(song, effective_engine_settings(settings, options.groove_override),
                                        options.bass_pattern_level);
    EXPECT_EQ(own.groove_feel, settings.grooveFeel);
    EXPECT_EQ(own.swing, 0.45f);

    options.groove_override = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f};
    const auto effective = effective_engine_settings(settings, options.groove_override);
    EXPECT_EQ(effective.grooveFeel, options.groove_override);
    // An override replaces the style's feel and also clears its swing, from 0.6 to 0. Otherwise
    // the two would act on the same notes together.
    EXPECT_EQ(effective.swing, 0.0f);
    const auto overridden = build_bass_profile(song, effective, options.bass_pattern_level);
    EXPECT_EQ(overridden.groove_feel, options.groove_override);
    EXPECT_EQ(overridden.swing, 0.0f);
}

TEST(BassStyleProfile, NamesTheEightStyles) {
    EXPECT_EQ(bass_style_profile(2).id, "funk_octave_ghost");
    EXPECT_EQ(bass_style_profile(6).name, "Country Root-Fifth");
    EXPECT_EQ(bass_style_profile(7).name, "Harmonic Jazz Walking");
    // Code 8 is the first one past the table and gets the neutral row, so an unknown code never
    // reads out of bounds. The profile test relies on the same fallback with code 99.
    EXPECT_EQ(bass_style_profile(8).id, "neutral");
}

TEST(SmallMeterBassClock, KeepsBassCellsAtLeastAQuarterLong) {
    // At 960 ticks to a quarter a 1/8 bar is 480 ticks, shorter than a quarter, so eight bars are
    // joined into four beats of 960, or 3840. A 3/16 bar is 720 ticks: two make a beat of 1440 and
    // eight make a measure of 5760. A 2/8 bar is a full quarter long and stays as it is; just its
    // beat grows from 480 to 960.
    struct Case {
        const char* name;
        std::uint8_t numerator;
        std::uint8_t denominator;
        std::uint64_t length;
        std::uint64_t expected_measure;
        std::uint64_t expected_beat;
        std::uint64_t expected_count;
    };
    const Case cases[] = {
        {"4/4 unchanged", 4, 4, 7680, 3840, 960, 2},
        {"6/8 dotted beats", 6, 8, 5760, 2880, 1440, 2},
        {"2/8 beat doubled", 2, 8, 7680, 960, 960, 8},
        {"1/8 joins bars into four beats", 1, 8, 7680, 3840, 960, 2},
        {"3/16 joins bars and dotted groups", 3, 16, 7680, 5760, 1440, 2},
        {"1/16 partial last measure", 1, 16, 4000, 3840, 960, 2},
    };
    for (const auto& c : cases) {
        auto song = chord_song(c.length, {{"C", 0, c.length}});
        song.time_signature = {c.numerator, c.denominator};
        const auto grid = small_meter_bass_clock(song);
        ASSERT_TRUE(grid) << c.name << ": " << grid.error();
        // An empty list means a uniform grid: measure positions follow from the length and count
        // alone.
        EXPECT_TRUE(grid->measures.empty()) << c.name;
        EXPECT_EQ(grid->measure_length, c.expected_measure) << c.name;
        EXPECT_EQ(grid->beat_ticks, c.expected_beat) << c.name;
        // The count rounds up so that the tail of the song is covered. 4000 ticks hold one measure
        // of 3840 and 160 ticks of a second, which gives 2.
        EXPECT_EQ(grid->measure_count, c.expected_count) << c.name;
    }
}

TEST(SmallMeterBassClock, PassesTheGridErrorOn) {
    // One bar more than the grid accepts, so this is the smallest 4/4 song that must fail.
    auto song = chord_song(3840ull * 4097, {{"C", 0, 3840}});
    const auto grid = small_meter_bass_clock(song);
    ASSERT_FALSE(grid);
    // The text must come through as the grid worded it, since callers pass it on.
    EXPECT_EQ(grid.error(), "catalog composition supports at most 4096 bars");
}

TEST(IsBassCellBoundary, AcceptsEveryTickUnlessBarsAreShorterThanAQuarter) {
    auto song = chord_song(7680, {{"C", 0, 7680}});
    const auto grid = small_meter_bass_clock(song);
    ASSERT_TRUE(grid);
    // Tick 481 lies on no beat or bar line. It is still accepted, as a 4/4 bar is longer than a
    // quarter and the restriction does not apply.
    EXPECT_TRUE(is_bass_cell_boundary(song, *grid, 481));

    song.time_signature = {1, 8};
    const auto small = small_meter_bass_clock(song);
    ASSERT_TRUE(small);
    EXPECT_TRUE(is_bass_cell_boundary(song, *small, 0));
    EXPECT_TRUE(is_bass_cell_boundary(song, *small, 1920));
    // Tick 480 is a bar line in 1/8 but falls halfway through a joined beat of 960, so a cell must
    // not start or end there.
    EXPECT_FALSE(is_bass_cell_boundary(song, *small, 480));
}

TEST(PlaceSwungPickup, MovesTheSambaPickupAQuarterBeatEarlier) {
    const rhythm::GrooveFeel swing{rhythm::GrooveKind::Swing, 2.0f};
    const rhythm::GrooveFeel straight{rhythm::GrooveKind::Straight, 1.0f};
    // The two measures differ in their first field and their start: the uniform one starts at
    // 3840, the chart one at 100, off the beat grid. That offset shows where beats are counted
    // from: tick 820 is 720 after the start, three quarters of 960, while tick 720 is 620 after it
    // and stays put.
    const CompositionMeasure uniform{0, 0, 3840, 3840, 960, 1, 960, 0, 1};
    const CompositionMeasure chart{1, 0, 100, 3840, 960, 1, 960, 0, 1};
    // A pickup at three quarters of a beat moves to the half: 4560 is 3840 + 720, and a quarter
    // beat of 240 earlier gives 4320. It stays where it is if that would cross its chord's start,
    // as with a chord from 4400, or if it is itself the chord's first tick.
    struct Case {
        const char* name;
        std::optional<BuiltinStyle> style;
        std::optional<rhythm::GrooveFeel> feel;
        CompositionMeasure measure;
        std::uint64_t chord_start;
        std::uint64_t tick;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"pickup moves", BuiltinStyle::Samba, swing, uniform, 3840, 4560, 4320},
        {"triplet feel too", BuiltinStyle::Samba, rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f}, uniform, 3840,
         4560, 4320},
        {"chart beats count from the measure", BuiltinStyle::Samba, swing, chart, 0, 820, 580},
        {"chart tick off the pickup", BuiltinStyle::Samba, swing, chart, 0, 720, 720},
        {"on its chord start", BuiltinStyle::Samba, swing, uniform, 4560, 4560, 4560},
        {"would leave its chord", BuiltinStyle::Samba, swing, uniform, 4400, 4560, 4560},
        {"not three quarters", BuiltinStyle::Samba, swing, uniform, 3840, 4561, 4561},
        {"straight feel", BuiltinStyle::Samba, straight, uniform, 3840, 4560, 4560},
        {"no feel", BuiltinStyle::Samba, std::nullopt, uniform, 3840, 4560, 4560},
        {"other style", BuiltinStyle::Salsa, swing, uniform, 3840, 4560, 4560},
        {"no catalog style", std::nullopt, swing, uniform, 3840, 4560, 4560},
    };
    for (const auto& c : cases) {
        auto song = chord_song(7680, {{"C", 0, c.chord_start}, {"G", c.chord_start, 7680 - c.chord_start}});
        // With a start of 0 the first chord above would be zero ticks long, so these rows use one
        // chord over the whole song.
        if (c.chord_start == 0) song = chord_song(7680, {{"C", 0, 7680}});
        EngineSettings settings;
        settings.grooveFeel = c.feel;
        EXPECT_EQ(place_swung_pickup(song, c.style, settings, c.measure, c.tick), c.expected) << c.name;
    }
}

TEST(PlaceSwungPickup, LeavesCompoundMetersOnTheUniformGrid) {
    auto song = chord_song(5760, {{"C", 0, 5760}});
    song.time_signature = {6, 8};
    EngineSettings settings;
    settings.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 2.0f};
    const CompositionMeasure uniform{0, 0, 0, 2880, 1440, 0, 1440, 0, 1};
    // Tick 1080 is three quarters of the 1440-tick beat, yet the uniform measure leaves it alone
    // in 6/8.
    EXPECT_EQ(place_swung_pickup(song, BuiltinStyle::Samba, settings, uniform, 1080), 1080u);
    const CompositionMeasure chart{1, 0, 0, 2880, 1440, 0, 1440, 0, 1};
    // The same numbers in a chart measure do move: a quarter of 1440 is 360, and 1080 - 360 = 720.
    EXPECT_EQ(place_swung_pickup(song, BuiltinStyle::Samba, settings, chart, 1080), 720u);
}

}  // namespace
}  // namespace tarvel::arranger

namespace tarvel::arranger {
namespace {

// Uses one subdivision in place of the two from engine_settings. The tempo is chord_song's default
// of 1920 ticks a second, so a beat lasts half a second and a two-second chord has room for four
// steps.
BassProfile line_profile(std::uint8_t style) {
    const auto song = test_songs::chord_song(7680, {{"C", 0, 7680}});
    auto settings = engine_settings(style);
    settings.subdivisions = {1, 1};
    return build_bass_profile(song, settings, default_generation_options().bass_pattern_level);
}

TEST(ComposeLineBass, WalksPhrasesThenFreeSpansWithTheirLevels) {
    EngineMeasures measures;
    measures.phrases.push_back({"Verse", 0, 1, 0.0f, 2.0f, 4, {{"C", 0.0f, 2.0f}}});
    measures.phrases.push_back({"Chorus", 1, 1, 2.0f, 4.0f, 7, {{"F", 2.0f, 4.0f}}});
    // Lies outside both phrases, so it has no section to take a name or level from.
    measures.free_spans.push_back({"G", 4.0f, 6.0f});
    const auto line = compose_line_bass(measures, line_profile(5));
    ASSERT_TRUE(line) << to_string(line.error());
    ASSERT_FALSE(line->empty());
    EXPECT_TRUE(std::ranges::is_sorted(*line, {}, &LineNote::start));
    for (const auto& note : *line) {
        // A boundary belongs to the span that begins there: a note at 2.0 is already Chorus with
        // level 7. From 4.0 on the free span applies, with level 10 and no text.
        const auto expected = note.start < 2.0f ? 4 : note.start < 4.0f ? 7 : 10;
        EXPECT_EQ(note.level, expected) << note.start;
        EXPECT_EQ(note.text, note.start < 2.0f   ? std::optional<std::string>("Verse")
                             : note.start < 4.0f ? std::optional<std::string>("Chorus")
                                                 : std::nullopt)
            << note.start;
    }
}

TEST(ComposeLineBass, StopsAtTheFirstFailingSpan) {
    EngineMeasures measures;
    // The second chord has no valid root, while the first one is fine. Notes already made for C
    // are not returned; the result is an error and nothing else.
    measures.phrases.push_back({"A", 0, 1, 0.0f, 4.0f, 9, {{"C", 0.0f, 2.0f}, {"Hm", 2.0f, 4.0f}}});
    // Also invalid, but later. If the free spans were walked first, or errors overwritten, the
    // message would name this chord instead of Hm.
    measures.free_spans.push_back({"Xb", 4.0f, 6.0f});
    const auto line = compose_line_bass(measures, line_profile(1));
    ASSERT_FALSE(line);
    EXPECT_EQ(to_string(line.error()), "invalid root: Hm");
}

TEST(ComposeLineBass, WalkingJazzApproachesLandNextToTheComingRoot) {
    // One step per beat: root, third, fifth, leading tone, then the next chord's root.
    EngineMeasures measures;
    measures.phrases.push_back(
        {"A", 0, 4, 0.0f, 8.0f, 9, {{"C", 0.0f, 2.0f}, {"F", 2.0f, 4.0f}, {"Bb", 4.0f, 6.0f}, {"Eb", 6.0f, 8.0f}}});
    const auto profile = line_profile(3);
    const auto line = compose_line_bass(measures, profile);
    ASSERT_TRUE(line) << to_string(line.error());
    int approaches = 0;
    // Written as i + 1 < size because size() - 1 would wrap around to a huge value on an empty
    // line.
    for (std::size_t i = 0; i + 1 < line->size(); ++i) {
        const auto& note = (*line)[i];
        const auto& next = (*line)[i + 1];
        // Looks just at an approach followed directly by a root. The approach in the last chord
        // has no root after it and is skipped.
        if (note.role != BassNoteRole::Approach || next.role != BassNoteRole::Root) continue;
        ++approaches;
        EXPECT_EQ(std::abs(int{note.pitch} - int{next.pitch}), 1) << note.start;
        // Moving an approach note changes its pitch after the fret position was chosen, so the
        // pitch class and the position's note must be brought along. These two checks catch a
        // pitch changed on its own.
        EXPECT_EQ(note.pitch_class, note.pitch % 12) << note.start;
        EXPECT_EQ(note.position.note.midi, note.pitch) << note.start;
    }
    // Four chords have three changes between them. The count also makes sure the checks above ran,
    // since a line without approaches would pass the loop untouched.
    EXPECT_EQ(approaches, 3);
}

TEST(ComposeBassScore, ReportsALineErrorAsABassError) {
    auto song = test_songs::chord_song(7680, {{"C", 0, 3840}, {"G", 3840, 3840}});
    // The song keeps its valid chords and only the separate list is spoiled, so the error proves
    // that the line is composed from the list passed in.
    auto broken = song.chords;
    broken[1].symbol = "Hm";  // a chord the caller should not have passed as supported
    auto manifest = family_base_manifest(StyleFamily::Pop);
    const auto style = assemble_generation_style(manifest.id, manifest);
    const auto options = part_generation_options(default_generation_options(), 0, 1, {});
    const auto line = compose_bass_score(song, broken, style, options, 200.0f);
    ASSERT_FALSE(line);
    // The line's error is wrapped as the Bass kind, so callers can tell which part failed, while
    // its text stays the same as in the ComposeLineBass test.
    EXPECT_TRUE(std::holds_alternative<GenerationError::Bass>(line.error().value));
    EXPECT_EQ(to_string(line.error()), "invalid root: Hm");

    // No chords is a valid request, not an error: the result is a success that holds an empty
    // line.
    const auto silent = compose_bass_score(song, {}, style, options, 200.0f);
    ASSERT_TRUE(silent) << to_string(silent.error());
    EXPECT_TRUE(silent->empty());
}

TEST(ComposeBassScore, WalksAChartLongerThanTwoMinutes) {
    // 73 bars at 132 BPM run past the point where a float second rounds by more than the walking
    // grid's tolerance in beats; every chord still starts on its root.
    const char* labels[] = {"Dm7", "G7", "Cmaj7", "A7"};
    constexpr std::uint64_t bar = 3840;
    // 73 bars are 292 beats, about 132.7 seconds at 132 BPM. From 128 seconds on, neighbouring
    // float values are 2^-16 of a second apart, twice as far as before, so the last bars lie in
    // the coarser range. A shorter song would not reach it.
    constexpr std::uint64_t bars = 73;
    auto song = test_songs::chord_song(bar * bars, {}, 132.0f);
    for (std::uint64_t n = 0; n < bars; ++n) {
        sequencer::ChordEvent chord;
        chord.id = "chord-" + std::to_string(n + 1);
        chord.start_tick = n * bar;
        chord.length_ticks = bar;
        // Setting the symbol can fail, so each label is checked before the chord joins the song.
        ASSERT_TRUE(sequencer::set_chord_symbol(chord, labels[n % 4]));
        song.chords.push_back(chord);
    }
    const auto manifest = family_base_manifest(StyleFamily::Jazz);
    const auto style = assemble_generation_style(manifest.id, manifest);
    // Other style codes do not use the walking grid. If the family were given another code, the
    // test would pass without touching what it is meant to guard.
    ASSERT_EQ(style.engine.styleCodeA, 7) << "the jazz family walks";
    const auto options = part_generation_options(default_generation_options(), 0, 1, {});
    const auto line = compose_bass_score(song, song.chords, style, options, 200.0f);
    ASSERT_TRUE(line) << to_string(line.error());
    for (const auto& chord : song.chords) {
        // Searches for the exact tick, so a start rounded by a single tick in the conversion from
        // seconds is enough to fail.
        const auto on_start = std::ranges::find(*line, chord.start_tick, &BassEvent::start_tick);
        ASSERT_NE(on_start, line->end()) << chord.id;
        // A note on the shared edge of two chords must be assigned to the one that begins there,
        // not the one that ends.
        EXPECT_EQ(on_start->chord_id, chord.id);
    }
    for (const auto& event : *line) EXPECT_LE(event.start_tick + event.duration_ticks, song.length_ticks);
}

}  // namespace
}  // namespace tarvel::arranger
