// The bass part of every built-in style over charts of several meters, tempi and section plans,
// composed the way a plan composes it (bass score at the planning tempo, a reference line at the
// tempo ceiling, reachability admission): what every line must satisfy whatever the style.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"
#include "arranger-core/generate/engine/catalog_bass.hpp"
#include "arranger-core/generate/engine/engine_bass.hpp"
#include "arranger-core/strum/generation_style.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "test-support/composer/charts.hpp"
#include "test-support/composer/styles.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::Song;
using test_charts::ChartShape;

// One symbol for each of the eight bars of the 2/4 chart; N.C. leaves the third bar without a
// harmony, and Bb/D puts the bass on a note other than the root.
constexpr std::array<std::string_view, 8> progression_with_rest = {"Dm7",  "G7", "N.C.", "Cmaj7",
                                                                   "Bb/D", "A7", "Dm",   "E7"};

// A chart, where its tempo lies in the style's range (0 the minimum, 1 the maximum), and the
// player's settings for the take.
struct Chart {
    const char* name;
    ChartShape shape;
    float tempo_share;
    std::uint8_t pattern_level = 1;
    float intensity = 0.82f;
    std::uint32_t take = 0;
};

// The values after the shape are tempo share, pattern level, intensity and take; a row that stops
// early keeps the defaults. The 3/4 row, for example, plays at the style's lowest tempo, sparse,
// at intensity 0.3 and take 1. The shapes leave the tempo unset because compose_take works it out
// for each style.
const Chart charts[] = {
    {"4/4, one section", {.numerator = 4, .denominator = 4, .bars = 8}, 0.5f},
    {"4/4, changes in mid-bar, three sections, full level",
     {.numerator = 4, .denominator = 4, .bars = 12, .chords_per_bar = 2, .sections = 3},
     1.0f,
     2,
     1.0f,
     3},
    {"3/4, two sections, sparse level", {.numerator = 3, .denominator = 4, .bars = 8, .sections = 2}, 0.0f, 0, 0.3f, 1},
    {"6/8, changes in mid-bar, full level",
     {.numerator = 6, .denominator = 8, .bars = 8, .chords_per_bar = 2, .sections = 2},
     1.0f,
     2,
     0.6f,
     7},
    {"7/8, three sections", {.numerator = 7, .denominator = 8, .bars = 9, .sections = 3}, 0.3f},
    {"12/8, sparse level", {.numerator = 12, .denominator = 8, .bars = 6}, 0.9f, 0, 1.0f, 2},
    {"2/4, a no-chord bar",
     {.numerator = 2, .denominator = 4, .bars = 8, .ticks_per_quarter = 480, .progression = progression_with_rest},
     0.7f,
     2,
     0.0f,
     5},
};

// `composed` keeps the score as written and `admitted` is the copy handed to admission, so the two
// can be compared afterwards. An empty `error` means that both scores composed; it says nothing
// about admission.
struct Take {
    std::vector<BassEvent> composed;
    std::vector<BassEvent> admitted;
    // Stays empty when either score fails to compose. Once set it has two further layers, an error
    // or an optional admission that can itself be empty, so a reader must test three times before
    // reaching the fingerings.
    std::optional<CatalogAdmissionResult> admission;
    std::string error;
};

// Linear between the ends: in a range of 80 to 120 BPM a share of 0.5 gives 100.
float chart_tempo(const StyleManifest& manifest, float share) {
    return manifest.tempo.minimumBpm + share * (manifest.tempo.maximumBpm - manifest.tempo.minimumBpm);
}

// Composes twice with the same chords, options and planning tempo, once at the song's own tempo
// and once at the ceiling, then admits the first line against the second. A failed score returns
// at once with its text in `error` and no admission.
Take compose_take(BuiltinStyle builtin, const Chart& chart) {
    const StyleManifest manifest = builtin_style_manifest(builtin);
    const GenerationStyle style = assemble_generation_style(manifest.id, manifest);
    ChartShape shape = chart.shape;
    shape.tempo = chart_tempo(manifest, chart.tempo_share);
    const Song song = test_charts::chart_song(shape);
    const auto chords = test_charts::supported_chords(song);
    const GenerationOptions options = test_charts::bass_options_with([&](GenerationOptions& o) {
        o.bass_pattern_level = static_cast<PatternLevel>(chart.pattern_level);
        o.intensity = chart.intensity;
        o.take_offsets.bass = chart.take;
    });
    const float ceiling = test_charts::bass_planning_tempo(manifest, song.tempo);

    Take take;
    auto composed = compose_bass_score(song, chords, style, options, ceiling);
    if (!composed) {
        take.error = format_generation_error(composed.error());
        return take;
    }
    // Changing only the tempo of a copy keeps ticks, chords and sections identical, so the two
    // scores can differ through tempo alone.
    Song fastest = song;
    fastest.tempo = ceiling;
    auto reference = compose_bass_score(fastest, chords, style, options, ceiling);
    if (!reference) {
        take.error = "reference: " + format_generation_error(reference.error());
        return take;
    }
    take.composed = *composed;
    take.admitted = std::move(*composed);
    take.admission = admit_catalog_bass(song, test_styles::admitted_technique(manifest), take.admitted, *reference,
                                        ceiling, fixed_bass_hand_profile());
    return take;
}

// A chord covers its start tick but not its end, so at a change the later chord is found.
// Subtracting only after the start check keeps the unsigned difference from wrapping. A tick
// outside the chords gives null.
const sequencer::ChordEvent* chord_at(const Song& song, std::uint64_t tick) {
    for (const auto& chord : song.chords) {
        if (chord.start_tick <= tick && tick - chord.start_tick < chord.length_ticks) return &chord;
    }
    return nullptr;
}

const sequencer::Section* section_at(const Song& song, std::uint64_t tick) {
    for (const auto& section : song.sections) {
        if (section.start_tick <= tick && tick < section.end_tick) return &section;
    }
    return nullptr;
}

// A note belongs to its chord: a chord tone or the slash bass, unless it leans in chromatically.
bool fits_its_chord(const BassEvent& event, const sequencer::ChordEvent& chord) {
    if (event.role == BassNoteRole::Approach) return true;
    const auto parsed = harmony::parse_chord_symbol(chord.symbol);
    if (!parsed) return false;
    const auto classes = harmony::chord_tones_to_pitch_classes(*parsed);
    const std::uint8_t pitch_class = event.pitch % 12;
    return pitch_class == parsed->bass || std::ranges::find(classes, pitch_class) != classes.end();
}

// Fatal checks leave this helper only, and the calling test goes on with its next step. They stand
// where a later line would otherwise dereference a null chord or section.
void expect_line_lives_in_the_song(const Song& song, const std::vector<BassEvent>& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const BassEvent& event = line[i];
        SCOPED_TRACE(fmt::format("note {} at {}", i, event.start_tick));
        ASSERT_TRUE(is_pitched(event));
        EXPECT_GE(event.duration_ticks, 1u);
        EXPECT_LT(event.start_tick, song.length_ticks);
        EXPECT_LE(event.start_tick + event.duration_ticks, song.length_ticks);
        // 28 is the lowest open string and 55 the twelfth fret of the highest (43 + 12), the same
        // span that expect_valid_fingerings allows.
        EXPECT_GE(event.pitch, 28);
        EXPECT_LE(event.pitch, 55);
        EXPECT_GE(event.velocity, 1);
        EXPECT_LE(event.velocity, 127);
        if (i + 1 < line.size()) {
            // Starts rise strictly, so no two notes share a tick, while a note may end exactly
            // where the next begins.
            EXPECT_LT(event.start_tick, line[i + 1].start_tick);
            EXPECT_LE(event.start_tick + event.duration_ticks, line[i + 1].start_tick);
        }
        const auto* chord = chord_at(song, event.start_tick);
        ASSERT_NE(chord, nullptr);
        EXPECT_NE(chord->kind, sequencer::ChordKind::FreeLabel);
        EXPECT_EQ(event.chord_id, chord->id);
        EXPECT_TRUE(fits_its_chord(event, *chord)) << int{event.pitch} << " in " << chord->symbol;
        const auto* section = section_at(song, event.start_tick);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(event.section_id, section->id);
        EXPECT_EQ(event.level, section->velocity_level);
    }
}

// Every solved note sits on a real fret of the four-string bass and sounds the note it plays.
void expect_valid_fingerings(const std::vector<BassEvent>& admitted, const CatalogBassAdmission& admission,
                             std::size_t composed_count) {
    // Indexed by string number less one, string 1 being the lowest. Pitch 36, for instance, can be
    // string 2 at fret 3 (33 + 3) or string 1 at fret 8 (28 + 8).
    constexpr std::array<int, 4> open_strings = {28, 33, 38, 43};
    const auto& positions = admission.solution.positions;
    ASSERT_EQ(positions.size(), admitted.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const BassFingering& at = positions[i];
        SCOPED_TRACE(fmt::format("fingering {}", i));
        ASSERT_GE(at.string, 1);
        ASSERT_LE(at.string, 4);
        EXPECT_LE(at.fret, 12);
        EXPECT_EQ(at.midi, open_strings[at.string - 1] + at.fret);
        EXPECT_EQ(at.midi, admitted[i].pitch);
        EXPECT_EQ(at.start_tick, admitted[i].start_tick);
        // `kept` counts through the admitted line, while `event` is an index into the composed
        // one. If admission dropped the second of three notes, the survivors would have kept 0 and
        // 1 but event 0 and 2, which is why `event` only has to rise.
        EXPECT_EQ(at.kept, i);
        EXPECT_LT(at.event, composed_count);
        EXPECT_GE(at.hand_position, 1);
        EXPECT_LE(at.hand_position, 12);
        EXPECT_EQ(at.fretted, at.fret > 0 ? 1 : 0);
        // An open string is not tied to the hand, but a fretted note must lie within its reach. At
        // position 5 with a width of 4 that means frets 5 to 8.
        if (at.fret > 0) {
            EXPECT_GE(at.fret, at.hand_position);
            EXPECT_LT(at.fret, at.hand_position + admission.limits.hand.hand_width);
        }
        if (i > 0) {
            EXPECT_LT(positions[i - 1].event, at.event);
        }
    }
}

TEST(CatalogBassPropertiesTest, EveryStyleComposesAPlayableLineOnEveryChart) {
    for (const BuiltinStyle builtin : all_builtin_styles()) {
        const StyleManifest manifest = builtin_style_manifest(builtin);
        for (const Chart& chart : charts) {
            SCOPED_TRACE(fmt::format("{} on {}", manifest.id.text, chart.name));
            // Rebuilt with the same shape and tempo as in compose_take, since a Take does not
            // carry its song.
            ChartShape shape = chart.shape;
            shape.tempo = chart_tempo(manifest, chart.tempo_share);
            const Song song = test_charts::chart_song(shape);
            ASSERT_TRUE(sequencer::validate_song(song).has_value());

            const Take take = compose_take(builtin, chart);
            ASSERT_EQ(take.error, "");
            EXPECT_FALSE(take.composed.empty());
            expect_line_lives_in_the_song(song, take.composed);

            ASSERT_TRUE(take.admission.has_value());
            ASSERT_TRUE(take.admission->has_value()) << to_string(take.admission->error());
            ASSERT_TRUE(take.admission->value().has_value());
            expect_line_lives_in_the_song(song, take.admitted);
            expect_valid_fingerings(take.admitted, *take.admission->value(), take.composed.size());
        }
    }
}

TEST(CatalogBassPropertiesTest, TheSameChartAndSeedGiveTheSameLine) {
    const BuiltinStyle styles[] = {BuiltinStyle::ModernPop, BuiltinStyle::Swing, BuiltinStyle::Funk,
                                   BuiltinStyle::Salsa,     BuiltinStyle::Samba, BuiltinStyle::ProgressiveMetal};
    for (const BuiltinStyle builtin : styles) {
        for (const Chart& chart : charts) {
            SCOPED_TRACE(fmt::format("{} on {}", builtin_style_id(builtin), chart.name));
            // Both runs build their own manifest, song and options, so no local state passes from
            // one to the other. Comparing the admission as well extends the check to the
            // fingerings.
            const Take first = compose_take(builtin, chart);
            const Take second = compose_take(builtin, chart);
            EXPECT_EQ(first.error, second.error);
            EXPECT_EQ(first.composed, second.composed);
            EXPECT_EQ(first.admitted, second.admitted);
            EXPECT_EQ(first.admission, second.admission);
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
