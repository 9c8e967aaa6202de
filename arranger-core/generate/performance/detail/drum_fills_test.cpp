/*
 * Checks single fills and the choice of where fills go. The first group of tests plans one fill at
 * a given boundary and compares the ticks, drums, lengths and velocities of its strokes, and which
 * groove hits survive it. The second group runs whole songs and recovers the boundaries from the
 * stroke positions. Most expected ticks come from a fill that ends at bar 1, tick 3840, so its
 * one-beat window starts at 2880 and its four slots are 240 ticks apart.
 */
#include "arranger-core/generate/performance/drum_fills.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/drum_parts.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::bar_4_4;
using test_songs::tpq;

std::vector<DrumHit> fill_strokes(const std::vector<DrumHit>& hits) {
    std::vector<DrumHit> strokes;
    std::ranges::copy_if(hits, std::back_inserter(strokes), [](const DrumHit& hit) { return hit.fill == 1; });
    return strokes;
}

// The boundary each stroke's fill ends at (fills here are one beat long and end on a beat), in the
// order the fills were appended.
std::vector<std::uint64_t> fill_boundaries(const std::vector<DrumHit>& hits) {
    std::vector<std::uint64_t> boundaries;
    for (const DrumHit& stroke : fill_strokes(hits)) {
        // Rounds up to the next beat: strokes at 2880 and 3600 both give (3 + 1) * 960 = 3840.
        // Comparing with the last entry is enough to drop repeats because the strokes of one fill
        // are appended together.
        const std::uint64_t boundary = (stroke.start / tpq + 1) * tpq;
        if (boundaries.empty() || boundaries.back() != boundary) boundaries.push_back(boundary);
    }
    return boundaries;
}

// Takes the hits by value, so a shared groove can be passed to several cases unchanged. The empty
// map leaves the groove feel of the engine in charge.
std::vector<DrumHit> plan_one(const sequencer::Song& song, const EngineSettings& engine,
                              const GenerationOptions& options, std::uint64_t boundary,
                              std::vector<DrumHit> hits = {}) {
    plan_fill_with_policy(song, engine, options, hits, FillRequest{song.sections[0], boundary, tpq}, {});
    return hits;
}

// The lengths follow from three quarters of a 240-tick slot, 180, times 1 - 0.18 * 0.5 at half
// intensity, which rounds to 164. The velocities combine two factors: at full intensity 1.12 for
// accents and 0.94 for the others, and at half intensity 0.4 + 0.6 * sqrt(0.5), about 0.82, for
// all four. The last accent, about 107 before these factors, thus gives 120 and 88.
TEST(PlanFill, PunkFillStrokesAtFullAndHalfIntensity) {
    // Program 7 has one fixed legacy shape: accent snare, snare, low tom, accent snare; fill share
    // 0.96, S 0.18, K 0.24.
    struct Stroke {
        std::uint64_t start;
        std::uint64_t duration;
        DrumKind kind;
        std::uint8_t accent;
        std::uint8_t articulation;
        std::uint8_t velocity;
    };
    struct Case {
        const char* name;
        float intensity;
        std::array<Stroke, 4> strokes;
    };
    const Case cases[] = {
        {"full intensity: no shortening, accents lifted by 12 %",
         1.0f,
         {{{2880, 180, DrumKind::Snare, 1, 2, 106},
           {3120, 180, DrumKind::Snare, 0, 0, 78},
           {3360, 180, DrumKind::LowTom, 0, 0, 83},
           {3600, 180, DrumKind::Snare, 1, 2, 120}}}},
        {"half intensity: shortened by S/2, no contrast",
         0.5f,
         {{{2880, 164, DrumKind::Snare, 1, 2, 78},
           {3120, 164, DrumKind::Snare, 0, 0, 68},
           {3360, 164, DrumKind::LowTom, 0, 0, 73},
           {3600, 164, DrumKind::Snare, 1, 2, 88}}}},
    };
    const sequencer::Song song = test_songs::make_song(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hits =
            plan_one(song, test_songs::engine_for_program(7), test_songs::drum_options(0, 1.0f, c.intensity), bar_4_4);
        // Stops the test when the count is wrong, since the loop below indexes four hits.
        ASSERT_EQ(hits.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const Stroke& want = c.strokes[i];
            const DrumHit& got = hits[i];
            EXPECT_EQ(got.start, want.start) << i;
            EXPECT_EQ(got.duration, want.duration) << i;
            EXPECT_EQ(got.kind, want.kind) << i;
            EXPECT_EQ(got.accent, want.accent) << i;
            EXPECT_EQ(got.articulation, want.articulation) << i;
            EXPECT_EQ(got.velocity, want.velocity) << i;
            EXPECT_EQ(got.fill, 1) << i;
            EXPECT_EQ(got.chord_id, "c0") << i;
            EXPECT_EQ(got.section_id, "s0") << i;
            EXPECT_EQ(got.level, 10) << i;
        }
    }
}

// Thin fills must drop strokes from the front, so the late starts and the drums of the late slots
// remain. Level 0.01 gives ceil(4 * 0.01) = 1 stroke. On the triplet grid the density would allow
// 4 strokes, but the grid limits them to 3, at steps of 320 ticks, and the first shape entry is
// the one left out.
TEST(PlanFill, StrokeCountPlaysTheLastSlots) {
    struct Case {
        const char* name;
        std::uint8_t program;
        std::optional<rhythm::GrooveFeel> feel;
        float density;
        float level;
        std::vector<std::uint64_t> starts;
        std::vector<DrumKind> kinds;
    };
    // clang-format off
    const Case cases[] = {
        {"density 1, level 1: all four slots", 7, {}, 1.0f, 1.0f, {2880, 3120, 3360, 3600},
         {DrumKind::Snare, DrumKind::Snare, DrumKind::LowTom, DrumKind::Snare}},
        {"density 0: m = 2, slots 2 and 3", 7, {}, 0.0f, 1.0f, {3360, 3600}, {DrumKind::LowTom, DrumKind::Snare}},
        {"level near 0: one stroke, slot 3", 7, {}, 1.0f, 0.01f, {3600}, {DrumKind::Snare}},
        {"triplet feel: three strokes at thirds, slots 1 to 3", 7,
         rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f}, 1.0f, 1.0f, {2880, 3200, 3520}, {DrumKind::Snare, DrumKind::LowTom, DrumKind::Snare}},
        {"program 9 fills on the triplet grid", 9, {}, 1.0f, 1.0f, {2880, 3200, 3520}, {}},
    };
    // clang-format on
    const sequencer::Song song = test_songs::make_song(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSettings engine = test_songs::engine_for_program(c.program);
        // Set for each case, so an empty feel also overrides whatever the helper chose. Program 9
        // must reach the triplet grid without a feel.
        engine.grooveFeel = c.feel;
        engine.fillDensity = c.density;
        const auto hits = plan_one(song, engine, test_songs::drum_options(0, c.level), bar_4_4);
        std::vector<std::uint64_t> starts;
        std::vector<DrumKind> kinds;
        for (const DrumHit& hit : hits) {
            starts.push_back(hit.start);
            kinds.push_back(hit.kind);
        }
        EXPECT_EQ(starts, c.starts);
        // An empty list of drums means that the case checks the start ticks alone.
        if (!c.kinds.empty()) {
            EXPECT_EQ(kinds, c.kinds);
        }
    }
}

// The swung positions are not spelled out: it is enough that they differ from the even grid and
// that the strokes stay in the window. The second half shows that the same feel has no effect once
// the window is shorter than a beat.
TEST(PlanFill, OnlyFullBeatFillsAreSwung) {
    EngineSettings engine = test_songs::engine_for_program(7);
    engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 2.0f};
    const sequencer::Song song = test_songs::make_song(2);

    const auto full = plan_one(song, engine, test_songs::drum_options(), bar_4_4);
    std::vector<std::uint64_t> full_starts;
    for (const DrumHit& hit : full) full_starts.push_back(hit.start);
    EXPECT_NE(full_starts, (std::vector<std::uint64_t>{2880, 3120, 3360, 3600}));
    for (const DrumHit& hit : full) {
        EXPECT_GE(hit.start, bar_4_4 - tpq);
        EXPECT_LT(hit.start, bar_4_4);
        EXPECT_LE(hit.start + hit.duration, bar_4_4);
    }

    // A section shorter than a beat: the window is the whole section and nothing moves.
    sequencer::Song short_song = song;
    short_song.sections = {song.sections[0]};
    // The section has 500 ticks, less than the beat of 960, so the window shrinks to 500 and the
    // four slots are 125 ticks apart.
    short_song.sections[0].end_tick = 500;
    std::vector<DrumHit> hits;
    plan_fill_with_policy(short_song, engine, test_songs::drum_options(), hits,
                          FillRequest{short_song.sections[0], 500, tpq}, {});
    std::vector<std::uint64_t> starts;
    for (const DrumHit& hit : hits) starts.push_back(hit.start);
    EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 125, 250, 375}));
}

// The unmoved starts are 2880, 3120, 3360 and 3600. The last would land on 3900 and is held at
// 3839; its end, 3780 + 300, is cut to 3840, which leaves the length of 1.
TEST(PlanFill, PositionMapMovesAlignedStrokesInsideTheWindow) {
    const sequencer::Song song = test_songs::make_song(2);
    std::vector<DrumHit> hits;
    // A map that pushes every tick 300 later: the last start is held at the boundary - 1 and no
    // stroke ends past the boundary.
    const FillPositionMap later = [](std::uint64_t tick) { return tick + 300; };
    plan_fill_with_policy(song, test_songs::engine_for_program(7), test_songs::drum_options(), hits,
                          FillRequest{song.sections[0], bar_4_4, tpq}, later);
    std::vector<std::uint64_t> starts;
    for (const DrumHit& hit : hits) {
        starts.push_back(hit.start);
        EXPECT_LE(hit.start + hit.duration, bar_4_4);
    }
    EXPECT_EQ(starts, (std::vector<std::uint64_t>{3180, 3420, 3660, 3839}));
    EXPECT_EQ(hits.back().duration, 1u);
}

// Each groove hit stands for one reason to stay or go, and the cases list the indexes that remain.
// The hit on tick 3840 stays in all of them because the boundary itself is outside the cleared
// range.
TEST(PlanFill, ClearsExactlyTheReplacedHits) {
    using K = DrumKind;
    // Inside the window [2880, 3840) of the fill ending at bar 1.
    const std::vector<DrumHit> groove = {
        drum_testing::make_hit(2700, K::ClosedHiHat),           // 0 before the window
        drum_testing::make_hit(2880, K::Kick),                  // 1 foot
        drum_testing::make_hit(3000, K::PedalHiHat),            // 2 foot
        drum_testing::make_hit(3000, K::Ride),                  // 3 cymbal off the stroke ticks
        drum_testing::make_hit(3120, K::ClosedHiHat),           // 4 plain cymbal on a stroke tick
        drum_testing::make_hit(3120, K::Snare),                 // 5 snare on a stroke tick
        drum_testing::make_hit(3360, K::ClosedHiHat, 100, 1),   // 6 accented cymbal on a stroke tick
        drum_testing::make_hit(3360, K::OpenHiHat, 100, 0, 2),  // 7 accent articulation
        drum_testing::make_hit(3600, K::Ride, 100, 0, 6),       // 8 choke
        drum_testing::make_hit(3700, K::Crash),                 // 9 crash late in the window
        drum_testing::make_hit(3840, K::ClosedHiHat),           // 10 on the boundary
    };
    struct Case {
        const char* name;
        bool catalog;
        float level;
        std::vector<std::size_t> kept;
    };
    // In the one-stroke case the fill starts at 3600, so just the choked ride there and the crash
    // at 3700 are removed. In the catalog case index 4 alone goes: the ride at 3000 shares no
    // stroke tick, and the accented and choked cymbals are not plain.
    const Case cases[] = {
        {"engine style: every hand stroke from the first fill stroke on", false, 1.0f, {0, 1, 2, 10}},
        {"one-stroke fill starts late: earlier hits stay", false, 0.01f, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
        {"catalog style: only plain cymbals that share a stroke's tick", true, 1.0f, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10}},
    };
    const sequencer::Song song = test_songs::make_song(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSettings engine = test_songs::engine_for_program(7);
        if (c.catalog) engine.catalogRecipe = BuiltinStyle::ClassicRock;
        const auto hits = plan_one(song, engine, test_songs::drum_options(0, c.level), bar_4_4, groove);
        std::vector<DrumHit> expected;
        for (const std::size_t index : c.kept) expected.push_back(groove[index]);
        const auto strokes = fill_strokes(hits);
        // Guards the iterator arithmetic below, and fails if a hit was removed or kept against the
        // list.
        ASSERT_EQ(hits.size(), expected.size() + strokes.size());
        // Kept hits keep their order; the strokes follow them.
        EXPECT_EQ(std::vector<DrumHit>(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                  expected);
        EXPECT_TRUE(std::all_of(hits.begin() + static_cast<std::ptrdiff_t>(expected.size()), hits.end(),
                                [](const DrumHit& hit) { return hit.fill == 1; }));
    }
}

// Runs 60 combinations. A drum intensity of 0 makes the stroke's product 0, yet the velocity must
// still come out as at least 1; an intensity of 2 can push the product past 1, where it is
// clamped. Program 200 stands for a number without a program of its own.
TEST(PlanFill, VelocitiesStayInByteRange) {
    // Extreme shares and levels still give 1..=127.
    const sequencer::Song song = test_songs::make_song(2);
    for (const float drum_intensity : {0.0f, 0.3f, 1.0f, 2.0f}) {
        for (const float intensity : {0.0f, 0.5f, 1.0f}) {
            for (const std::uint8_t program : {0, 2, 4, 9, 200}) {
                EngineSettings engine = test_songs::engine_for_program(program);
                engine.drumIntensity = drum_intensity;
                sequencer::Song loud = song;
                loud.sections[0].velocity_level = 5;  // the loudest level factor
                const auto hits = plan_one(loud, engine, test_songs::drum_options(0, 1.0f, intensity), bar_4_4);
                for (const DrumHit& hit : hits) {
                    EXPECT_GE(hit.velocity, 1);
                    EXPECT_LE(hit.velocity, 127);
                    EXPECT_GE(hit.duration, 1u);
                    EXPECT_EQ(hit.level, 5);
                }
            }
        }
    }
}

// A phrase is four bars, so each section has one interior candidate, at bar 4 and bar 12. The
// phrase ends at bars 8 and 16 coincide with section ends and must appear once. With probability 1
// and level 1 the threshold is at most 0.75 for a draw from 0 to 1, so the interior fills are
// certain.
TEST(PlaceSectionFills, BoundariesAreInteriorPhraseEndsThenTheSectionEnd) {
    // Two sections of eight bars: interior candidates every four bars, strictly inside.
    const sequencer::Song song = test_songs::make_song(16, {8, 8});
    struct Case {
        const char* name;
        float fill_probability;
        float fill_level;
        std::vector<std::uint64_t> boundaries;
    };
    const Case cases[] = {
        {"certain interior fills", 1.0f, 1.0f, {4 * bar_4_4, 8 * bar_4_4, 12 * bar_4_4, 16 * bar_4_4}},
        {"no fill probability: section ends only", 0.0f, 1.0f, {8 * bar_4_4, 16 * bar_4_4}},
        {"fill level 0: nothing at all", 1.0f, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSettings engine = test_songs::engine_for_program(7);
        engine.fillProbability = c.fill_probability;
        std::vector<DrumHit> hits;
        place_section_fills(song, engine, test_songs::drum_options(0, c.fill_level), hits);
        EXPECT_EQ(fill_boundaries(hits), c.boundaries);
    }
}

// The long section starts at tick 1, so its first phrase end would be 15361, past its end at
// 15360. That leaves the section end as the one boundary.
TEST(PlaceSectionFills, TinySectionsAndSectionIds) {
    // A one-tick section gets no fill; the fill of each section carries that section's id.
    sequencer::Song song = test_songs::make_song(4, {4});
    // Copied before the original is changed, so the tiny section keeps its start and its other
    // fields.
    sequencer::Section tiny = song.sections[0];
    tiny.id = "tiny";
    tiny.end_tick = 1;
    song.sections[0].id = "rest";
    song.sections[0].start_tick = 1;
    song.sections.insert(song.sections.begin(), tiny);
    std::vector<DrumHit> hits;
    place_section_fills(song, test_songs::engine_for_program(7), test_songs::drum_options(), hits);
    ASSERT_FALSE(hits.empty());
    for (const DrumHit& hit : hits) EXPECT_EQ(hit.section_id, "rest");
    EXPECT_EQ(fill_boundaries(hits), (std::vector<std::uint64_t>{4 * bar_4_4}));
}

// Each section of 32 bars has seven interior candidates. At probability 0.5 and level 0.75 a
// candidate is taken when its draw is at least 0.5, so the seed decides between them, while the
// section ends do not depend on a draw.
TEST(PlaceSectionFills, SeedMovesInteriorFillsButNeverTheSectionEnd) {
    const sequencer::Song song = test_songs::make_song(64, {32, 32});
    EngineSettings engine = test_songs::engine_for_program(2);
    engine.fillProbability = 0.5f;
    std::set<std::vector<std::uint64_t>> seen;
    for (std::uint64_t take = 0; take < 12; ++take) {
        std::vector<DrumHit> first;
        std::vector<DrumHit> again;
        place_section_fills(song, engine, test_songs::drum_options(take, 0.75f), first);
        place_section_fills(song, engine, test_songs::drum_options(take, 0.75f), again);
        // The same take must give the same hits twice, since the draws come from a hash and not
        // from a running generator.
        EXPECT_EQ(first, again);
        const auto boundaries = fill_boundaries(first);
        // Two section ends give at least two boundaries; the assertion also protects the access to
        // the last one below.
        ASSERT_GE(boundaries.size(), 2u);
        EXPECT_TRUE(std::ranges::find(boundaries, 32 * bar_4_4) != boundaries.end());
        EXPECT_EQ(boundaries.back(), 64 * bar_4_4);
        EXPECT_TRUE(std::ranges::is_sorted(boundaries));
        seen.insert(boundaries);
    }
    // Twelve takes must not all agree, or the seed would have no influence on the interior fills.
    EXPECT_GT(seen.size(), 1u);
}

}  // namespace
}  // namespace tarvel::arranger
