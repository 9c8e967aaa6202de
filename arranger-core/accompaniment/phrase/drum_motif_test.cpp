/*
 * Checks what a phrase recipe does to a drum part, in two separate halves. The first half runs a
 * fixed groove through `drum_phrase_motif`, discards the added strokes and compares the rest with
 * the same groove changed by a small rule per recipe. The second half discards the groove and
 * examines only the added strokes over many takes. Both depend on duration 7 marking the groove's
 * own hits, since added strokes last an eighth of a quarter note.
 */
#include "arranger-core/accompaniment/phrase/drum_motif.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "arranger-core/accompaniment/performance/test_songs.hpp"
#include "arranger-core/accompaniment/performance/unit_hash.hpp"

namespace tarvel::arranger {
namespace {

using test::bar_4_4;
using test::tpq;
using K = DrumKind;

// The recipe is the only setting varied between cases; the rest of the engine stays that of
// program 1.
EngineSettings recipe_style(std::optional<PhraseRecipe> recipe) {
    EngineSettings engine = test::engine_for_program(1);
    engine.phraseRecipe = recipe;
    return engine;
}

// The groove's own hits: every bar the same, each marked by duration 7.
struct Slot {
    std::uint64_t offset;
    DrumKind kind;
};
// Offsets are ticks from the start of the bar. The hits fall on quarters, on eighths and between
// them, so each thinning rule has something to keep and something to drop.
constexpr Slot groove_slots[] = {
    {0, K::Ride},          {480, K::Ride},         {240, K::OpenHiHat}, {960, K::OpenHiHat},
    {1440, K::ClosedHiHat}, {720, K::ClosedHiHat}, {0, K::Kick},        {1920, K::Kick},
    {2400, K::Kick},        {960, K::Snare},
};

std::vector<DrumHit> groove(std::uint64_t bars) {
    std::vector<DrumHit> hits;
    for (std::uint64_t bar = 0; bar < bars; ++bar) {
        for (const Slot& slot : groove_slots) {
            hits.push_back(test::make_hit(bar * bar_4_4 + slot.offset, slot.kind));
        }
    }
    return hits;
}

// Returns only the surviving groove hits, in the order the motif code left them. The comparison is
// between whole vectors, so a recipe that reorders the groove fails as well.
std::vector<DrumHit> groove_hits_after(PhraseRecipe recipe, std::uint64_t bars = 4) {
    const sequencer::Song song = test::make_song(bars);
    std::vector<DrumHit> hits = groove(bars);
    drum_phrase_motif(song, recipe_style(recipe), test::drum_options(), hits);
    // Removes the added strokes, which would otherwise make the result depend on the seed.
    std::erase_if(hits, [](const DrumHit& hit) { return hit.duration != 7; });
    return hits;
}

// The groove after `change`: a hit maps to itself (kept), a changed copy, or none (removed).
template <typename Change>
std::vector<DrumHit> expected_groove(std::uint64_t bars, Change change) {
    std::vector<DrumHit> hits;
    // The loop copies each hit, so `change` may edit it freely, and the edited copy is what gets
    // stored.
    for (DrumHit hit : groove(bars)) {
        if (change(hit)) hits.push_back(hit);
    }
    return hits;
}

std::uint64_t offset_in_bar(const DrumHit& hit) { return hit.start % bar_4_4; }
// Bars count from zero, so "every fourth bar" in the cases below means bars 3 and 7.
std::uint64_t bar_of(const DrumHit& hit) { return hit.start / bar_4_4; }

TEST(DrumPhraseMotif, NoRecipeLeavesThePartUnchanged) {
    const sequencer::Song song = test::make_song(4);
    // A recipe number without rules, here 17, must behave like no recipe at all: no thinning and
    // no added strokes.
    for (const auto none : {std::optional<PhraseRecipe>{}, std::optional<PhraseRecipe>{17}}) {
        std::vector<DrumHit> hits = groove(4);
        drum_phrase_motif(song, recipe_style(none), test::drum_options(), hits);
        EXPECT_EQ(hits, groove(4));
    }
}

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
             if (is_hat(hit) && hit.start % (tpq / 2) != 0) return false;
             // With 960 ticks to a quarter, the kicks at 0 and 1920 stay and the one at 2400 goes.
             return !(hit.kind == K::Kick && offset_in_bar(hit) != 0 && offset_in_bar(hit) != bar_4_4 / 2);
         }},
        {"9 keeps closed hats on quarters only", 9,
         [&](DrumHit& hit) { return !(hit.kind == K::ClosedHiHat && off_quarter(hit)); }},
        {"7 opens the second half of each beat and closes the first", 7,
         [&](DrumHit& hit) {
             // The old kind does not matter, only the place within the beat. With 960 ticks to a
             // quarter, the open hat at 240 closes and the closed hat at 720 opens.
             if (is_hat(hit)) hit.kind = hit.start % tpq >= tpq / 2 ? K::OpenHiHat : K::ClosedHiHat;
             return true;
         }},
        {"3 moves the hats to the ride in the second half of four bars", 3,
         [&](DrumHit& hit) {
             // Bit 1 of the bar number is set in bars 2, 3, 6 and 7, the second half of each group
             // of four.
             if (is_hat(hit) && (bar_of(hit) & 2) != 0) hit.kind = K::Ride;
             return true;
         }},
        {"15 recolours off-beat cymbals by a seeded draw per half beat", 15,
         [&](DrumHit& hit) {
             const bool cymbal = is_hat(hit) || hit.kind == K::Ride;
             // Drums, and cymbals on a quarter, keep their kind.
             if (!cymbal || !off_quarter(hit)) return true;
             const K colours[] = {K::ClosedHiHat, K::OpenHiHat, K::Ride};
             // The half-beat number within the bar is added to the tag, so cymbals in the same
             // half beat share one colour. With 960 ticks to a quarter, offsets 480 and 720 both
             // give index 1.
             const auto tag = draw_tag("METL") + static_cast<std::uint32_t>(offset_in_bar(hit) / (tpq / 2));
             // Dividing the bar by four holds a colour for four bars; the eight bars tested
             // therefore cover two draws for each half beat.
             hit.kind = colours[unit_hash_index(test::drum_options().base_seed, bar_of(hit) / 4, tag, 3)];
             return true;
         }},
        {"11 keeps the groove as it is", 11, [](DrumHit&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight bars take every four-bar rule through two full cycles.
        EXPECT_EQ(groove_hits_after(c.recipe, 8), expected_groove(8, c.change));
    }
}

// The number of strokes varies with the seed, so each take is held to the upper limit, and the
// limit itself must be reached at least once across the 24 takes.
TEST(DrumPhraseMotif, MotifStrokesPerBarByPatternLevel) {
    const sequencer::Song song = test::make_song(8);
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
            GenerationOptions options = test::drum_options(take);
            options.drum_pattern_level = c.level;
            std::vector<DrumHit> hits;
            for (std::uint64_t bar = 0; bar < 8; ++bar) {
                for (std::uint64_t beat = 0; beat < 4; ++beat) {
                    // The input has a kick on every quarter at velocity 100, the base against
                    // which the expected velocities 60 and 40 are set.
                    hits.push_back(test::make_hit(bar * bar_4_4 + beat * tpq, K::Kick, 100));
                }
            }
            drum_phrase_motif(song, recipe_style(c.recipe), options, hits);
            std::map<std::uint64_t, std::uint64_t> per_bar;
            for (const DrumHit& hit : hits) {
                // Added strokes can be kicks too, so duration tells them from the input, not kind.
                if (hit.duration == 7) continue;
                ++per_bar[bar_of(hit)];
                EXPECT_NE(hit.start % tpq, 0u);
                EXPECT_EQ(hit.duration, tpq / 8);
                EXPECT_EQ(hit.fill, 0);
                EXPECT_EQ(hit.accent, 0);
                // Each stroke must carry the id of the chord in its own bar, not that of a
                // neighbour.
                EXPECT_EQ(hit.chord_id, test::numbered_id('c', bar_of(hit)));
                EXPECT_EQ(hit.section_id, "s0");
                EXPECT_GE(hit.velocity, 1);
                // Recipes 11 and 13 add snare strokes, 13 with the side stick; recipe 7 adds kicks
                // or low toms.
                if (c.recipe >= 11) {
                    EXPECT_EQ(hit.kind, K::Snare);
                    EXPECT_EQ(hit.articulation, c.recipe == 13 ? drum_articulation::side_stick : 0);
                } else {
                    EXPECT_TRUE(hit.kind == K::Kick || hit.kind == K::LowTom);
                    // The braces widen the byte to an int, so a failure prints a number and not a
                    // character.
                    EXPECT_TRUE(hit.velocity == 60 || hit.velocity == 40) << int{hit.velocity};
                }
            }
            // Bars without an added stroke have no entry here, so an empty bar passes.
            for (const auto& [bar, count] : per_bar) {
                EXPECT_LE(count, c.most_per_bar) << bar;
                if (c.odd_bars_only) {
                    EXPECT_EQ(bar % 2, 1u) << bar;
                }
                fullest = std::max(fullest, count);
            }
        }
        // Without this check, a motif that added too few strokes, or none, would pass every limit
        // above.
        EXPECT_EQ(fullest, c.most_per_bar);
    }
}

}  // namespace
}  // namespace tarvel::arranger
