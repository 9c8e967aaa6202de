// The bass score over the registry's styles and several charts. Engine lines (family and
// compatibility styles) stay inside the song, lie on the style's neck and repeat exactly; catalog
// lines also finger on a four-string bass and leave the score playable at the planning tempo.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"
#include "arranger-core/generate/engine/engine_bass.hpp"
#include "arranger-core/playability/entry/bass_playability.hpp"
#include "arranger-core/playability/fretboard/bass_fretboard_solver.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/charts.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::chord_song;

// Pairs a song with the label that failure messages print for it.
struct Chart {
    const char* name;
    sequencer::Song song;
};

// Builds the songs afresh on each call and returns them by value, so a test can change or keep its
// copy without touching another test. Positions count 960 ticks to a quarter, so a 4/4 bar is 3840
// ticks; the last chart rescales itself to 480.
std::vector<Chart> charts() {
    std::vector<Chart> result;
    result.push_back({"four-chord pop", chord_song(3840 * 8, {{"C", 0, 3840},
                                                              {"G", 3840, 3840},
                                                              {"Am", 7680, 3840},
                                                              {"F", 11520, 3840},
                                                              {"C", 15360, 3840},
                                                              {"G/B", 19200, 3840},
                                                              {"Am7", 23040, 3840},
                                                              {"Fmaj7", 26880, 3840}})});
    result.push_back({"two-five changes mid-bar", chord_song(3840 * 4,
                                                             {{"Dm7", 0, 1920},
                                                              {"G7", 1920, 1920},
                                                              {"Cmaj7", 3840, 3840},
                                                              {"F#m7b5", 7680, 1920},
                                                              {"B7", 9600, 1920},
                                                              {"Em", 11520, 3840}},
                                                             140.0f)});
    {
        // A 3/4 bar is 3 * 960 = 2880 ticks, so the eight bars end at 23040. The positions are
        // already laid out in those bars, because the meter is set on the song only afterwards.
        auto waltz = chord_song(
            2880 * 8,
            {{"C", 0, 5760}, {"Em/B", 5760, 2880}, {"Am", 8640, 2880}, {"F/A", 11520, 5760}, {"G7", 17280, 5760}},
            90.0f);
        waltz.time_signature = {3, 4};
        // Replaces the section that chord_song made with two of four bars each. They meet at 11520
        // without a gap, and their different levels, 4 and 8, make the line cross a change of
        // loudness.
        waltz.sections = {{"verse", "Verse", 0, 11520, 1.0f, 4}, {"chorus", "Chorus", 11520, 23040, 1.0f, 8}};
        result.push_back({"waltz in two sections", waltz});
    }
    {
        // Twelve eighths of 480 ticks give a bar of 5760. The fourth chord change falls on a bar
        // line at 23040 and the next one half a bar later at 25920.
        auto shuffle = chord_song(5760 * 6,
                                  {{"C7", 0, 11520},
                                   {"F7", 11520, 5760},
                                   {"C7", 17280, 5760},
                                   {"G7", 23040, 2880},
                                   {"F7", 25920, 2880},
                                   {"C7", 28800, 5760}},
                                  72.0f);
        shuffle.time_signature = {12, 8};
        result.push_back({"12/8 blues", shuffle});
    }
    {
        // Written at 960 ticks to a quarter and halved below. The third chord starts at 9600
        // although the second ends at 2880 + 4800 = 7680, so no chord sounds for half a bar.
        auto sparse =
            chord_song(3840 * 4, {{"Bbmaj7", 0, 2880}, {"Eb9", 2880, 4800}, {"Esus4", 9600, 960}, {"E", 10560, 4800}},
                       100.0f, 480);
        // Start and length are halved together, which keeps the gap in place: it runs from 3840 to
        // 4800 afterwards. The positions above are all even, so the division loses nothing.
        for (auto& chord : sparse.chords) {
            chord.start_tick /= 2;
            chord.length_ticks /= 2;
        }
        sparse.length_ticks /= 2;
        // The section end has to follow the shortened song. Left at its old value it would reach
        // to twice the song's length.
        sparse.sections[0].end_tick = sparse.length_ticks;
        result.push_back({"gaps at 480 ticks per quarter", sparse});
    }
    return result;
}

// Collects the families from value 0 up to and including Jazz, then the compatibility styles. A
// family added after Jazz in the enum would not be reached until the loop's bound is moved.
std::vector<StyleManifest> engine_styles() {
    std::vector<StyleManifest> styles;
    for (std::uint8_t family = 0; family <= static_cast<std::uint8_t>(StyleFamily::Jazz); ++family) {
        styles.push_back(family_base_manifest(static_cast<StyleFamily>(family)));
    }
    // Kept in a local so that begin and end belong to the same container even if the function
    // returns a new one on each call.
    const auto compatibility = compatibility_style_manifests();
    styles.insert(styles.end(), compatibility.begin(), compatibility.end());
    return styles;
}

// Gives failure messages a readable name; a manifest with an empty id is told apart by its genre
// instead.
std::string style_name(const StyleManifest& manifest) {
    if (!manifest.id.text.empty()) return manifest.id.text;
    return "family " + manifest.metadata.genre;
}

// The fingered hand of the reachability admission; picked lines are played with alternate picking.
FretboardPolicy hand_policy(const std::vector<BassEvent>& line) {
    const auto hand = fixed_bass_hand_profile().fingered;
    // A single picked note is enough to set the pick permission for the line as a whole; with none
    // it stays 0.
    const bool picked =
        std::ranges::any_of(line, [](const BassEvent& e) { return e.articulation == BassArticulation::Pick; });
    return bass_hand_policy({.hand = hand, .pick_permission = std::uint8_t{picked}}, false);
}

// Packed argument for solve_bass_fretboard. The 100 takes bits 16 to 23 and the 1 takes bit 24, so
// the two parts do not overlap and the low 16 bits stay zero.
constexpr std::uint32_t exact_release = (100u << 16) | (1u << 24);

// The level is cast without a range check, so callers must pass a valid PatternLevel value. It has
// to be set before part_generation_options, which receives the options and the take.
GenerationOptions bass_options_at(std::uint8_t pattern_level, std::uint32_t take = 0) {
    auto options = default_generation_options();
    options.bass_pattern_level = static_cast<PatternLevel>(pattern_level);
    return part_generation_options(options, take, 1, {});
}

// Uses EXPECT throughout, so one bad event does not hide the others. An event may end exactly on
// the song's last tick boundary but must not start there, and it lasts at least one tick.
void expect_inside_song(const std::vector<BassEvent>& line, const sequencer::Song& song, const std::string& where) {
    for (const auto& event : line) {
        EXPECT_LT(event.start_tick, song.length_ticks) << where;
        EXPECT_GE(event.duration_ticks, 1u) << where;
        EXPECT_LE(event.start_tick + event.duration_ticks, song.length_ticks) << where;
        // Velocity 0 is excluded because a MIDI note-on with velocity 0 means note-off, which
        // would silence the note.
        EXPECT_GE(event.velocity, 1) << where;
        EXPECT_LE(event.velocity, 127) << where;
    }
    // Notes may share a start tick; the order fails only when a later entry starts earlier.
    EXPECT_TRUE(std::ranges::is_sorted(line, {}, &BassEvent::start_tick)) << where;
}

TEST(EngineBassProperties, EveryEngineStyleWritesALineOnTheNeckOfEveryChart) {
    for (const auto& manifest : engine_styles()) {
        const auto style = assemble_generation_style(manifest.id, manifest);
        // A style with a catalog recipe would take the other path, which the catalog test below
        // covers, so such a style here means the style list has changed.
        ASSERT_FALSE(style.engine.catalogRecipe.has_value()) << style_name(manifest);
        for (const auto& chart : charts()) {
            const auto& song = chart.song;
            // Several charts are edited after chord_song built them, so the song itself is checked
            // before a failure can be blamed on the composer.
            ASSERT_TRUE(sequencer::validate_song(song)) << chart.name;
            for (const std::uint8_t level : {0, 1, 2}) {
                const std::string where =
                    style_name(manifest) + " on " + chart.name + " at level " + std::to_string(level);
                const auto options = bass_options_at(level);
                const auto tempo = test_charts::bass_planning_tempo(manifest, song.tempo);
                const auto line = compose_bass_score(song, song.chords, style, options, tempo);
                ASSERT_TRUE(line) << where << ": " << to_string(line.error());
                ASSERT_FALSE(line->empty()) << where;
                expect_inside_song(*line, song, where);

                // Every note lies in the bass register of the style's instrument: from its lowest
                // open string (B0 on five strings, E1 on four) up to C4, where octave-lifting
                // phrase recipes may reach above the twelfth fret.
                const auto effective = effective_engine_settings(style.engine, options.groove_override);
                // Built from the same effective settings and level as the line, so the tuning that
                // sets the lower bound is that of the style under test.
                const auto profile = build_bass_profile(song, effective, options.bass_pattern_level);
                const int lowest = profile.tuning_kind == 1 ? 23 : 28;
                for (const auto& event : *line) {
                    // The pitch bounds below mean nothing for an unpitched event, so this stops
                    // the test before they are compared.
                    ASSERT_TRUE(is_pitched(event)) << where;
                    EXPECT_GE(event.pitch, lowest) << where;
                    EXPECT_LE(event.pitch, 60) << where;
                }

                // A second run with equal input must give equal events, which would catch hidden
                // state or randomness that does not come from the options.
                const auto again = compose_bass_score(song, song.chords, style, options, tempo);
                ASSERT_TRUE(again) << where;
                EXPECT_EQ(*again, *line) << where;
            }
        }
    }
}

TEST(EngineBassProperties, TakesVaryTheLineAndEachTakeRepeats) {
    // Copied rather than bound by reference: the vector from charts() is gone at the end of this
    // statement, and a reference into it would dangle.
    const auto chart = charts()[0];
    for (const auto& manifest : engine_styles()) {
        const auto style = assemble_generation_style(manifest.id, manifest);
        // Only lines without a phrase recipe vary by take, and the walking style never does.
        if (style.engine.styleCodeA == 7 || style.engine.phraseRecipe.has_value()) continue;
        // ASSERT cannot be used in a lambda that returns a value, so a failed composition is
        // reported by EXPECT and replaced by an empty line, which keeps the comparisons below from
        // reading a missing result.
        const auto line_for = [&](std::uint32_t take) {
            auto line = compose_bass_score(chart.song, chart.song.chords, style, bass_options_at(1, take), 320.0f);
            EXPECT_TRUE(line) << style_name(manifest);
            return line ? *line : std::vector<BassEvent>{};
        };
        const auto first = line_for(1);
        EXPECT_EQ(first, line_for(1)) << style_name(manifest);
        EXPECT_NE(first, line_for(2)) << style_name(manifest);
        EXPECT_NE(first, line_for(0)) << style_name(manifest);
    }
}

TEST(EngineBassProperties, CatalogLinesFingerAndStayPlayableAtThePlanningTempo) {
    const BuiltinStyle styles[] = {BuiltinStyle::ModernPop, BuiltinStyle::HeavyMetal, BuiltinStyle::Funk,
                                   BuiltinStyle::Swing,     BuiltinStyle::Samba,      BuiltinStyle::Country};
    for (const auto builtin : styles) {
        const auto manifest = builtin_style_manifest(builtin);
        const auto style = assemble_generation_style(manifest.id, manifest);
        // The counterpart of the check in the engine test: without a catalog recipe this test
        // would run the wrong path and prove nothing about the catalog.
        ASSERT_TRUE(style.engine.catalogRecipe.has_value()) << style_name(manifest);
        for (const auto& chart : charts()) {
            const auto& song = chart.song;
            const std::string where = style_name(manifest) + " on " + chart.name;
            const auto tempo = test_charts::bass_planning_tempo(manifest, song.tempo);
            const auto line = compose_bass_score(song, song.chords, style, bass_options_at(1), tempo);
            ASSERT_TRUE(line) << where << ": " << to_string(line.error());
            ASSERT_FALSE(line->empty()) << where;
            expect_inside_song(*line, song, where);

            // The solver and the playability check each get their own copy, so whatever they do to
            // the events, the final comparison still uses the line as composed.
            auto fingered = *line;
            const auto solution = solve_bass_fretboard(hand_policy(*line), song, fingered, tempo, exact_release);
            ASSERT_TRUE(solution) << where << ": " << to_string(solution.error());

            auto replayed = *line;
            const auto check = check_bass_playability(30, 12, song, replayed, tempo);
            ASSERT_TRUE(check) << where << ": " << to_string(check.error());
            // A successful check is not enough, since its result also counts notes dropped or
            // moved to another pitch. Both counts must be zero for the line to be playable as
            // written.
            EXPECT_EQ(check->dropped_notes, 0u) << where;
            EXPECT_EQ(check->repitched_notes, 0u) << where;

            const auto again = compose_bass_score(song, song.chords, style, bass_options_at(1), tempo);
            ASSERT_TRUE(again) << where;
            EXPECT_EQ(*again, *line) << where;
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
