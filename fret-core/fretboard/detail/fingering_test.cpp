/*
 * Runs whole voicings through the analysis and checks the barre, the finger of each string and the
 * highest finger used. An empty optional means that four fingers are not enough, which differs
 * from a successful result with no assignments. Some voicings are tried with the barre both
 * allowed and forbidden to show what it saves.
 */
#include "fret-core/fretboard/fingering.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace tarvel::fret {
namespace {

// Open and muted both carry fret 0; only the kind tells them apart.
constexpr StringState muted{StringKind::Muted, 0};
constexpr StringState open{StringKind::Open, 0};
constexpr StringState fretted(std::uint8_t fret) { return {StringKind::Fretted, fret}; }

// Strings listed as the player reads them, string 6 first: {6, 5, 4, 3, 2, 1}.
SixStringVoicing strings(StringState s6, StringState s5, StringState s4, StringState s3, StringState s2,
                         StringState s1) {
    return SixStringVoicing{{s6, s5, s4, s3, s2, s1}};
}

TEST(Fingering, NothingFrettedNeedsNoFingers) {
    const auto facts = analyze_voicing_fingering(strings(open, open, muted, open, open, open), BarreUse::Allowed);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->assignments.empty());
    EXPECT_EQ(facts->fingers_used, 0u);
    EXPECT_FALSE(facts->barre);
}

TEST(Fingering, WidestBarreAtTheLowestFretTakesTheIndexFinger) {
    // Strings 6, 2 and 1 at fret 1 share the barre. String 3 at fret 2 then takes finger 2, and
    // strings 5 and 4 at fret 3 take 3 and 4.
    const SixStringVoicing voicing = strings(fretted(1), fretted(3), fretted(3), fretted(2), fretted(1), fretted(1));
    const auto facts = analyze_voicing_fingering(voicing, BarreUse::Allowed);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->barre, (Barre{1, 6, 1}));
    const std::vector<FingerAssignment> expected{
        {6, 1, 1}, {5, 3, 3}, {4, 3, 4}, {3, 2, 2}, {2, 1, 1}, {1, 1, 1},
    };
    EXPECT_EQ(facts->assignments, expected);
    EXPECT_EQ(facts->fingers_used, 4u);

    // Without the barre, fret 1 alone uses fingers 1 to 3 and string 3 takes the fourth, so string
    // 5 has none left.
    EXPECT_EQ(analyze_voicing_fingering(voicing, BarreUse::Forbidden), std::nullopt);
}

TEST(Fingering, BarreRules) {
    struct Case {
        const char* name;
        SixStringVoicing voicing;
        std::optional<Barre> barre;
        std::uint64_t fingers_used;
    };
    // A barre counts as one finger however many strings it holds. In the last case the note at
    // fret 1 takes finger 1, and the three at fret 3 need 2, 3 and 4 because they are not at the
    // lowest fret.
    const Case cases[] = {
        {"two neighbours at the lowest fret are fingered separately",
         strings(muted, muted, muted, fretted(2), fretted(2), muted), std::nullopt, 2},
        {"an open string inside the span forbids the barre", strings(fretted(1), muted, open, muted, muted, fretted(1)),
         std::nullopt, 2},
        {"muted strings inside the span are allowed", strings(fretted(1), muted, muted, muted, muted, fretted(1)),
         Barre{1, 6, 1}, 1},
        {"three strings close together make a barre", strings(muted, muted, fretted(5), fretted(5), fretted(5), muted),
         Barre{5, 4, 2}, 1},
        {"only the lowest fret may be barred", strings(muted, fretted(1), fretted(3), fretted(3), fretted(3), muted),
         std::nullopt, 4},
    };
    for (const Case& c : cases) {
        const auto facts = analyze_voicing_fingering(c.voicing, BarreUse::Allowed);
        ASSERT_TRUE(facts) << c.name;
        EXPECT_EQ(facts->barre, c.barre) << c.name;
        EXPECT_EQ(facts->fingers_used, c.fingers_used) << c.name;
    }
}

TEST(Fingering, FiveFrettedStringsAtFiveFretsNeedAFifthFinger) {
    // One string alone at the lowest fret cannot form a barre, so allowing it changes nothing.
    const SixStringVoicing voicing = strings(fretted(1), fretted(2), fretted(3), fretted(4), fretted(5), muted);
    EXPECT_EQ(analyze_voicing_fingering(voicing, BarreUse::Allowed), std::nullopt);
    EXPECT_EQ(analyze_voicing_fingering(voicing, BarreUse::Forbidden), std::nullopt);
}

TEST(Fingering, FingersFollowFretThenHigherStringFirst) {
    // x32010: C major, fingers 1 on string 2, 2 on string 4, 3 on string 5.
    const auto facts =
        analyze_voicing_fingering(strings(muted, fretted(3), fretted(2), open, fretted(1), open), BarreUse::Allowed);
    ASSERT_TRUE(facts);
    // Results are listed by descending string number, so the fingers read 3, 2, 1 although they
    // were handed out from 1 upwards.
    const std::vector<FingerAssignment> expected{{5, 3, 3}, {4, 2, 2}, {2, 1, 1}};
    EXPECT_EQ(facts->assignments, expected);
    EXPECT_EQ(facts->fingers_used, 3u);
    EXPECT_FALSE(facts->barre);
}

}  // namespace
}  // namespace tarvel::fret
