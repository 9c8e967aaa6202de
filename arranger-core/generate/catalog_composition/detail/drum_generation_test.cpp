/*
 * Tests drum composition from its smallest step to the finished part: filling one measure with a
 * groove, drawing variation cells, finding the note a variation replaces, composing a whole score,
 * and reporting errors for a section. Measure tests flatten the note map into sorted notes and
 * compare them exactly, except for kicks, which a seeded draw can move and which are therefore
 * checked against a set of permitted places. Score tests take the swing out of a built-in style
 * first, so that a hit's start converts straight back to a measure and a cell. Each test builds
 * its own song and options, so the tests can run in any order.
 */
#include "arranger-core/generate/catalog_composition/drum_generation.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "arranger-core/generate/catalog_composition/detail/catalog_style_profiles.hpp"
#include "arranger-core/generate/catalog_composition/drum_rendering.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "base-core/invariant.hpp"
#include "test-support/composer/charts.hpp"

namespace tarvel::arranger {
namespace {

using test_charts::chart_song;
using test_charts::ChartShape;

// A 4/4 measure is 3840 ticks, or 32 cells. Beats therefore start on cells 0, 8, 16 and 24, an
// eighth note is 4 cells and a sixteenth is 2. The backbeat on cell 8 lies at tick 960.
constexpr std::uint64_t cell_ticks = 120;  // one eighth of a 960-tick beat

// A note of the map, flattened for comparison.
struct Note {
    // Expected notes are first written relative to the measure and moved to its start just before
    // the comparison; notes read from the map hold song ticks from the beginning.
    std::uint64_t tick = 0;
    DrumKind kind = DrumKind::Kick;
    std::uint8_t articulation = 0;
    bool accented = false;

    // Compares all four fields, so a note with the right place and kind still fails on a wrong
    // articulation or accent.
    bool operator==(const Note&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Note. Without it a failed comparison would show raw bytes.
void PrintTo(const Note& note, std::ostream* out) {
    *out << "{" << note.tick << ", kind " << int(note.kind) << ", art " << int(note.articulation)
         << (note.accented ? ", accent}" : "}");
}

// Keeps the map's own order, which the vector comparison depends on. Articulation and accent are
// both unpacked from the single word stored with each key.
std::vector<Note> notes_without_kicks(const DrumNoteMap& notes) {
    std::vector<Note> flat;
    for (const auto& [key, word] : notes) {
        if (key.kind == DrumKind::Kick) continue;
        flat.push_back({key.tick, key.kind, drum_note_word::articulation(word), drum_note_word::is_accented(word)});
    }
    return flat;
}

// The notes of `kind` on `cells` of a 4/4 measure at 960 ticks per quarter, sorted like the map.
std::vector<Note> line(DrumKind kind, std::initializer_list<std::uint64_t> cells, std::uint8_t articulation = 0,
                       bool accented = false) {
    std::vector<Note> notes;
    for (const std::uint64_t cell : cells) notes.push_back({cell * cell_ticks, kind, articulation, accented});
    return notes;
}

// Concatenates the lines and sorts them with the map's key type, so a table row may list its lines
// in any order. The sort is not stable, so two notes with equal tick and kind would have no fixed
// order; the map could hold only one of them anyway.
std::vector<Note> merged(std::initializer_list<std::vector<Note>> lines) {
    std::vector<Note> all;
    for (const auto& l : lines) all.insert(all.end(), l.begin(), l.end());
    std::ranges::sort(all, [](const Note& a, const Note& b) {
        return DrumNoteKey{a.tick, a.kind} < DrumNoteKey{b.tick, b.kind};
    });
    return all;
}

// The index counts from zero and defaults to the first measure; tests that need an odd or a later
// measure pass it explicitly.
CompositionMeasure first_measure(const sequencer::Song& song, std::uint64_t index = 0) {
    const auto grid = uniform_measure_grid(song);
    EXPECT_TRUE(grid.has_value());
    return measure_by_ordinal(*grid, index);
}

std::uint8_t index_of(BuiltinStyle style) { return static_cast<std::uint8_t>(style); }

// Profile lists for the hand-made profiles below.
constexpr std::array<PatternCell, 1> cell_6 = {6};
constexpr std::array<PatternCell, 1> cell_8 = {8};
constexpr std::array<PatternCell, 2> cells_8_24 = {8, 24};
// Both hits land on the snare's backbeat cells. The third value decides how the note ends up: 1
// gives articulation 1 without an accent, 2 gives articulation 2 with one.
constexpr std::array<ExtraHit, 2> snare_overrides = {{{DrumKind::Snare, 8, 1}, {DrumKind::Snare, 24, 2}}};

// Covers one measure per case, comparing all notes but the kicks. An unexpected extra note fails a
// case just as a missing one does.
TEST(PlaceCatalogMeasureDrums, WritesEachLineOfTheGrooveByLevelAndTouch) {
    const auto song = chart_song({});
    // In 6/8 a beat is a dotted quarter of 1440 ticks, so a cell grows to 180. Hat cell 4 falls at
    // 720 and snare cell 8 at 1440, while cell 16 would fall at 2880, the end of the measure, and
    // is cut.
    const auto song_6_8 = chart_song({.numerator = 6, .denominator = 8});
    CatalogStyleProfile crowded;  // kick and hi-hat share the cell of the first ghost snare
    // Kick and closed hat both sit at tick 720, where an even measure's first touch ghost belongs.
    // That ghost must give way, while the second one on cell 22 is still written.
    crowded.kick_cells = cell_6;
    crowded.cymbal_cells = cell_6;
    CatalogStyleProfile overridden;  // extra hits on the snare's own ticks
    overridden.snare_cells = cells_8_24;
    overridden.extra_hits = snare_overrides;
    const CatalogStyleProfile jazz_profile = catalog_style_profile(index_of(BuiltinStyle::Swing));

    // Profile and style number are separate inputs. The two hand-made profiles borrow number 21,
    // so their results come from the lists set above and not from a catalog entry.
    struct Case {
        const char* name;
        CatalogStyleProfile profile;
        std::uint8_t style;
        std::uint8_t level;
        std::uint8_t touch;
        std::uint64_t ordinal;
        const sequencer::Song* song;
        std::vector<Note> expected;  // every note but the kicks
    };
    const auto pop = catalog_style_profile(0);
    const auto funk = catalog_style_profile(index_of(BuiltinStyle::Funk));
    // Neighbouring rows differ in one input where possible, so a failure points to its rule. Pop's
    // hats go from every 4 cells to every 8 at sparse level, and funk's from every 2 to every 8,
    // while jazz keeps its off-beat ride cells 12 and 28. Touch ghosts use cells 6 and 22 in an
    // even measure and 14 and 22 in an odd one.
    const Case cases[] = {
        {"pop at medium level: backbeat and eighth hats", pop, 0, 1, 0, 0, &song,
         merged({line(DrumKind::Snare, {8, 24}, 0, true), line(DrumKind::ClosedHiHat, {0, 4, 8, 12, 16, 20, 24, 28})})},
        {"pop at sparse level: quarter hats", pop, 0, 0, 0, 0, &song,
         merged({line(DrumKind::Snare, {8, 24}, 0, true), line(DrumKind::ClosedHiHat, {0, 8, 16, 24})})},
        {"jazz at sparse level keeps the skip ride and its pedal hat", jazz_profile, 21, 0, 0, 0, &song,
         merged({line(DrumKind::Ride, {0, 8, 12, 16, 24, 28}), line(DrumKind::PedalHiHat, {8, 24})})},
        {"funk at sparse level loses its ghost extras", funk, 19, 0, 0, 0, &song,
         merged({line(DrumKind::Snare, {8, 24}, 0, true), line(DrumKind::ClosedHiHat, {0, 8, 16, 24})})},
        {"funk at medium level sounds its ghost extras", funk, 19, 1, 0, 0, &song,
         merged({line(DrumKind::Snare, {8, 24}, 0, true), line(DrumKind::Snare, {12, 28}, 1),
                 line(DrumKind::ClosedHiHat, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30})})},
        {"side-stick style writes its snare variant", catalog_style_profile(4), 4, 1, 0, 0, &song,
         merged({line(DrumKind::Snare, {8, 24}, 4, true), line(DrumKind::ClosedHiHat, {0, 8, 16, 24})})},
        {"touch ghosts of an even measure", pop, 0, 1, 1, 0, &song,
         merged({line(DrumKind::Snare, {8, 24}, 0, true), line(DrumKind::Snare, {6, 22}, 1),
                 line(DrumKind::ClosedHiHat, {0, 4, 8, 12, 16, 20, 24, 28})})},
        {"touch ghosts of an odd measure", pop, 0, 1, 1, 1, &song,
         merged({line(DrumKind::Snare, {8, 24}, 0, true), line(DrumKind::Snare, {14, 22}, 1),
                 line(DrumKind::ClosedHiHat, {0, 4, 8, 12, 16, 20, 24, 28})})},
        {"no touch ghost on a tick that already holds two notes", crowded, 21, 1, 1, 0, &song,
         merged({line(DrumKind::ClosedHiHat, {6}), line(DrumKind::Snare, {22}, 1)})},
        {"a later line replaces the snare's articulation and accent", overridden, 21, 1, 0, 0, &song,
         merged({line(DrumKind::Snare, {8}, 1, false), line(DrumKind::Snare, {24}, 2, true)})},
        {"percussion style sounds ghost extras even at sparse level", catalog_style_profile(52), 52, 0, 0, 0, &song,
         line(DrumKind::Crash, {0}, 1)},
        {"orchestral accent extra carries the accent bit", catalog_style_profile(50), 50, 1, 0, 0, &song,
         merged({line(DrumKind::LowTom, {0}, 2, true), line(DrumKind::Crash, {16})})},
        // 6/8 counts dotted quarters: cells of the second two-beat half lie past the measure.
        {"compound measure cuts the pattern after two beats",
         pop,
         0,
         1,
         0,
         0,
         &song_6_8,
         {{0, DrumKind::ClosedHiHat, 0, false},
          {720, DrumKind::ClosedHiHat, 0, false},
          {1440, DrumKind::Snare, 0, true},
          {1440, DrumKind::ClosedHiHat, 0, false},
          {2160, DrumKind::ClosedHiHat, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map per case is needed because placement adds to what the map already holds, and
        // existing notes can suppress a touch ghost.
        DrumNoteMap notes;
        GenerationOptions options = test_charts::drum_options_with([&](GenerationOptions& o) {
            o.drum_pattern_level = static_cast<PatternLevel>(c.level);
            o.drum_touch_mode = c.touch;
        });
        place_catalog_measure_drums(notes, c.profile, c.style, first_measure(*c.song, c.ordinal), *c.song, options);
        const CompositionMeasure measure = first_measure(*c.song, c.ordinal);
        std::vector<Note> expected = c.expected;
        // Matters for the odd-measure case: measure 1 starts at 3840, so its ghost on cell 14 is
        // expected at 3840 + 1680 = 5520.
        for (Note& note : expected) note.tick += measure.start;
        EXPECT_EQ(notes_without_kicks(notes), expected);
    }
}

TEST(PlaceCatalogMeasureDrums, KeepsKicksOnTheBeatAndWritesNothingPastTheSongEnd) {
    // Pop's off-beat kicks on cells 12 and 22 stay, slide a sixteenth or drop with the seeded
    // draw; its kicks on beats 1 and 3 never move.
    auto song = chart_song({.bars = 16});
    // Cells 0 and 16 are the fixed kicks. The others are the off-beat kicks and their slides of
    // one sixteenth, two cells, either way: 12 gives 10 or 14, and 22 gives 20 or 24.
    constexpr std::array<std::uint64_t, 8> kick_cells = {0, 10, 12, 14, 16, 20, 22, 24};
    // Each take offset changes the seed, so four takes of sixteen measures exercise many draws
    // instead of one fixed outcome.
    for (std::uint32_t take = 0; take < 4; ++take) {
        const auto options = test_charts::drum_options_with([&](GenerationOptions& o) { o.take_offsets.drums = take; });
        for (std::uint64_t m = 0; m < 16; ++m) {
            SCOPED_TRACE(fmt::format("take {} measure {}", take, m));
            DrumNoteMap notes;
            const CompositionMeasure measure = first_measure(song, m);
            place_catalog_measure_drums(notes, catalog_style_profile(0), 0, measure, song, options);
            EXPECT_TRUE(notes.contains({measure.start, DrumKind::Kick}));
            // Sixteen cells are 1920 ticks, the start of beat 3.
            EXPECT_TRUE(notes.contains({measure.start + 16 * cell_ticks, DrumKind::Kick}));
            std::size_t kicks = 0;
            for (const auto& [key, word] : notes) {
                if (key.kind != DrumKind::Kick) continue;
                ++kicks;
                EXPECT_TRUE(drum_note_word::is_accented(word));
                const std::uint64_t cell = (key.tick - measure.start) / cell_ticks;
                EXPECT_NE(std::ranges::find(kick_cells, cell), kick_cells.end()) << cell;
            }
            // Two fixed kicks plus at most two off-beat ones; a slide must move a kick and never
            // leave a copy behind.
            EXPECT_LE(kicks, 4u);
        }
    }
    // A song that ends mid-bar keeps only the strokes before its end.
    song.length_ticks = 3840 + 1000;
    DrumNoteMap notes;
    // Measure 1 runs from 3840 to 7680, but the song now ends at 4840, so the cut falls just after
    // the second beat.
    place_catalog_measure_drums(notes, catalog_style_profile(0), 0, first_measure(song, 1), song,
                                test_charts::default_drum_options());
    // Must be fatal, because the next line reads the last element, which an empty map does not
    // have.
    ASSERT_FALSE(notes.empty());
    // Keys sort by tick first, so checking the last one covers the whole map.
    EXPECT_LT(notes.rbegin()->first.tick, song.length_ticks);
    // The backbeat at 4800 starts 40 ticks before the end and must survive, which shows that the
    // cut works per stroke and does not drop the whole beat or measure.
    EXPECT_TRUE(notes.contains({3840 + 960, DrumKind::Snare}));
}

// The fixed values pin the draw itself: a change to its arithmetic would alter existing parts for
// the same seed even if the results stayed in range.
TEST(DrumVariationCells, MatchesTheSeededDrawAndStaysInItsHalves) {
    struct Case {
        std::uint64_t seed;
        std::uint64_t group;
        std::uint64_t parity;
        DrumVariationCells expected;
    };
    // Reference values computed independently of this code from the draw's definition.
    const Case cases[] = {
        {generation_base_seed, 0, 0, {3, 29}},
        {generation_base_seed, 0, 1, {5, 31}},
        {generation_base_seed, 1, 0, {3, 29}},
        {generation_base_seed, 2, 1, {9, 23}},
        {generation_base_seed, 5, 0, {5, 19}},
        {generation_base_seed, 7, 1, {15, 25}},
        {1, 0, 0, {10, 19}},
        {1, 3, 1, {5, 25}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drum_variation_cells(c.seed, c.group, c.parity), c.expected)
            << c.seed << " " << c.group << " " << c.parity;
    }
    // Sweeps 128 combinations with a different seed for each group. The two ranges are the same
    // span moved by 16 cells, so each half of the measure gets one stroke, never on its first
    // three cells.
    for (std::uint64_t group = 0; group < 64; ++group) {
        for (std::uint64_t parity = 0; parity < 2; ++parity) {
            const auto cells = drum_variation_cells(group * 7919, group, parity);
            EXPECT_GE(cells.first, 3);
            EXPECT_LE(cells.first, 15);
            EXPECT_GE(cells.second, 19);
            EXPECT_LE(cells.second, 31);
        }
    }
}

// The notes are laid out so that each rule decides at least one case: distance, ties, kind,
// accent, beats and the edges of the window.
TEST(NearestVariationNote, PicksTheNearestUnaccentedOffBeatNoteOfTheKind) {
    const auto song = chart_song({.bars = 2});
    const MeasureGrid grid = *uniform_measure_grid(song);
    DrumNoteMap notes;
    // Writes through the map's index operator, so the tick and kind identify the note; the
    // articulation is 0 throughout because the cases vary only the accent.
    const auto put = [&](std::uint64_t tick, DrumKind kind, bool accented) {
        notes[{tick, kind}] = drum_note_word::make(kind, 0, accented ? drum_note_word::accent_bit : 0);
    };
    put(480, DrumKind::Snare, true);  // accented: never replaced
    put(600, DrumKind::Snare, false);
    put(700, DrumKind::ClosedHiHat, false);
    put(840, DrumKind::Snare, false);
    put(960, DrumKind::Snare, false);   // on a beat: never replaced
    put(3840, DrumKind::Snare, false);  // the next measure's downbeat
    put(3900, DrumKind::Snare, false);  // off the beat of the next measure

    struct Case {
        const char* name;
        DrumKind kind;
        std::uint64_t target;
        std::uint64_t reach;
        std::optional<DrumNoteKey> expected;
    };
    // Target 720 lies 120 ticks from both 600 and 840, so the earlier wins, and a reach of 100
    // finds neither. Target 3800 is closer to 3840, but that is a beat, so 3900 is taken at
    // distance 100. Target 10 with reach 240 would start below zero in unsigned arithmetic;
    // clamped, the window ends at 250, before the first note.
    const Case cases[] = {
        {"equal distance takes the earlier note", DrumKind::Snare, 720, 240, DrumNoteKey{600, DrumKind::Snare}},
        {"nearest wins", DrumKind::Snare, 830, 240, DrumNoteKey{840, DrumKind::Snare}},
        {"nothing within reach", DrumKind::Snare, 720, 100, std::nullopt},
        {"only its own kind", DrumKind::ClosedHiHat, 720, 240, DrumNoteKey{700, DrumKind::ClosedHiHat}},
        {"beats of the next measure are skipped, its off-beats count", DrumKind::Snare, 3800, 120,
         DrumNoteKey{3900, DrumKind::Snare}},
        {"window clamped at the song start", DrumKind::Snare, 10, 240, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearest_variation_note(notes, grid, c.kind, c.target, c.reach), c.expected);
    }
}

// The engine settings of a built-in style with its swing taken out, so ticks stay on the grid.
EngineSettings straight_engine(std::uint8_t style) {
    // Works on a copy of the settings, so the built-in manifest keeps its swing for other tests.
    EngineSettings engine = builtin_style_manifest(static_cast<BuiltinStyle>(style)).engine;
    engine.grooveFeel.reset();
    engine.swing = 0.0f;
    return engine;
}

// The variation strokes a rendered score holds: hits of `kind` with `articulation` that the groove
// itself never writes unaccented.
std::vector<std::uint64_t> measures_with(const std::vector<DrumHit>& hits, DrumKind kind, std::uint8_t articulation) {
    // Adds one entry per matching hit, so a measure with two strokes appears twice, and the order
    // follows the hits. The divisor assumes 4/4 at 960 ticks per quarter.
    std::vector<std::uint64_t> measures;
    for (const DrumHit& hit : hits) {
        // The accent test separates variation strokes from groove hits of the same kind, such as
        // the accented backbeat snare.
        if (hit.kind == kind && hit.articulation == articulation && hit.accent == 0) {
            measures.push_back(hit.start / 3840);
        }
    }
    return measures;
}

// Level decides how often variations come, and the style decides which kind and articulation they
// use. The expected lists count measures from zero.
TEST(ComposeCatalogDrumScore, PlacesVariationStrokesByLevelOnTheReplacedKind) {
    struct Case {
        const char* name;
        std::uint8_t style;
        std::uint8_t level;
        DrumKind kind;
        std::uint8_t articulation;
        std::vector<std::uint64_t> measures;
    };
    const Case cases[] = {
        {"pop medium: every odd measure and the last", 0, 1, DrumKind::Snare, 1, {1, 3, 5, 7}},
        {"pop sparse: every fourth measure and the last", 0, 0, DrumKind::Snare, 1, {3, 7}},
        {"pop full: two in every measure", 0, 2, DrumKind::Snare, 1, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
        {"trap ghosts its closed hats", 28, 1, DrumKind::ClosedHiHat, 1, {1, 3, 5, 7}},
        {"orchestral varies on the low tom", 50, 1, DrumKind::LowTom, 1, {1, 3, 5, 7}},
        {"bluegrass varies on the pedal hat", 40, 1, DrumKind::PedalHiHat, 1, {1, 3, 5, 7}},
    };
    // With eight bars the last measure is number 7, which the sparse and medium patterns reach
    // anyway, so it must appear once and not get a second stroke for being last.
    const auto song = chart_song({.bars = 8});
    const MeasureGrid grid = *uniform_measure_grid(song);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto options = test_charts::drum_options_with(
            [&](GenerationOptions& o) { o.drum_pattern_level = static_cast<PatternLevel>(c.level); });
        const auto hits = compose_catalog_drum_score(song, straight_engine(c.style), options, grid);
        ASSERT_TRUE(hits.has_value());
        EXPECT_EQ(measures_with(*hits, c.kind, c.articulation), c.measures);
        for (const DrumHit& hit : *hits) {
            if (hit.kind != c.kind || hit.articulation != c.articulation || hit.accent != 0) continue;
            // The first stroke lies in the first two beats, the second in the last two.
            const std::uint64_t cell = (hit.start % 3840) / cell_ticks;
            // A hit at 4440 belongs to measure 1 and lies 600 ticks into it, which is cell 5 and
            // thus in the first half. These are the same bounds the seeded draw is held to.
            EXPECT_TRUE((cell >= 3 && cell <= 15) || (cell >= 19 && cell <= 31)) << hit.start;
        }
    }
}

TEST(ComposeCatalogDrumScore, BusyLineStrokesStayOnEvenCellsAndNeverStackOnTheGroove) {
    // Funk's sixteenth hats make a busy line: its variation snares are plain, on even cells,
    // and slide off (or replace) the ghost extras instead of doubling them.
    const auto song = chart_song({.bars = 16});
    const MeasureGrid grid = *uniform_measure_grid(song);
    const auto options =
        test_charts::drum_options_with([](GenerationOptions& o) { o.drum_pattern_level = PatternLevel::Full; });
    const auto hits = compose_catalog_drum_score(song, straight_engine(19), options, grid);
    ASSERT_TRUE(hits.has_value());
    std::size_t variations = 0;
    for (const DrumHit& hit : *hits) {
        // Funk's backbeat snares are accented and its ghost extras have articulation 1, so plain
        // unaccented snares are what remains for the variations.
        if (hit.kind != DrumKind::Snare || hit.accent != 0 || hit.articulation != 0) continue;
        ++variations;
        // Two cells make a sixteenth, the spacing of funk's hats, so a variation lines up with the
        // hat grid and does not fall between its strokes.
        EXPECT_EQ(hit.start % (2 * cell_ticks), 0u) << hit.start;
        EXPECT_NE(hit.start % 960, 0u) << hit.start;
    }
    // More than one stroke per measure on average over 16 bars. The bound also keeps the loop
    // above from passing with nothing to check.
    EXPECT_GT(variations, 16u);
    // Looking at neighbours is enough because hits are ordered by start and then kind, which puts
    // two strokes of one kind on one tick side by side.
    for (std::size_t i = 1; i < hits->size(); ++i) {
        const DrumHit& a = (*hits)[i - 1];
        const DrumHit& b = (*hits)[i];
        EXPECT_FALSE(a.start == b.start && a.kind == b.kind) << a.start;
    }
}

TEST(ComposeCatalogDrumScore, IncompleteMeasuresGetNoVariation) {
    const auto song = chart_song({.bars = 4});
    MeasureGrid grid = *uniform_measure_grid(song);
    for (std::uint64_t i = 0; i < grid.measure_count; ++i) {
        CompositionMeasure measure = measure_by_ordinal(grid, i);
        // Only the completeness flag changes; each measure keeps its place and length, so a
        // missing variation can be put down to the flag alone.
        measure.complete = 0;
        grid.measures.push_back(measure);
    }
    const auto hits = compose_catalog_drum_score(song, straight_engine(0), test_charts::default_drum_options(), grid);
    ASSERT_TRUE(hits.has_value());
    // Articulation 1 without an accent is the mark of pop's variation snare, so an empty list
    // means that none was placed.
    EXPECT_TRUE(measures_with(*hits, DrumKind::Snare, 1).empty());
}

TEST(ComposeCatalogDrumScore, RefusesMoreNotesThanTheScoreHolds) {
    // Thrash metal in 32/4 writes over two hundred notes per measure.
    auto song = chart_song({.numerator = 32, .denominator = 4, .bars = 4096, .ticks_per_quarter = 96});
    // 4096 bars is the highest count accepted, so the bar limit does not trip first. Spread over
    // that many bars, 262144 notes allow 64 per measure, far fewer than this style writes in 32
    // beats. The low tick resolution keeps the song's tick values small.
    const MeasureGrid grid = *uniform_measure_grid(song);
    const auto hits = compose_catalog_drum_score(song, straight_engine(12), test_charts::default_drum_options(), grid);
    ASSERT_FALSE(hits.has_value());
    EXPECT_EQ(hits.error(), "catalog composition supports at most 262144 drum notes");
}

// A caller must choose the catalog path only for settings that hold a recipe. Breaking that is a
// programming error and throws, unlike the bad input in the other tests, which comes back as an
// error value.
TEST(ComposeCatalogDrumScore, IsAnInvariantFailureWithoutACatalogRecipe) {
    const auto song = chart_song({});
    EngineSettings engine = straight_engine(0);
    engine.catalogRecipe.reset();
    try {
        (void)compose_catalog_drum_score(song, engine, test_charts::default_drum_options(),
                                         *uniform_measure_grid(song));
        // Reached only when nothing was thrown. The explicit try block is used so that the message
        // can be compared as well as the type.
        FAIL() << "expected an invariant failure";
    } catch (const base::InvariantFailure& failure) {
        EXPECT_STREQ(failure.what(), "catalog branch");
    }
}

TEST(GenerateSectionDrums, ReportsScoreAndThinningFailuresAsThePartsError) {
    struct Case {
        const char* name;
        ChartShape shape;
        float tempo_ceiling;
        std::string expected;
    };
    // Each row breaks one limit by a clear margin: 4097 bars is one over the maximum, a ceiling of
    // 120 lies below a song at 150, and 321 is one over 320. The first row's ceiling is itself
    // acceptable, so only the bar count can be refused.
    const Case cases[] = {
        {"too many bars",
         {.bars = 4097, .ticks_per_quarter = 24},
         200.0f,
         "invalid generation options: catalog composition supports at most 4096 bars"},
        {"tempo ceiling below the song tempo",
         {.tempo = 150.0f},
         120.0f,
         "invalid generation options: playability tempo ceiling must cover the song tempo and be at "
         "most 320 BPM"},
        {"tempo ceiling above 320",
         {},
         321.0f,
         "invalid generation options: playability tempo ceiling must cover the song tempo and be at "
         "most 320 BPM"},
    };
    const EngineSettings engine = builtin_style_manifest(BuiltinStyle::ModernPop).engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = chart_song(c.shape);
        const auto chords = test_charts::all_chord_indices(song);
        const auto hits =
            generate_section_drums(song, engine, test_charts::default_drum_options(), chords, c.tempo_ceiling);
        ASSERT_FALSE(hits.has_value());
        // The formatted text carries the "invalid generation options" prefix, which the score's
        // own error string lacks, so this also checks that the plain message was wrapped as a
        // generation error.
        EXPECT_EQ(format_generation_error(hits.error()), c.expected);
    }
}

TEST(GenerateSectionDrums, PassesAnEngineGrooveFailureOnUnchanged) {
    // A swing ratio the groove clocking refuses fails every segment of the engine path.
    const auto song = chart_song({});
    const auto chords = test_charts::all_chord_indices(song);
    const auto options = test_charts::default_drum_options();
    EngineSettings engine = compatibility_style_manifests()[0].engine;
    engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 5.0f};
    // The direct conversion call supplies the reference error, so the test does not depend on its
    // wording. The check below it ensures that the ratio of 5 really is refused before the two
    // paths are compared.
    const auto expected = convert_engine_drum_events(song, engine, options, chords);
    ASSERT_FALSE(expected.has_value());
    const auto hits = generate_section_drums(song, engine, options, chords, 200.0f);
    ASSERT_FALSE(hits.has_value());
    // Compares the error values themselves, so a section generator that rewrapped the failure or
    // added text to it would fail here.
    EXPECT_EQ(hits.error(), expected.error());
}

}  // namespace
}  // namespace tarvel::arranger
