/*
 * Checks the drum rendering functions against a four-chord song at 120 BPM, where a beat is 960
 * ticks, a bar 3840 and the whole song 15360. The table tests feed one stroke or one program per
 * row and compare exact velocities, ticks and state fields. The remaining tests look at whole
 * lists: their order, section and chord lookup, error passing and the move to another song.
 * Several shorten the first section so that later ticks fall outside any section.
 */
#include "arranger-core/generate/catalog_composition/drum_rendering.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "arranger-core/generate/catalog_composition/composition_clock.hpp"

namespace tarvel::arranger {
namespace {

using enum DrumKind;

// Each of the four chords fills one bar. The check is an EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value.
sequencer::Song four_bar_song() {
    auto song = sequencer::default_song("C", "F", "G", "C", 120.0f);
    EXPECT_TRUE(song.has_value());
    return *song;
}

// A drum intensity of 1 leaves base velocities unscaled, so the expected numbers follow from the
// base table and the accent contrast alone. The second subdivision is the one
// engine_drum_program_state reads.
EngineSettings kit_style(std::uint8_t program = 0) {
    EngineSettings engine;
    engine.drumIntensity = 1.0f;
    engine.styleCodeB = program;
    engine.subdivisions = {1, 2};
    return engine;
}

// Changes the intensity only; the drum pattern level stays at its default unless a test sets it.
GenerationOptions drum_options(float intensity) {
    GenerationOptions options = default_generation_options();
    options.intensity = intensity;
    return options;
}

// In these tests flag 1 marks an accent and 0x100 a variation.
std::uint32_t word(DrumKind kind, std::uint8_t articulation, std::uint32_t flags = 0) {
    return drum_note_word::make(kind, articulation, flags);
}

// Expected velocities can be traced by hand. A plain ride starts at 66, loses 5 % to give 62.7 and
// rounds to 63. An accented kick starts at 102, gains 10 % to give 112.2 and rounds to 112. The
// ride on tick 15359 would ring 480 ticks but has room for only one before the song ends.
TEST(RenderCatalogDrumHits, VelocitiesAndLengthsFollowKindIntensityAndStyle) {
    const sequencer::Song song = four_bar_song();
    auto grid = uniform_measure_grid(song);
    ASSERT_TRUE(grid.has_value());
    CatalogStyleProfile percussion;
    percussion.percussion_only = 1;
    struct Case {
        const char* name;
        std::uint8_t style;
        const CatalogStyleProfile profile;
        float intensity;
        DrumNoteKey key;
        std::uint32_t note;
        std::uint8_t velocity;
        std::uint64_t duration;
    };
    // At full intensity an unaccented stroke loses 5 % to the accent contrast, an accented one
    // gains 10 %; at half intensity the contrast vanishes and lengths shrink by 8 %.
    const Case cases[] = {
        {"accented kick", 0, {}, 1.0f, {0, Kick}, word(Kick, 0, 1), 112, 120},
        {"ghost snare starts from 46", 0, {}, 1.0f, {240, Snare}, word(Snare, 1), 44, 120},
        {"variation snare starts from 76", 0, {}, 1.0f, {480, Snare}, word(Snare, 0, 0x100), 72, 120},
        {"ride rings half a beat", 0, {}, 1.0f, {960, Ride}, word(Ride, 0), 63, 480},
        {"hi-hat from 62", 0, {}, 1.0f, {1200, ClosedHiHat}, word(ClosedHiHat, 0), 59, 120},
        {"tom from 78", 0, {}, 1.0f, {1440, MidTom}, word(MidTom, 0), 74, 120},
        {"percussion kick from 70", 0, percussion, 1.0f, {0, Kick}, word(Kick, 0), 67, 120},
        {"jazz kick from 46", 21, {}, 1.0f, {0, Kick}, word(Kick, 0), 44, 120},
        {"jazz snare from 64", 22, {}, 1.0f, {0, Snare}, word(Snare, 0), 61, 120},
        {"half intensity", 0, {}, 0.5f, {0, Kick}, word(Kick, 0, 1), 84, 110},
        {"the last tick rings one tick", 0, {}, 1.0f, {15359, Ride}, word(Ride, 0), 63, 1},
    };
    // Each case renders a map of one note, so hits[0] is that note. The start must equal the key's
    // tick, which shows that kit_style adds no swing.
    for (const Case& c : cases) {
        const DrumNoteMap notes = {{c.key, c.note}};
        const auto hits = render_catalog_drum_hits(notes, song, kit_style(), *grid, c.style, c.profile,
                                                   drum_options(c.intensity).intensity);
        ASSERT_EQ(hits.size(), 1u) << c.name;
        EXPECT_EQ(hits[0].velocity, c.velocity) << c.name;
        EXPECT_EQ(hits[0].duration, c.duration) << c.name;
        EXPECT_EQ(hits[0].start, c.key.tick) << c.name;
        EXPECT_EQ(hits[0].kind, c.key.kind) << c.name;
    }
}

TEST(RenderCatalogDrumHits, CarriesChordSectionAndFlagsInMapOrder) {
    sequencer::Song song = four_bar_song();
    // Ends the section after two bars, so tick 4000 is inside it and tick 8000 is outside.
    song.sections[0].end_tick = 7680;
    song.sections[0].velocity_level = 9;
    auto grid = uniform_measure_grid(song);
    ASSERT_TRUE(grid.has_value());
    // Listed out of order on purpose: the map sorts by tick and then by kind, so the kick at 4000
    // comes before the snare at 4000, and the kick at 8000 comes last.
    const DrumNoteMap notes = {
        {{4000, Snare}, word(Snare, drum_articulation::side_stick, 1)},
        {{8000, Kick}, word(Kick, 0)},
        {{4000, Kick}, word(Kick, 0)},
    };
    const auto hits = render_catalog_drum_hits(notes, song, kit_style(), *grid, 0, {}, drum_options(0.82f).intensity);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].kind, Kick);
    EXPECT_EQ(hits[1].kind, Snare);
    EXPECT_EQ(hits[1].accent, 1);
    EXPECT_EQ(hits[1].articulation, drum_articulation::side_stick);
    // Tick 4000 lies in the second bar and tick 8000 in the third, hence chord-2 here and chord-3
    // below.
    EXPECT_EQ(hits[1].chord_id, std::optional<std::string>("chord-2"));
    EXPECT_EQ(hits[1].section_id, std::optional<std::string>("section-a"));
    EXPECT_EQ(hits[1].level, 9);
    EXPECT_EQ(hits[2].chord_id, std::optional<std::string>("chord-3"));
    EXPECT_EQ(hits[2].section_id, std::nullopt);
    // No section covers this hit, so it gets the fallback level. It and hits[0] are both plain
    // kicks with the same base velocity, which leaves the level as their only difference.
    EXPECT_EQ(hits[2].level, 10);
    // Level 9 is a quiet section: the same stroke plays softer there.
    EXPECT_LT(hits[0].velocity, hits[2].velocity);
}

// Each row picks a program and the style values that go with it, and expects the state after both
// passes. Ghost levels are written as the program's value times the pattern factor, such as 0.55 *
// 0.45 for a sparse program 2.
TEST(EngineDrumProgramState, TakesTheSongAndTheStyleOverTheProgramRow) {
    struct Case {
        const char* name;
        std::uint8_t program;
        // Goes into subdivisions[1], from which the expected subdivision is derived.
        std::uint8_t f;
        std::uint8_t pattern_level;
        float drum_intensity;
        std::uint8_t subdivision;
        // The program's share times drum_intensity, capped at 1.25. The unknown program 12 at 0.5
        // gives 0.38, half of the default 0.76.
        float intensity;
        float ghost_level;
        std::uint8_t crash;
    };
    const Case cases[] = {
        {"sparse halves a fine subdivision", 2, 4, 0, 1.0f, 2, 0.88f, 0.55f * 0.45f, 1},
        {"sparse keeps a coarse one at 1", 2, 3, 0, 1.0f, 1, 0.88f, 0.55f * 0.45f, 1},
        {"medium keeps the style's", 1, 3, 1, 1.0f, 3, 0.92f, 0.30f, 1},
        {"medium never goes below 1", 1, 0, 1, 1.0f, 1, 0.92f, 0.30f, 1},
        {"full doubles", 8, 3, 2, 1.0f, 6, 0.82f, 0.5f * 1.35f, 1},
        {"full is at most 8", 8, 6, 2, 1.0f, 8, 0.82f, 0.5f * 1.35f, 1},
        {"full of nothing is 1", 8, 0, 2, 1.0f, 1, 0.82f, 0.5f * 1.35f, 1},
        {"intensity is at most 1.25", 4, 2, 1, 1.5f, 2, 1.25f, 0.25f, 1},
        {"the jazz combo opens without a crash", 9, 2, 1, 1.0f, 2, 0.84f, 0.45f, 0},
        {"an unknown program takes the neutral defaults", 12, 2, 1, 0.5f, 2, 0.38f, 0.0f, 1},
    };
    sequencer::Song song = four_bar_song();
    song.tempo = 97.0f;
    // The denominator 8 is a power of two below 64, so it passes unchanged.
    song.time_signature = {6, 8};
    for (const Case& c : cases) {
        EngineSettings engine = kit_style(c.program);
        engine.subdivisions = {1, c.f};
        engine.drumIntensity = c.drum_intensity;
        // Above the limit, so the state must show the clamped 0.45.
        engine.swing = 0.6f;
        // Must also replace the swing feel that program 9 brings along.
        engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f};
        GenerationOptions options = drum_options(0.8f);
        options.drum_pattern_level = static_cast<PatternLevel>(c.pattern_level);
        const DrumProgramState state = engine_drum_program_state(song, engine, options.drum_pattern_level);
        EXPECT_EQ(state.subdivision, c.subdivision) << c.name;
        EXPECT_FLOAT_EQ(state.intensity, c.intensity) << c.name;
        EXPECT_FLOAT_EQ(state.ghost_level, c.ghost_level) << c.name;
        EXPECT_EQ(state.crash, c.crash) << c.name;
        EXPECT_EQ(state.program, c.program) << c.name;
        EXPECT_EQ(state.tempo, std::optional<float>(97.0f)) << c.name;
        EXPECT_EQ(state.numerator, 6) << c.name;
        EXPECT_EQ(state.denominator, 8) << c.name;
        EXPECT_FLOAT_EQ(state.swing, 0.45f) << c.name;
        EXPECT_EQ(state.groove_feel, engine.grooveFeel) << c.name;
        EXPECT_EQ(state.kit_kinds.size(), 10u) << c.name;
    }
}

// Covers the conversion at its edges: starts before and after the song, a reversed event and a
// velocity that is not a number. For the plain case, 0.5 s is tick 960 and 0.6 s is tick 1152,
// which leaves 192 ticks.
TEST(GrooveEventHit, ConvertsSecondsAndShapesTheStroke) {
    const sequencer::Song song = four_bar_song();  // 1 s = 1920 ticks, 15360 ticks long
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float start;
        float end;
        float velocity;
        std::uint8_t accent;
        std::uint64_t hit_start;
        std::uint64_t duration;
        std::uint8_t hit_velocity;
    };
    const Case cases[] = {
        {"half a second in", 0.5f, 0.6f, 0.5f, 0, 960, 192, 61},
        {"an accent at full level clamps at 127", 1.0f, 1.1f, 1.0f, 1, 1920, 192, 127},
        {"past the song end sits on the last tick", 100.0f, 101.0f, 0.5f, 0, 15359, 1, 61},
        {"an end before the start still lasts a tick", 2.0f, 1.0f, 0.5f, 0, 3840, 1, 61},
        {"a NaN velocity is the softest stroke", 0.5f, 0.6f, nan, 0, 960, 192, 1},
        {"a negative start is tick 0", -1.0f, 0.1f, 0.5f, 0, 0, 192, 61},
    };
    for (const Case& c : cases) {
        GrooveEvent event;
        event.start = c.start;
        event.end = c.end;
        event.velocity = c.velocity;
        event.accent = c.accent;
        event.kind = Snare;
        // Intensity 1 turns the shortening off, so the durations are the bare tick differences.
        // This call goes through the overload that takes a song and builds its own cover.
        const DrumHit hit = groove_event_hit(event, song, kit_style(), drum_options(1.0f));
        EXPECT_EQ(hit.start, c.hit_start) << c.name;
        EXPECT_EQ(hit.duration, c.duration) << c.name;
        EXPECT_EQ(hit.velocity, c.hit_velocity) << c.name;
        EXPECT_EQ(hit.fill, 0) << c.name;
        EXPECT_EQ(hit.accent, c.accent) << c.name;
    }
}

// Indices 0 to n - 1, so the conversion covers the whole song.
std::vector<std::size_t> all_chords(const sequencer::Song& song) {
    std::vector<std::size_t> indices(song.chords.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    return indices;
}

// Runs programs 0 to 9 twice each; equal lists show that the same input gives the same part. The
// section spans the whole song here, so each hit must carry both a section and a chord.
TEST(ConvertEngineDrumEvents, RendersAValidDeterministicPart) {
    for (std::uint8_t program = 0; program <= 9; ++program) {
        const sequencer::Song song = four_bar_song();
        const EngineSettings engine = kit_style(program);
        const auto chords = all_chords(song);
        auto first = convert_engine_drum_events(song, engine, drum_options(0.82f), chords);
        // The cast makes gtest print a number; a std::uint8_t would be printed as a character.
        ASSERT_TRUE(first.has_value()) << int(program) << ": " << format_generation_error(first.error());
        auto second = convert_engine_drum_events(song, engine, drum_options(0.82f), chords);
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(*first, *second) << int(program);
        ASSERT_FALSE(first->empty()) << int(program);
        for (const DrumHit& hit : *first) {
            EXPECT_GE(hit.velocity, 1);
            EXPECT_LE(hit.velocity, 127);
            EXPECT_GE(hit.duration, 1u);
            // Holds because the end is capped at the song length and shortening can only reduce
            // the duration.
            EXPECT_LE(hit.start + hit.duration, song.length_ticks);
            EXPECT_EQ(hit.section_id, std::optional<std::string>("section-a"));
            EXPECT_TRUE(hit.chord_id.has_value());
        }
    }
}

// Chords outside sections are rendered as a run of their own, whose first span is marked as first
// again. That is why a second crash is expected at 7680, where the section stops.
TEST(ConvertEngineDrumEvents, EachSectionAndTheChordsOutsideOneOpenWithACrash) {
    sequencer::Song song = four_bar_song();
    song.sections[0].end_tick = 7680;  // the last two chords belong to no section
    // Program 1 is used because program 9 would start without a crash.
    auto hits = convert_engine_drum_events(song, kit_style(1), drum_options(0.82f), all_chords(song));
    ASSERT_TRUE(hits.has_value());
    std::vector<std::uint64_t> crashes;
    for (const DrumHit& hit : *hits) {
        if (hit.kind == Crash) crashes.push_back(hit.start);
        if (hit.start >= 7680) {
            EXPECT_EQ(hit.section_id, std::nullopt);
            EXPECT_EQ(hit.level, 10);
        }
    }
    // Compared without sorting: the section's phrase is rendered first and the free chords after
    // it.
    EXPECT_EQ(crashes, (std::vector<std::uint64_t>{0, 7680}));
}

// A swing ratio of 5 is outside the range the groove renderer accepts. The style's feel replaces
// the program's, so the bad value reaches the renderer, and the error returns through render_spans
// with its text wrapped as a drum input error.
TEST(ConvertEngineDrumEvents, AFailedSegmentFailsThePart) {
    const sequencer::Song song = four_bar_song();
    EngineSettings engine = kit_style(1);
    engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 5.0f};
    auto hits = convert_engine_drum_events(song, engine, drum_options(0.82f), all_chords(song));
    ASSERT_FALSE(hits.has_value());
    EXPECT_EQ(format_generation_error(hits.error()), "invalid drum input: swing ratio must be finite and in 1..=3");
}

// One hit is moved and renamed, one is dropped and one loses its chord. The section ends at 3840,
// between the two surviving starts of 200 and 4000, so the same lookup is seen both finding a
// section and finding none.
TEST(RemapDrumHits, CarriesSpansRenamesChordsAndLooksSectionsUpAgain) {
    sequencer::Song target = four_bar_song();
    target.sections[0].end_tick = 3840;
    target.sections[0].velocity_level = 3;
    DrumHit first;
    first.chord_id = "chord-1";
    // The old section and the level 7 below must not survive: the moved hit has to show section-a
    // and level 3 from the target.
    first.section_id = "old";
    first.start = 100;
    first.duration = 50;
    first.kind = Snare;
    first.level = 7;
    DrumHit dropped = first;
    dropped.start = 9000;
    // chord-9 is not in the map, so the id has to be cleared while the hit itself is kept.
    DrumHit unknown_chord = first;
    unknown_chord.chord_id = "chord-9";
    unknown_chord.start = 2000;
    const DrumSpanMapping mapping{
        .map_span = [](std::uint64_t start, std::uint64_t duration) -> std::optional<MappedSpan> {
            // Drops the hit at 9000. The others have their start doubled and keep their length, so
            // 100 moves to 200 and 2000 to 4000.
            if (start >= 8000) return std::nullopt;
            return MappedSpan{start * 2, duration};
        },
        .chord_ids = {{"chord-1", "new-1"}},
    };
    const std::vector<DrumHit> hits = {first, dropped, unknown_chord};
    const auto remapped = remap_drum_hits(hits, mapping, target);
    ASSERT_EQ(remapped.size(), 2u);
    EXPECT_EQ(remapped[0].start, 200u);
    EXPECT_EQ(remapped[0].duration, 50u);
    EXPECT_EQ(remapped[0].chord_id, std::optional<std::string>("new-1"));
    EXPECT_EQ(remapped[0].section_id, std::optional<std::string>("section-a"));
    EXPECT_EQ(remapped[0].level, 3);
    EXPECT_EQ(remapped[0].kind, Snare);
    EXPECT_EQ(remapped[1].start, 4000u);
    EXPECT_EQ(remapped[1].chord_id, std::nullopt);
    EXPECT_EQ(remapped[1].section_id, std::nullopt);
    EXPECT_EQ(remapped[1].level, 10);
}

}  // namespace
}  // namespace tarvel::arranger
