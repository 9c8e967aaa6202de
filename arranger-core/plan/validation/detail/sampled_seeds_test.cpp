// Captured sampled seeds: a locked part keeps the previous plan's seed, an unlocked one takes a
// fresh seed, and a lock without a comparable previous plan is refused.

#include "arranger-core/plan/validation/sampled_seeds.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

// Both sections get the same offsets, so a difference between A and B in a result can come only
// from a lock.
AccompanimentPlan two_sections(std::uint32_t bass_take, std::uint32_t drum_take) {
    AccompanimentPlan plan = test_plans::sectioned_plan({{"A", 2}, {"B", 2}});
    for (auto& [key, arrangement] : plan.sections) {
        arrangement.options.take_offsets.bass = bass_take;
        arrangement.options.take_offsets.drums = drum_take;
    }
    return plan;
}

// The previous plan holds base + 1 for bass and base + 2 for drums in both sections, the next one
// asks for 5 and 6. With only the bass of A locked, A becomes 1 and 6 while B becomes 5 and 6.
TEST(CaptureSampledSeeds, ALockedSectionKeepsItsPreviousSeed) {
    auto previous = capture_sampled_seeds(two_sections(1, 2), std::nullopt);
    ASSERT_TRUE(previous) << format_generation_error(previous.error());
    EXPECT_EQ(previous->schema_version, plan_schema::sampled_seeds);

    AccompanimentPlan next = two_sections(5, 6);
    next.sections.at("A").options.locks.bass = 1;
    auto captured = capture_sampled_seeds(next, *previous);
    ASSERT_TRUE(captured) << format_generation_error(captured.error());
    const SeedPair a = section_part_seeds(*captured, "A");
    const SeedPair b = section_part_seeds(*captured, "B");
    EXPECT_EQ(a.seed, generation_base_seed + 1);    // locked bass: the previous seed
    EXPECT_EQ(a.second, generation_base_seed + 6);  // unlocked drums: fresh
    EXPECT_EQ(b.seed, generation_base_seed + 5);
    EXPECT_EQ(b.second, generation_base_seed + 6);
}

TEST(CaptureSampledSeeds, RefusesALockWithoutAComparablePreviousPlan) {
    struct Case {
        const char* name;
        bool with_previous;
        // Read only when with_previous is set.
        std::uint64_t previous_bars_of_a;
        std::string expected;
    };
    // In the second case A spans three bars before and two now, so its end differs although its
    // name still matches.
    const Case cases[] = {
        {"no previous plan", false, 2,
         "locked accompaniment is incompatible: locked sampled source has no previous capture"},
        {"the section changed length", true, 3,
         "locked accompaniment is incompatible: locked sampled source clock/geometry changed"},
    };
    for (const Case& c : cases) {
        AccompanimentPlan next = two_sections(0, 0);
        next.sections.at("A").options.locks.drums = 1;
        std::optional<AccompanimentPlan> previous;
        // This plan was not captured itself; the geometry is compared before its seeds are asked
        // for, so that makes no difference.
        if (c.with_previous) previous = test_plans::sectioned_plan({{"A", c.previous_bars_of_a}, {"B", 2}});
        auto captured = capture_sampled_seeds(next, previous);
        ASSERT_FALSE(captured) << c.name;
        EXPECT_EQ(format_generation_error(captured.error()), c.expected) << c.name;
    }
}

TEST(SectionPartSeeds, OffsetsWrapAroundTheSeedSpace) {
    AccompanimentPlan plan = test_plans::plain_plan();
    // Unsigned addition wraps: the largest value plus 1 is 0, plus 2 is 1.
    plan.options.base_seed = std::numeric_limits<std::uint64_t>::max();
    plan.options.take_offsets.bass = 2;
    // The plan has no section of that name, so the answer comes from the plan's own options.
    EXPECT_EQ(section_part_seeds(plan, "none").seed, 1u);
    auto captured = capture_sampled_seeds(plan, std::nullopt);
    ASSERT_TRUE(captured);
    // The stored pair has to wrap like the computed one, or a later lock would recall a different
    // seed.
    EXPECT_EQ(captured->sampled_seeds->plan.seed, 1u);
}

}  // namespace
}  // namespace tarvel::arranger
