/*
 * Pins the stages of catalog bass composition to exact numbers. place_catalog_bass_positions turns
 * a song, engine settings, options and a meter grid into ticks flagged as pattern or variation,
 * and compose_catalog_bass yields notes with pitch, role, accent and velocity.
 * set_catalog_bass_lengths, extend_connected_bass_notes and place_bass_line rework a vector of
 * notes in place, while remap_bass_events carries notes over to another song. The stages are
 * tested apart on small charts, at 960 ticks per quarter unless a chart says otherwise, so a 4/4
 * bar is 3840 ticks and a variation cell 120.
 */
#include "arranger-core/generate/engine/catalog_bass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "arranger-core/generate/engine/engine_bass.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "base-core/invariant.hpp"
#include "test-support/composer/charts.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::Song;
using test_charts::ChartShape;

EngineSettings engine_of(BuiltinStyle style) { return builtin_style_manifest(style).engine; }

MeasureGrid grid_of(const Song& song) {
    auto grid = small_meter_bass_clock(song);
    EXPECT_TRUE(grid.has_value());
    return *grid;
}

GenerationOptions options_at_level(std::uint8_t level) {
    return test_charts::bass_options_with(
        [&](GenerationOptions& o) { o.bass_pattern_level = static_cast<PatternLevel>(level); });
}

// The positions of each bar, relative to the bar start, split by flag.
struct BarPositions {
    std::set<std::uint64_t> pattern;
    std::set<std::uint64_t> variation;
};

// Division picks the bar and the remainder gives the place within it: with bars of 3840, tick 5760
// lands in bar 1 at 1920. A tick beyond the last bar makes at() throw, so a position outside the
// song cannot pass unnoticed.
std::vector<BarPositions> positions_by_bar(const BassPositionSet& positions, std::uint64_t bar, std::uint64_t bars) {
    std::vector<BarPositions> by_bar(bars);
    for (const auto& [tick, flag] : positions) {
        auto& slot = by_bar.at(tick / bar);
        (flag == bass_position_pattern ? slot.pattern : slot.variation).insert(tick % bar);
    }
    return by_bar;
}

// The first number of a row is the length tightening, the second the accent contrast. Codes 0 and
// 8 lie outside 1 to 7 and get the same row as program 5.
TEST(BassProgramTouchTest, RowsByProgramCode) {
    const struct Case {
        std::uint8_t code;
        BassProgramTouch touch;
    } cases[] = {
        {1, {0.16f, 0.22f}}, {2, {0.24f, 0.32f}}, {3, {0.08f, 0.16f}}, {4, {0.20f, 0.22f}}, {5, {0.14f, 0.18f}},
        {6, {0.12f, 0.18f}}, {7, {0.08f, 0.16f}}, {0, {0.14f, 0.18f}}, {8, {0.14f, 0.18f}},
    };
    for (const auto& c : cases) EXPECT_EQ(bass_program_touch(c.code), c.touch) << int{c.code};
}

// The register of 28 to 55 limits the choice before distance counts. From 54 the nearest B is 59,
// five above, but it lies outside, so 47 is chosen. From 36 the G at 31, five below, beats the one
// at 43, seven above. A previous note outside the register still gives one inside, as 0 and 127
// show.
TEST(NearestBassNoteTest, StaysInTheBassRegisterAndPrefersTheLowerOnATie) {
    const struct Case {
        std::uint8_t previous;
        std::uint8_t pitch_class;
        std::uint8_t note;
    } cases[] = {
        {36, 0, 36},  // the class of the previous note itself
        {36, 6, 30},  // F#1 and F#2 are both six away: the lower wins
        {36, 7, 31}, {40, 11, 35}, {54, 11, 47}, {60, 5, 53}, {0, 7, 31}, {28, 4, 28}, {127, 4, 52},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_bass_note(c.previous, c.pitch_class), c.note) << int{c.previous} << " " << int{c.pitch_class};
    }
}

// The fourth argument is the parity. With the same seed and group, parity 1 takes the list entry
// after the one that parity 0 took, wrapping at the end: if the even call picks 12 from {4, 8,
// 12}, the odd call picks 4. Early cells lie below 16, in the first half of a 32-cell bar, and
// late ones above it.
TEST(BassVariationCellsTest, OneEarlyAndOneLateCellRotatingWithParity) {
    const struct Case {
        std::uint8_t style;
        std::vector<PatternCell> early;
        std::vector<PatternCell> late;
    } cases[] = {
        {0, {4, 8, 12}, {20, 24, 28}},
        {29, {2, 4, 6, 8, 10, 14}, {18, 22, 24, 26, 30}},
    };
    for (const auto& c : cases) {
        for (std::uint64_t group = 0; group < 32; ++group) {
            const auto even = bass_variation_cells(c.style, 77, group, 0, PatternLevel::Medium);
            const auto odd = bass_variation_cells(c.style, 77, group, 1, PatternLevel::Medium);
            // A cell missing from the list gives the list's size, so the ASSERT_LT checks prove
            // membership before the modulo arithmetic relies on the index.
            const auto index = [](const std::vector<PatternCell>& cells, PatternCell cell) {
                return static_cast<std::size_t>(std::ranges::find(cells, cell) - cells.begin());
            };
            ASSERT_LT(index(c.early, even[0]), c.early.size()) << int{c.style};
            ASSERT_LT(index(c.late, even[1]), c.late.size()) << int{c.style};
            EXPECT_EQ(index(c.early, odd[0]), (index(c.early, even[0]) + 1) % c.early.size());
            EXPECT_EQ(index(c.late, odd[1]), (index(c.late, even[1]) + 1) % c.late.size());
        }
    }
}

TEST(BassVariationCellsTest, SparseLevelsPlayTheLatePickupFirst) {
    const struct Case {
        std::uint8_t style;
        std::uint8_t level;
        bool late_first;
    } cases[] = {
        {0, 0, true},  {0, 1, false}, {0, 2, false},
        {23, 0, true}, {23, 1, true}, {23, 2, false},  // cool jazz keeps its pickup unless full
    };
    for (const auto& c : cases) {
        for (std::uint64_t group = 0; group < 8; ++group) {
            const auto cells = bass_variation_cells(c.style, 5, group, group % 2, static_cast<PatternLevel>(c.level));
            // A higher cell lies later in the bar, so the comparison shows which pickup comes
            // first. The order matters where just one is played: the sparse pop and house
            // placements below expect a single variation, the late one.
            EXPECT_EQ(cells[0] > cells[1], c.late_first) << int{c.style} << " " << int{c.level};
        }
    }
}

TEST(CatalogBassPositionsTest, SparsePopKeepsBeatsOneAndThreeAndChordStarts) {
    ChartShape shape{.bars = 8};
    const Song song = test_charts::chart_song(shape);
    const auto positions =
        place_catalog_bass_positions(song, engine_of(BuiltinStyle::ModernPop), options_at_level(0), grid_of(song));
    ASSERT_TRUE(positions.has_value());
    const auto bars = positions_by_bar(*positions, 3840, 8);
    for (std::uint64_t b = 0; b < 8; ++b) {
        EXPECT_EQ(bars[b].pattern, (std::set<std::uint64_t>{0, 1920})) << b;
        if (b % 4 == 3) {
            // The late pickup, somewhere in beats 3½..4½ (cells 20, 24, 28).
            ASSERT_EQ(bars[b].variation.size(), 1u) << b;
            EXPECT_TRUE(std::set<std::uint64_t>({2400, 2880, 3360}).contains(*bars[b].variation.begin()));
        } else {
            EXPECT_TRUE(bars[b].variation.empty()) << b;
        }
    }

    // A 3/4 bar is 2880 ticks, so the second chord starts at 1440, between two beats. It still
    // needs a note there, and one flagged as pattern rather than variation.
    shape.chords_per_bar = 2;
    shape.numerator = 3;  // chords change on beat 2½: a bass cell boundary, not a pattern cell
    const Song changing = test_charts::chart_song(shape);
    const auto with_changes = place_catalog_bass_positions(changing, engine_of(BuiltinStyle::ModernPop),
                                                           options_at_level(0), grid_of(changing));
    ASSERT_TRUE(with_changes.has_value());
    for (const auto& chord : changing.chords) {
        ASSERT_TRUE(with_changes->contains(chord.start_tick)) << chord.start_tick;
        EXPECT_EQ(with_changes->at(chord.start_tick), bass_position_pattern);
    }
}

TEST(CatalogBassPositionsTest, SparseHouseKeepsTheOffbeatsAfterBeatsOneAndThree) {
    const Song song = test_charts::chart_song(ChartShape{.bars = 4, .chords_per_bar = 2});
    const auto positions =
        place_catalog_bass_positions(song, engine_of(BuiltinStyle::House), options_at_level(0), grid_of(song));
    ASSERT_TRUE(positions.has_value());
    const auto bars = positions_by_bar(*positions, 3840, 4);
    // The last bar's late pickup, unless it falls on the pattern's own note at cell 20.
    const auto late = bass_variation_cells(32, options_at_level(0).base_seed, 0, 1, PatternLevel::Sparse)[0];
    for (std::uint64_t b = 0; b < 4; ++b) {
        // No downbeat notes: the mid-bar chord change at 1920 takes no note of its own.
        EXPECT_EQ(bars[b].pattern, (std::set<std::uint64_t>{480, 2400})) << b;
        // Positions are keyed by tick, so one tick holds one flag. A pickup at cell 20 (20 × 120 =
        // 2400) would coincide with the pattern's note, which keeps its pattern flag, and the bar
        // then shows no variation.
        const bool pickup = b == 3 && late != 20;
        EXPECT_EQ(bars[b].variation, pickup ? std::set<std::uint64_t>{late * 120u} : std::set<std::uint64_t>{}) << b;
    }
}

// The walking pattern is four quarter notes, and the variation neither moves nor replaces them.
// Full level adds a note at 3360 (cell 28 × 120), an eighth before the bar line.
TEST(CatalogBassPositionsTest, WalkingVariationsOnlyAtFullLevelBeforeTheBarLine) {
    const Song song = test_charts::chart_song(ChartShape{.bars = 4});
    const struct Case {
        std::uint8_t level;
        std::size_t variations_per_bar;
    } cases[] = {{1, 0}, {2, 1}};
    for (const auto& c : cases) {
        const auto positions = place_catalog_bass_positions(song, engine_of(BuiltinStyle::Swing),
                                                            options_at_level(c.level), grid_of(song));
        ASSERT_TRUE(positions.has_value());
        for (const auto& bar : positions_by_bar(*positions, 3840, 4)) {
            EXPECT_EQ(bar.pattern, (std::set<std::uint64_t>{0, 960, 1920, 2880}));
            ASSERT_EQ(bar.variation.size(), c.variations_per_bar);
            if (c.variations_per_bar == 1) {
                EXPECT_EQ(*bar.variation.begin(), 3360u);
            }
        }
    }
}

TEST(CatalogBassPositionsTest, RefusesMoreThanTheNoteLimit) {
    // 32/4 bars of sixteenth notes: 128 positions a bar, past the limit after about 512 bars.
    const Song song = test_charts::chart_song(ChartShape{.numerator = 32, .bars = 1000, .ticks_per_quarter = 24});
    const auto engine = engine_of(BuiltinStyle::ThrashMetal);
    const auto positions = place_catalog_bass_positions(song, engine, options_at_level(2), grid_of(song));
    ASSERT_FALSE(positions.has_value());
    EXPECT_EQ(positions.error(), "catalog composition supports at most 65536 bass notes");
    // The limit met while placing positions comes out of the composer as an error with the same
    // text behind an options prefix, not as a shortened line.
    const auto composed = compose_catalog_bass(song, engine, options_at_level(2), grid_of(song));
    ASSERT_FALSE(composed.has_value());
    EXPECT_EQ(format_generation_error(composed.error()),
              "invalid generation options: catalog composition supports at most 65536 bass notes");
}

TEST(ComposeCatalogBassTest, IsAnInvariantFailureWithoutACatalogRecipe) {
    const Song song = test_charts::chart_song(ChartShape{});
    auto engine = engine_of(BuiltinStyle::ModernPop);
    // The recipe is a precondition, not an option to be reported on: without it the composer
    // throws InvariantFailure, whereas too many notes come back as an error value. A caller
    // therefore has to check for the recipe before taking this path.
    engine.catalogRecipe.reset();
    try {
        (void)compose_catalog_bass(song, engine, options_at_level(1), grid_of(song));
        FAIL() << "composed without a catalog recipe";
    } catch (const base::InvariantFailure& failure) {
        EXPECT_STREQ(failure.what(), "catalog branch");
    }
}

// Pop at full bass intensity and intensity 1 with bass program 5: accents 104 × 1.09 = 113,
// plain notes 90 × 0.955 = 86, variation notes 76 × 0.955 = 73.
TEST(ComposeCatalogBassTest, ChordStartsTakeTheNewBassNoteAccented) {
    Song song = test_charts::chart_song(ChartShape{.bars = 2});
    // After these edits the chords cover the two bars without a gap: 0 to 2880, 2880 to 3840 and
    // 3840 to 7680. The second chord is pulled back into the first bar, and the third fills the
    // bar it leaves.
    song.chords[0].length_ticks = 2880;  // C for three beats, then F from beat 4
    song.chords[1].start_tick = 2880;
    song.chords[1].length_ticks = 960;
    (void)sequencer::set_chord_symbol(song.chords[1], "F");
    sequencer::ChordEvent slash = song.chords[1];
    slash.id = "chord-3";
    slash.start_tick = 3840;
    slash.length_ticks = 3840;
    (void)sequencer::set_chord_symbol(slash, "G/B");
    song.chords.push_back(slash);
    ASSERT_TRUE(sequencer::validate_song(song).has_value());

    auto engine = engine_of(BuiltinStyle::ModernPop);
    engine.bassIntensity = 1.0f;
    // Program 5 has an accent contrast of 0.18, which the expected velocities reflect: 1 + 0.18 /
    // 2 = 1.09 for accents and 1 - 0.18 / 4 = 0.955 for the other notes. Changing that row changes
    // these numbers.
    engine.styleCodeA = 5;
    const auto options = test_charts::bass_options_with([](GenerationOptions& o) { o.intensity = 1.0f; });
    const auto events = compose_catalog_bass(song, engine, options, grid_of(song));
    ASSERT_TRUE(events.has_value()) << format_generation_error(events.error());
    // A tick without a note records a failure and yields a default event instead of dereferencing
    // the end iterator, so the remaining cases still run.
    const auto at = [&](std::uint64_t tick) {
        const auto found = std::ranges::find(*events, tick, &BassEvent::start_tick);
        EXPECT_NE(found, events->end()) << tick;
        return found == events->end() ? BassEvent{} : *found;
    };

    const struct Case {
        std::uint64_t tick;
        std::uint8_t pitch_class;
        std::uint8_t accent;
        std::uint8_t velocity;
    } cases[] = {
        {0, 0, 1, 113},      // chord start
        {1920, 0, 1, 113},   // half bar
        {2880, 5, 1, 113},   // mid-bar chord start: the new root
        {3840, 11, 1, 113},  // G/B starts on B
    };
    // Tick 1920 shows that the half bar is accented without a chord change, and 2880 that a chord
    // start is accented even on beat four.
    for (const auto& c : cases) {
        const BassEvent event = at(c.tick);
        EXPECT_EQ(event.pitch % 12, c.pitch_class) << c.tick;
        EXPECT_EQ(event.accent, c.accent) << c.tick;
        EXPECT_EQ(event.velocity, c.velocity) << c.tick;
        // G/B also counts as Root, although B is the third of G: the role goes with the chord's
        // bass note, not with its harmonic root.
        EXPECT_EQ(event.role, BassNoteRole::Root) << c.tick;
    }
    for (const BassEvent& event : *events) {
        if (event.accent == 1) continue;
        EXPECT_TRUE(event.velocity == 86 || event.velocity == 73) << event.start_tick;
        // Velocity 73 picks out the variation notes, which must be passing tones; the plain notes
        // at 86 are not held to one role here.
        if (event.velocity == 73) {
            EXPECT_EQ(event.role, BassNoteRole::PassingTone) << event.start_tick;
        }
    }
}

TEST(ComposeCatalogBassTest, WalkingLinesLeanIntoEveryChordChange) {
    const Song song = test_charts::chart_song(ChartShape{.bars = 8});
    const auto events = compose_catalog_bass(song, engine_of(BuiltinStyle::Swing), options_at_level(1), grid_of(song));
    ASSERT_TRUE(events.has_value()) << format_generation_error(events.error());
    ASSERT_EQ(events->size(), 32u);  // four beats a bar, no variation at the medium level
    for (std::size_t i = 0; i + 1 < events->size(); ++i) {
        const BassEvent& here = (*events)[i];
        const BassEvent& next = (*events)[i + 1];
        // With one chord per bar, indices 3, 7, 11 and so on are fourth beats, the last notes
        // before a change. Just these may be approach notes, one or two semitones from the note
        // that follows, while the other steps may reach a fifth.
        const bool before_change = i % 4 == 3;
        EXPECT_EQ(here.role == BassNoteRole::Approach, before_change) << i;
        if (before_change) {
            const int step = std::abs(int{next.pitch} - int{here.pitch});
            EXPECT_TRUE(step == 1 || step == 2) << i;
        }
        EXPECT_LE(std::abs(int{next.pitch} - int{here.pitch}), 7) << i;
    }
    for (const BassEvent& event : *events) {
        EXPECT_GE(event.pitch, 28);
        EXPECT_LE(event.pitch, 55);
    }
}

// A length is a percentage of the distance to the next note or to the end of the chord, whichever
// comes first. From 960 the chord runs for 2880 more ticks, so 80 percent gives 2304. At intensity
// 0 the full tightening applies: 2304 × 0.76 = 1751.04, stored as 1751.
TEST(SetCatalogBassLengthsTest, SharesTheDistanceToTheNextNote) {
    const Song song = test_charts::chart_song(ChartShape{.bars = 2});
    CatalogStyleProfile profile;
    profile.bass_length_percent = 80;
    const BassProgramTouch touch{.length_tightening = 0.24f, .accent_contrast = 0.32f};
    const auto note = [](std::uint64_t start, std::uint8_t pitch) {
        return BassEvent{.chord_id = "chord-1",
                         .section_id = std::nullopt,
                         .start_tick = start,
                         .duration_ticks = 1,
                         .pitch = pitch};
    };
    const struct Case {
        const char* name;
        float intensity;
        std::vector<BassEvent> events;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;  // start, duration
    } cases[] = {
        // ((960 × 80) >> 2) / 25 = 768 of a quarter's distance.
        {"full intensity", 1.0f, {note(0, 36), note(960, 40)}, {{0, 768}, {960, 2304}}},
        // Intensity 0 tightens by 0.24: 768 × 0.76 = 583.68.
        {"no intensity", 0.0f, {note(0, 36), note(960, 40)}, {{0, 584}, {960, 1751}}},
        // The chord ends at 3840: the last note of the bar does not ring into the next.
        {"chord end", 1.0f, {note(2880, 36), note(4800, 40)}, {{2880, 768}, {4800, 2304}}},
        {"first of a tick wins", 1.0f, {note(960, 40), note(0, 36), note(960, 43)}, {{0, 768}, {960, 2304}}},
    };
    for (const auto& c : cases) {
        auto events = c.events;
        const auto options = test_charts::bass_options_with([&](GenerationOptions& o) { o.intensity = c.intensity; });
        // The vector is reordered and thinned as well as measured: it comes back in tick order
        // with a single note per tick.
        set_catalog_bass_lengths(song, profile, touch, options.intensity, events);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> lengths;
        for (const auto& e : events) lengths.emplace_back(e.start_tick, e.duration_ticks);
        EXPECT_EQ(lengths, c.expected) << c.name;
        // The lengths cannot tell which of the two notes at 960 survived. Pitch 40 was given
        // before 43, so input order decides, and sorting by tick has to preserve it.
        if (std::string_view(c.name) == "first of a tick wins") {
            EXPECT_EQ(events[1].pitch, 40);
        }
    }
}

TEST(ExtendConnectedBassNotesTest, ConnectedNotesRingUntilJustBeforeTheNext) {
    // One section per bar makes tick 3840 the start of both a new chord and a new section.
    const Song song = test_charts::chart_song(ChartShape{.bars = 2, .sections = 2});
    const auto note = [](std::uint64_t start, BassArticulation articulation, std::uint64_t duration = 100) {
        BassEvent event;
        event.start_tick = start;
        event.duration_ticks = duration;
        event.pitch = 36;
        event.articulation = articulation;
        return event;
    };
    const auto legato = [&](std::uint64_t start) { return note(start, BassArticulation::Legato); };
    const auto finger = [&](std::uint64_t start) { return note(start, BassArticulation::Finger); };
    const auto ghost = [&](std::uint64_t start) {
        auto event = finger(start);
        event.role = BassNoteRole::GhostNote;
        return event;
    };
    const auto rest = [&](std::uint64_t start) {
        auto event = finger(start);
        // The pitch of 36 stays, so the kind alone stops the extension; in the ghost note above,
        // the role alone does.
        event.kind = bass_kind_unpitched;
        return event;
    };
    const struct Case {
        const char* name;
        float intensity;
        BassEvent here;
        BassEvent next;
        std::uint64_t duration;
    } cases[] = {
        // round(8 ms × 120 × 960 / 60000) = round(15.36) = 15 ticks before the next note.
        {"connected", 1.0f, legato(0), finger(960), 945},
        {"sustained", 1.0f, note(0, BassArticulation::Sustain), finger(960), 952},
        // Low intensity lets go earlier: (8 + 4) ms = 23 ticks.
        {"connected, no intensity", 0.0f, legato(0), finger(960), 937},
        {"plain finger note", 1.0f, finger(0), finger(960), 100},
        {"next in another chord and section", 1.0f, legato(3000), finger(3840), 100},
        {"already longer: capped at the next", 1.0f, note(0, BassArticulation::Legato, 2000), finger(960), 960},
        {"next a ghost note", 1.0f, legato(0), ghost(960), 100},
        {"next unpitched", 1.0f, legato(0), rest(960), 100},
        {"next on the same tick", 1.0f, legato(960), finger(960), 100},
    };
    // At 120 BPM and 960 ticks per quarter a millisecond is 1.92 ticks. A sustained note leaves 8
    // ticks where a legato one leaves 15. The note of 2000 ticks is already longer than 945, so it
    // is merely cut to the 960 ticks before the next start, and no gap is opened.
    for (const auto& c : cases) {
        std::vector<BassEvent> events{c.here, c.next};
        const auto options = test_charts::bass_options_with([&](GenerationOptions& o) { o.intensity = c.intensity; });
        extend_connected_bass_notes(song, options.intensity, events);
        EXPECT_EQ(events[0].duration_ticks, c.duration) << c.name;
        EXPECT_EQ(events[1], c.next) << c.name;
    }
}

TEST(ExtendConnectedBassNotesTest, TheGapIsRoundedFromTheProductInItsWrittenOrder) {
    // (8 + (1 - 0.0703125) x 4) ms x 288 BPM x 240 / 60000 is 13.5 ticks exactly, so the gap is 14;
    // multiplying by a precomputed 1.152 ticks per ms would give 13.4999... and a gap of 13.
    const Song song = test_charts::chart_song(ChartShape{.tempo = 288.0f, .bars = 2, .ticks_per_quarter = 240});
    BassEvent here;
    here.duration_ticks = 100;
    here.pitch = 36;
    here.articulation = BassArticulation::Legato;
    BassEvent next = here;
    next.start_tick = 240;
    next.articulation = BassArticulation::Finger;
    std::vector<BassEvent> events{here, next};
    const auto options = test_charts::bass_options_with([](GenerationOptions& o) { o.intensity = 0.0703125f; });
    // The value is 9/128, which a float holds exactly. Had the options altered it, the product
    // would miss the half and the rounding would show nothing about the order.
    ASSERT_EQ(options.intensity, 0.0703125f);
    // In the written order the intermediate values are exact too: 11.71875 × 288 = 3375, × 240 =
    // 810000, / 60000 = 13.5, and the half rounds up.
    extend_connected_bass_notes(song, options.intensity, events);
    EXPECT_EQ(events[0].duration_ticks, 240u - 14u);
}

TEST(PlaceBassLineTest, OrdersTrimsAndKeepsNotesInTheirChord) {
    const Song song = test_charts::chart_song(ChartShape{.bars = 2});
    const auto options = test_charts::bass_options_with([](GenerationOptions& o) { o.humanize_off = 1; });
    const auto note = [](std::uint64_t start, std::uint64_t duration, std::uint8_t pitch,
                         BassNoteRole role = BassNoteRole::Root) {
        return BassEvent{.chord_id = std::nullopt,
                         .section_id = std::nullopt,
                         .start_tick = start,
                         .duration_ticks = duration,
                         .pitch = pitch,
                         .role = role};
    };
    // These settings have no phrase recipe, so the program number alone decides whether overlaps
    // are trimmed: 5 leaves them and 7 cuts them.
    auto no_recipe = [](std::uint8_t program) {
        EngineSettings engine;
        engine.styleCodeA = program;
        return engine;
    };
    // Program 5 does not trim by itself, so a trim in the phrased cases is owed to the recipe.
    auto phrased = no_recipe(5);
    phrased.phraseRecipe = 3;

    const struct Case {
        const char* name;
        EngineSettings engine;
        std::vector<BassEvent> events;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;  // start, duration
    } cases[] = {
        {"no recipe, program 5: overlaps stay",
         no_recipe(5),
         {note(0, 1500, 36), note(960, 500, 40)},
         {{0, 1500}, {960, 500}}},
        {"no recipe, program 7: trimmed",
         no_recipe(7),
         {note(0, 1500, 36), note(960, 500, 40)},
         {{0, 960}, {960, 500}}},
        {"phrase recipe: trimmed", phrased, {note(0, 1500, 36), note(960, 500, 40)}, {{0, 960}, {960, 500}}},
        {"ghost notes are never trimmed",
         phrased,
         {note(0, 1500, 36), note(960, 500, 40, BassNoteRole::GhostNote)},
         {{0, 1500}, {960, 500}}},
        {"cut at the chord end", phrased, {note(3000, 2000, 36)}, {{3000, 840}}},
        {"same start: lower pitch first, then one tick",
         phrased,
         {note(960, 300, 40), note(960, 300, 36)},
         {{960, 1}, {960, 300}}},
    };
    // Trimming ends a note at the next start (1500 becomes 960) or at the end of its chord (3840 -
    // 3000 = 840), and a note left with no room still keeps one tick. An overlap into a ghost note
    // stays, so the held note runs its full 1500 ticks past it.
    for (const auto& c : cases) {
        auto events = c.events;
        place_bass_line(song, c.engine, options, events);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
        for (const auto& e : events) spans.emplace_back(e.start_tick, e.duration_ticks);
        EXPECT_EQ(spans, c.expected) << c.name;
    }

    // The order within one tick is checked apart from trimming, with a program that leaves lengths
    // alone. The unpitched event comes first although its pitch number, 50, is the highest; the
    // pitched notes follow from low to high.
    std::vector<BassEvent> mixed{note(960, 300, 40), note(960, 300, 36), note(960, 300, 50)};
    mixed[2].kind = bass_kind_unpitched;
    place_bass_line(song, no_recipe(5), options, mixed);
    EXPECT_EQ(mixed[0].kind, bass_kind_unpitched);
    EXPECT_EQ(mixed[1].pitch, 36);
    EXPECT_EQ(mixed[2].pitch, 40);
}

TEST(PlaceBassLineTest, HumanisingKeepsAnchorsAndNeverLeavesTheChord) {
    const Song song = test_charts::chart_song(ChartShape{.bars = 4, .chords_per_bar = 2, .sections = 2});
    const auto engine = engine_of(BuiltinStyle::Funk);
    const auto options = test_charts::bass_options_with([](GenerationOptions& o) { o.humanize = 1.0f; });
    const auto grid = grid_of(song);
    std::vector<BassEvent> line;
    // Sixteenths of 200 ticks, spaced 240 apart, leave 40 ticks of slack between neighbours.
    for (std::uint64_t tick = 0; tick < song.length_ticks; tick += 240) {
        line.push_back(BassEvent{.chord_id = std::nullopt,
                                 .section_id = std::nullopt,
                                 .start_tick = tick,
                                 .duration_ticks = 200,
                                 .pitch = 36,
                                 .velocity = 90});
    }
    const struct Case {
        const char* name;
        bool chart;
    } cases[] = {{"song beat", false}, {"chart grid", true}};
    // Both placements start from a fresh copy of the line and face the same checks, whether the
    // beat comes from the song or from the grid.
    for (const auto& c : cases) {
        auto placed = line;
        if (c.chart) {
            place_chart_bass_line(song, engine, options, placed, grid, song);
        } else {
            place_bass_line(song, engine, options, placed);
        }
        ASSERT_EQ(placed.size(), line.size()) << c.name;
        std::size_t moved = 0;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const std::uint64_t written = line[i].start_tick;
            // Chords last 1920 ticks here and integer division drops the remainder, so a note
            // written at 2160 belongs to the chord from 1920 and has to stay below 3840.
            const std::uint64_t chord_start = written / 1920 * 1920;
            EXPECT_GE(placed[i].start_tick, chord_start) << c.name << " " << written;
            EXPECT_LT(placed[i].start_tick, chord_start + 1920) << c.name << " " << written;
            if (written % 960 == 0) {
                EXPECT_EQ(placed[i].start_tick, written) << c.name;
            }
            if (placed[i].start_tick != written) ++moved;
            // If two neighbours drift towards each other by more than the slack, the earlier one
            // has to be shortened, or the line would overlap.
            if (i + 1 < placed.size()) {
                EXPECT_LE(placed[i].start_tick + placed[i].duration_ticks, placed[i + 1].start_tick)
                    << c.name << " " << written;
            }
        }
        EXPECT_GT(moved, 0u) << c.name;  // full humanising moves the off-beat notes
    }
}

TEST(RemapBassEventsTest, CarriesSpansRenamesChordsAndReadsTheTargetsSections) {
    const Song source = test_charts::chart_song(ChartShape{.bars = 2});
    // Four bars in two sections put the boundary at 7680, so the mapped tick 1920 falls in
    // section-1 and 8000 in section-2.
    const Song target = test_charts::chart_song(ChartShape{.bars = 4, .sections = 2});
    DrumSpanMapping mapping;
    // Doubles start and length, so 960 becomes 1920 and 4000 becomes 8000. From 7000 on a span has
    // no counterpart, which drops the event at 7200 from the result.
    mapping.map_span = [](std::uint64_t start, std::uint64_t duration) -> std::optional<MappedSpan> {
        if (start >= 7000) return std::nullopt;
        return MappedSpan{.start = start * 2, .duration = duration * 2};
    };
    mapping.chord_ids = {{"chord-1", "chord-3"}};
    const std::vector<BassEvent> events{
        BassEvent{.chord_id = "chord-1",
                  .section_id = "section-1",
                  .start_tick = 960,
                  .duration_ticks = 10,
                  .pitch = 36,
                  .level = 10},
        BassEvent{.chord_id = "chord-2",
                  .section_id = "section-1",
                  .start_tick = 4000,
                  .duration_ticks = 10,
                  .pitch = 41,
                  .level = 10},
        BassEvent{.chord_id = "chord-2",
                  .section_id = "section-1",
                  .start_tick = 7200,
                  .duration_ticks = 10,
                  .pitch = 43,
                  .level = 10},
    };
    const auto moved = remap_bass_events(events, mapping, target);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].start_tick, 1920u);
    EXPECT_EQ(moved[0].duration_ticks, 20u);
    EXPECT_EQ(moved[0].chord_id, "chord-3");
    EXPECT_EQ(moved[0].section_id, "section-1");
    EXPECT_EQ(moved[0].level, 10);
    EXPECT_EQ(moved[1].start_tick, 8000u);
    EXPECT_EQ(moved[1].chord_id, std::nullopt);  // no entry in the table
    EXPECT_EQ(moved[1].section_id, "section-2");
    // The event came in with level 10, so the 8 can only come from the target's second section.
    EXPECT_EQ(moved[1].level, 8);
    EXPECT_EQ(moved[1].pitch, 41);
}

}  // namespace
}  // namespace tarvel::arranger
