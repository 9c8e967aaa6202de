/*
 * Hits of the input part carry duration 7 and motif strokes tpq / 8, so these tests split what
 * drum_phrase_motif returns by duration. The surviving hits are compared with a groove edited by
 * hand, while the added strokes are checked for count, level, spacing and independence of the
 * input order. The StrokeIndex tests put the same questions to the index and to plain scans of
 * every hit, with the scans as the reference. A stroke added to the index must therefore also be
 * pushed to the scanned vector, or the two would describe different parts.
 */
#include "arranger-core/generate/phrase/detail/drum_motif.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <random>

#include <fmt/format.h>

#include "arranger-core/generate/shared/detail/velocity_byte.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"
#include "test-support/composer/drum_parts.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::bar_4_4;
using test_songs::tpq;
using K = DrumKind;

// The recipe is the only setting that varies between these tests; an empty optional stays an
// absent recipe.
EngineSettings recipe_style(std::optional<PhraseRecipe> recipe) {
    EngineSettings engine = test_songs::engine_for_program(1);
    engine.phraseRecipe = recipe;
    return engine;
}

// The groove's own hits: every bar the same, each marked by duration 7.
struct Slot {
    std::uint64_t offset;
    DrumKind kind;
};
// With 960 ticks to the quarter, 0, 960 and 1920 lie on beats, 480, 1440 and 2400 on off-beat
// eighths, and 240 and 720 on the sixteenths between, so rules about quarters, eighths and half
// beats each have hits to keep and hits to change. The slots are not in time order. Whole vectors
// are compared later, so the pass must leave the groove hits it keeps in the order it was given
// them.
constexpr Slot groove_slots[] = {
    {0, K::Ride},          {480, K::Ride}, {240, K::OpenHiHat}, {960, K::OpenHiHat}, {1440, K::ClosedHiHat},
    {720, K::ClosedHiHat}, {0, K::Kick},   {1920, K::Kick},     {2400, K::Kick},     {960, K::Snare},
};

std::vector<DrumHit> groove(std::uint64_t bars) {
    std::vector<DrumHit> hits;
    for (std::uint64_t bar = 0; bar < bars; ++bar) {
        for (const Slot& slot : groove_slots) {
            hits.push_back(drum_testing::make_hit(bar * bar_4_4 + slot.offset, slot.kind));
        }
    }
    return hits;
}

// Returns what is left of the groove once the motif pass has run. The pass also appends strokes of
// its own, 120 ticks long, and the filter on duration 7 drops them, so only removals and
// recolouring remain to compare. This relies on the pass never changing the duration of a groove
// hit.
std::vector<DrumHit> groove_hits_after(PhraseRecipe recipe, std::uint64_t bars = 4) {
    const sequencer::Song song = test_songs::make_song(bars);
    std::vector<DrumHit> hits = groove(bars);
    drum_phrase_motif(song, recipe_style(recipe), test_songs::drum_options().base_seed,
                      test_songs::drum_options().drum_pattern_level, hits);
    std::erase_if(hits, [](const DrumHit& hit) { return hit.duration != 7; });
    return hits;
}

// The groove after `change`: a hit maps to itself (kept), a changed copy, or none (removed).
template <typename Change>
std::vector<DrumHit> expected_groove(std::uint64_t bars, Change change) {
    std::vector<DrumHit> hits;
    // Taken by value so that `change` can edit the copy in place; its return value alone decides
    // whether the copy is kept.
    for (DrumHit hit : groove(bars)) {
        if (change(hit)) hits.push_back(hit);
    }
    return hits;
}

// Both helpers count 4/4 bars from tick 0: a hit at 4080 lies 240 ticks into bar 1.
std::uint64_t offset_in_bar(const DrumHit& hit) { return hit.start % bar_4_4; }
std::uint64_t bar_of(const DrumHit& hit) { return hit.start / bar_4_4; }

// Covers both ways of storing "no recipe", an absent value and the code 17. Comparing the whole
// vector, without the duration filter, also proves that no stroke was added.
TEST(DrumPhraseMotif, NoRecipeLeavesThePartUnchanged) {
    const sequencer::Song song = test_songs::make_song(4);
    for (const auto none : {std::optional<PhraseRecipe>{}, std::optional<PhraseRecipe>{17}}) {
        std::vector<DrumHit> hits = groove(4);
        drum_phrase_motif(song, recipe_style(none), test_songs::drum_options().base_seed,
                          test_songs::drum_options().drum_pattern_level, hits);
        EXPECT_EQ(hits, groove(4));
    }
}

// Each case restates a recipe as an edit of single hits. Eight bars are used so that rules with a
// four-bar cycle run twice: recipe 12, for example, must keep its off-beat rides in bars 3 and 7.
TEST(DrumPhraseMotif, ThinningAndRecolouringByRecipe) {
    const auto off_quarter = [](const DrumHit& hit) { return hit.start % tpq != 0; };
    const auto is_hat = [](const DrumHit& hit) { return hit.kind == K::ClosedHiHat || hit.kind == K::OpenHiHat; };
    struct Case {
        const char* name;
        PhraseRecipe recipe;
        std::function<bool(DrumHit&)> change;  // false = removed
    };
    const Case cases[] = {
        {"12 keeps off-beat rides only in every fourth bar", 12,
         [&](DrumHit& hit) { return !(hit.kind == K::Ride && off_quarter(hit) && bar_of(hit) % 4 != 3); }},
        {"13 drops every off-beat ride and plays side stick", 13,
         [&](DrumHit& hit) {
             if (hit.kind == K::Snare) hit.articulation = drum_articulation::side_stick;
             return !(hit.kind == K::Ride && off_quarter(hit));
         }},
        {"6 keeps hats on eighths and kicks on one and three, side stick", 6,
         [&](DrumHit& hit) {
             if (hit.kind == K::Snare) hit.articulation = drum_articulation::side_stick;
             // Hats at 240 and 720 go while 960 and 1440 stay; of the kicks at 0, 1920 and 2400
             // only the last is dropped.
             if (is_hat(hit) && hit.start % (tpq / 2) != 0) return false;
             return !(hit.kind == K::Kick && offset_in_bar(hit) != 0 && offset_in_bar(hit) != bar_4_4 / 2);
         }},
        {"9 keeps closed hats on quarters only", 9,
         [&](DrumHit& hit) { return !(hit.kind == K::ClosedHiHat && off_quarter(hit)); }},
        {"7 opens the second half of each beat and closes the first", 7,
         [&](DrumHit& hit) {
             // The open hats at 240 and 960 lie 240 and 0 ticks into their beat and close; the
             // closed ones at 720 and 1440 lie 720 and 480 ticks in and open. All four hats of the
             // bar thus change kind, so a pass that did nothing would fail here.
             if (is_hat(hit)) hit.kind = hit.start % tpq >= tpq / 2 ? K::OpenHiHat : K::ClosedHiHat;
             return true;
         }},
        {"3 moves the hats to the ride in the second half of four bars", 3,
         [&](DrumHit& hit) {
             // The bit is set for bars 2, 3, 6 and 7.
             if (is_hat(hit) && (bar_of(hit) & 2) != 0) hit.kind = K::Ride;
             return true;
         }},
        {"15 recolours off-beat cymbals by a seeded draw per half beat", 15,
         [&](DrumHit& hit) {
             const bool cymbal = is_hat(hit) || hit.kind == K::Ride;
             if (!cymbal || !off_quarter(hit)) return true;
             const K colours[] = {K::ClosedHiHat, K::OpenHiHat, K::Ride};
             // The half beat is part of the tag and the four-bar block is the group, so colours
             // repeat from bar to bar within a block. The ride at 480 and the hat at 720 both give
             // half beat 1 and must come out alike, while the hat at 1440 gives 3. The order of
             // `colours` matters too, since the draw is an index into it.
             const auto tag = draw_tag("METL") + static_cast<std::uint32_t>(offset_in_bar(hit) / (tpq / 2));
             hit.kind = colours[unit_hash_index(test_songs::drum_options().base_seed, bar_of(hit) / 4, tag, 3)];
             return true;
         }},
        {"11 keeps the groove as it is", 11, [](DrumHit&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groove_hits_after(c.recipe, 8), expected_groove(8, c.change));
    }
}

// The part is a kick at velocity 100 on every beat, which makes the level a first stroke starts
// from known in advance.
TEST(DrumPhraseMotif, MotifStrokesPerBarByPatternLevel) {
    const sequencer::Song song = test_songs::make_song(8);
    struct Case {
        const char* name;
        PhraseRecipe recipe;
        std::uint8_t level;
        std::uint64_t most_per_bar;
        bool odd_bars_only;
    };
    const Case cases[] = {
        {"sparse: one stroke, odd bars", 7, 0, 1, true},
        {"medium: two per bar", 7, 1, 2, false},
        {"full: three per bar", 11, 2, 3, false},
        {"full, side-stick recipe", 13, 2, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t fullest = 0;
        for (std::uint64_t take = 0; take < 24; ++take) {
            GenerationOptions options = test_songs::drum_options(take);
            options.drum_pattern_level = static_cast<PatternLevel>(c.level);
            std::vector<DrumHit> hits;
            for (std::uint64_t bar = 0; bar < 8; ++bar) {
                for (std::uint64_t beat = 0; beat < 4; ++beat) {
                    hits.push_back(drum_testing::make_hit(bar * bar_4_4 + beat * tpq, K::Kick, 100));
                }
            }
            drum_phrase_motif(song, recipe_style(c.recipe), options.base_seed, options.drum_pattern_level, hits);
            std::map<std::uint64_t, std::uint64_t> per_bar;
            for (const DrumHit& hit : hits) {
                if (hit.duration == 7) continue;
                ++per_bar[bar_of(hit)];
                EXPECT_NE(hit.start % tpq, 0u);
                EXPECT_EQ(hit.duration, tpq / 8);
                EXPECT_EQ(hit.fill, 0);
                EXPECT_EQ(hit.accent, 0);
                EXPECT_EQ(hit.chord_id, test_songs::numbered_id('c', bar_of(hit)));
                EXPECT_EQ(hit.section_id, "s0");
                EXPECT_GE(hit.velocity, 1);
                // No snare is in the part, so a second snare stroke takes its level from the first
                // rather than from the kicks. Its velocity is then not one of two fixed values,
                // and only the lower bound above is checked here.
                if (c.recipe >= 11) {
                    EXPECT_EQ(hit.kind, K::Snare);
                    EXPECT_EQ(hit.articulation, c.recipe == 13 ? drum_articulation::side_stick : 0);
                } else {
                    EXPECT_TRUE(hit.kind == K::Kick || hit.kind == K::LowTom);
                    // These are 0.6 and 0.4 of the kicks' 100.
                    EXPECT_TRUE(hit.velocity == 60 || hit.velocity == 40) << int{hit.velocity};
                }
            }
            for (const auto& [bar, count] : per_bar) {
                EXPECT_LE(count, c.most_per_bar) << bar;
                if (c.odd_bars_only) {
                    EXPECT_EQ(bar % 2, 1u) << bar;
                }
                fullest = std::max(fullest, count);
            }
        }
        // Together with the per-bar limit above this pins the count from both sides: no bar may
        // exceed the maximum, and some bar among the 24 takes must reach it.
        EXPECT_EQ(fullest, c.most_per_bar);
    }
}

// Runs the same groove forwards and backwards through the pass. Hits sharing a tick, such as the
// ride and kick at 0, swap places as well, so a choice that leaned on the first hit found would
// show up.
TEST(DrumPhraseMotif, MotifStrokesDoNotDependOnTheOrderOfThePart) {
    const sequencer::Song song = test_songs::make_song(8);
    std::vector<DrumHit> in_order = groove(8);
    std::ranges::stable_sort(in_order, {}, &DrumHit::start);
    std::vector<DrumHit> reversed(in_order.rbegin(), in_order.rend());
    const auto strokes = [](std::vector<DrumHit> hits) {
        std::erase_if(hits, [](const DrumHit& hit) { return hit.duration == 7; });
        return hits;
    };
    for (const PhraseRecipe recipe : {3, 6, 7, 11, 13}) {
        for (std::uint8_t level = 0; level <= 2; ++level) {
            SCOPED_TRACE(fmt::format("recipe {} level {}", recipe, level));
            GenerationOptions options = test_songs::drum_options(level);
            options.drum_pattern_level = static_cast<PatternLevel>(level);
            std::vector<DrumHit> sorted_part = in_order;
            std::vector<DrumHit> reversed_part = reversed;
            drum_phrase_motif(song, recipe_style(recipe), options.base_seed, options.drum_pattern_level, sorted_part);
            drum_phrase_motif(song, recipe_style(recipe), options.base_seed, options.drum_pattern_level, reversed_part);
            // Two empty results would compare equal and prove nothing.
            EXPECT_FALSE(strokes(sorted_part).empty());
            EXPECT_EQ(strokes(sorted_part), strokes(reversed_part));
        }
    }
}

TEST(DrumPhraseMotif, LaterStrokesOfABarHearTheEarlierOnes) {
    // The part is quarter-note hats at 100, so a bar's first snare stroke takes its level from them
    // and every later one from the loudest snare stroke placed before it; and no stroke doubles a
    // snare stroke already placed within a sixty-fourth.
    const sequencer::Song song = test_songs::make_song(8);
    std::size_t bars_with_several = 0;
    for (std::uint64_t take = 0; take < 24; ++take) {
        GenerationOptions options = test_songs::drum_options(take);
        options.drum_pattern_level = PatternLevel::Full;
        std::vector<DrumHit> hits;
        for (std::uint64_t beat = 0; beat < 32; ++beat)
            hits.push_back(drum_testing::make_hit(beat * tpq, K::ClosedHiHat));
        drum_phrase_motif(song, recipe_style(11), options.base_seed, options.drum_pattern_level, hits);
        std::map<std::uint64_t, std::vector<DrumHit>> by_bar;
        for (const DrumHit& hit : hits) {
            // Strokes stay in the order the returned vector holds them, which the loop below takes
            // as the order of placing.
            if (hit.duration != 7) by_bar[bar_of(hit)].push_back(hit);
        }
        for (const auto& [bar, strokes] : by_bar) {
            SCOPED_TRACE(fmt::format("take {} bar {}", take, bar));
            float loudest = 100.0f;
            for (std::size_t i = 0; i < strokes.size(); ++i) {
                const std::uint8_t velocity = strokes[i].velocity;
                EXPECT_TRUE(velocity == velocity_byte(loudest * 0.6f) || velocity == velocity_byte(loudest * 0.4f))
                    << int{velocity} << " after loudest " << loudest;
                for (std::size_t before = 0; before < i; ++before) {
                    const std::uint64_t a = strokes[before].start;
                    const std::uint64_t b = strokes[i].start;
                    // Ticks are unsigned, so the smaller is taken from the larger to avoid
                    // wrapping. The gap must be over 60 ticks; exactly 60 already counts as
                    // doubling.
                    EXPECT_GT(a > b ? a - b : b - a, tpq / 16);
                }
                // The first stroke replaces the hats' 100 instead of competing with it, because
                // from then on the bar has a snare to listen to. After a first stroke of 60 the
                // next must be 36 or 24, and since 60 stays the loudest snare, so must the third.
                loudest = i == 0 ? velocity : std::max(loudest, static_cast<float>(velocity));
            }
            if (strokes.size() > 1) ++bars_with_several;
        }
    }
    // Guards against a vacuous pass: without a bar of two or more strokes, neither the rule for
    // later strokes nor the spacing would have been tested.
    EXPECT_GT(bars_with_several, 0u);
}

// What a motif stroke asks of the part, read literally: a scan of every hit so far.
std::uint8_t loudest_by_scan(const std::vector<DrumHit>& hits, std::uint64_t bar_start, std::uint64_t bar_end,
                             DrumKind kind) {
    std::uint8_t same_kind = 0;
    std::uint8_t any = 0;
    for (const DrumHit& hit : hits) {
        // The bar is half-open, so a hit on bar_end belongs to the next one. A bar_end at or below
        // bar_start lets no hit through, and the answer falls to 1.
        if (hit.start < bar_start || hit.start >= bar_end) continue;
        if (hit.kind == kind) same_kind = std::max(same_kind, hit.velocity);
        any = std::max(any, hit.velocity);
    }
    // A sounding hit of the same kind wins even over louder ones of other kinds: with a snare at
    // 70 and a hat at 80, a snare gets 70 and a kick 80. Silent hits count as absent, and the
    // floor of 1 keeps the answer from ever being zero.
    if (same_kind != 0) return same_kind;
    return any != 0 ? any : 1;
}

// A stroke is refused for either of two reasons: its own kind already plays within the tolerance,
// edges included, or it needs a hand and two hand-played hits share its exact tick. Kick and pedal
// hat are left out of that count, and the tolerance does not widen it.
bool crowded_by_scan(const std::vector<DrumHit>& hits, std::uint64_t tick, DrumKind kind, std::uint64_t tolerance) {
    std::size_t hands_at_tick = 0;
    for (const DrumHit& hit : hits) {
        const std::uint64_t distance = hit.start > tick ? hit.start - tick : tick - hit.start;
        if (hit.kind == kind && distance <= tolerance) return true;
        if (hit.start == tick && hit.kind != K::Kick && hit.kind != K::PedalHiHat) ++hands_at_tick;
    }
    return (kind == K::Snare || kind == K::LowTom) && hands_at_tick > 1;
}

// Asks `index` and the scan over `hits` the same questions about `tick` and its bar.
void expect_same_answers(const detail::StrokeIndex& index, const std::vector<DrumHit>& hits, std::uint64_t tick,
                         std::uint64_t bar_start, std::uint64_t bar_end, std::uint64_t tolerance) {
    // Kinds 0 to 9 are the same range the random parts draw from, so kinds missing from the part
    // are asked about as well.
    for (std::uint8_t k = 0; k <= 9; ++k) {
        const auto kind = static_cast<DrumKind>(k);
        SCOPED_TRACE(fmt::format("tick {} kind {} tolerance {} bar [{}, {})", tick, k, tolerance, bar_start, bar_end));
        EXPECT_EQ(index.crowded(tick, kind, tolerance), crowded_by_scan(hits, tick, kind, tolerance));
        EXPECT_EQ(index.loudest_in_bar(bar_start, bar_end, kind), loudest_by_scan(hits, bar_start, bar_end, kind));
    }
}

TEST(StrokeIndex, AnswersAsTheWholePartScanWhileStrokesJoinBarByBar) {
    // Small bars crowd many hits onto few ticks: equal starts, neighbours within the tolerance and
    // silent hits all occur. The part comes unsorted; strokes join inside the bar being asked about,
    // often on a tick the part already plays, as motif strokes do.
    constexpr std::uint64_t bar = 24;
    constexpr std::uint64_t bars = 5;
    std::mt19937_64 draw(20261218);
    const auto any_kind = [&] { return static_cast<DrumKind>(draw() % 10); };
    for (int round = 0; round < 400; ++round) {
        // Between 0 and 39 hits, so an empty part occurs too; the check on hits.empty() below then
        // keeps the modulo from dividing by zero.
        std::vector<DrumHit> hits(draw() % 40);
        for (DrumHit& hit : hits) {
            hit = drum_testing::make_hit(draw() % (bar * bars), any_kind(), static_cast<std::uint8_t>(draw() % 128));
        }
        detail::StrokeIndex index(hits);
        for (std::uint64_t bar_start = 0; bar_start < bar * bars; bar_start += bar) {
            for (int stroke = 0; stroke < 4; ++stroke) {
                const bool on_a_hit = !hits.empty() && draw() % 2 == 0;
                // A tick borrowed from a hit may lie in any of the five bars, so strokes can also
                // join before or after the bar being asked about.
                const std::uint64_t tick = on_a_hit ? hits[draw() % hits.size()].start : bar_start + draw() % bar;
                // About one bar in four is cut to between 0 and 23 ticks, which brings in empty
                // bars and hits just past the end.
                const std::uint64_t bar_end = bar_start + (draw() % 4 == 0 ? draw() % bar : bar);
                expect_same_answers(index, hits, tick, bar_start, bar_end, draw() % 4);
                if (draw() % 3 == 0) continue;
                const DrumHit placed =
                    drum_testing::make_hit(tick, any_kind(), static_cast<std::uint8_t>(1 + draw() % 127));
                // Index and vector must grow together, and only after the questions, so that each
                // answer covers exactly the strokes placed before it.
                index.add(placed);
                hits.push_back(placed);
            }
            // Stops at the first bar with a mismatch, so that one fault does not fill the log with
            // repeats.
            if (testing::Test::HasFailure()) return;
        }
    }
}

// Ticks near 0 and near the largest 64-bit value are where tick - tolerance and tick + tolerance
// would wrap, so an index that computes its search window that way has to clamp it. The scan
// avoids the problem by measuring distances.
TEST(StrokeIndex, AnswersAsTheWholePartScanAtTheEndsOfTheTimeline) {
    constexpr std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    // The silent kick at 1 still crowds a kick at tick 0, yet gives no level: in the bar [0, 3) a
    // kick takes 80 from the closed hat. Two hand-played hits share tick 0 and two share the last
    // tick, so a low tom is crowded at either end.
    const std::vector<DrumHit> hits = {
        drum_testing::make_hit(last, K::Snare, 90),    drum_testing::make_hit(1, K::Kick, 0),
        drum_testing::make_hit(last - 2, K::Ride, 50), drum_testing::make_hit(0, K::Snare, 70),
        drum_testing::make_hit(0, K::ClosedHiHat, 80), drum_testing::make_hit(last, K::OpenHiHat, 60),
    };
    struct Case {
        const char* name;
        std::uint64_t tick;
        std::uint64_t tolerance;
        std::uint64_t bar_start;
        std::uint64_t bar_end;
    };
    const Case cases[] = {
        {"window cut at tick 0", 0, 5, 0, 3},
        {"window reaching past the last tick", last - 1, 5, last - 3, last},
        {"tolerance as wide as the timeline", 3, last, 0, last},
        {"bar end wrapped below its start", last, 0, last - 2, 2},
        {"empty bar", 1, 0, 1, 1},
    };
    const detail::StrokeIndex index(hits);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_answers(index, hits, c.tick, c.bar_start, c.bar_end, c.tolerance);
    }
}

}  // namespace
}  // namespace tarvel::arranger
