/*
 * Checks how the drum hits of an accompaniment plan become note events: which sample layer and
 * variant a hit gets, when a choke cuts what still rings, and how seeds steer the choice. Hits are
 * wrapped in a plan and run through build_drum_events, and several tests judge the finished
 * events. The layer key, the choke rule, the variant pick and the take cursor are also called
 * directly, with a prepared memory or seeds, so that each rule can be tested apart from a whole
 * score.
 */
#include "player-core/parts/drums/detail/drum_part.hpp"

#include <gtest/gtest.h>

#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::player {
namespace {

using arranger::AccompanimentPlan;
using arranger::DrumHit;
using arranger::DrumKind;
namespace plans = arranger::test_plans;

// Articulation and velocity are set after plans::drum_hit has run, so they replace whatever that
// helper put there.
DrumHit hit(std::uint64_t start, DrumKind kind, std::uint8_t articulation = 0, std::uint8_t velocity = 100,
            std::uint64_t duration = 960) {
    DrumHit drum = plans::drum_hit(start, kind, duration);
    drum.articulation = articulation;
    drum.velocity = velocity;
    return drum;
}

// With choke_law on, the plan has sampled performance enabled at revision 3, which is what makes
// articulation 6 a choke. With it off both fields are 0 and the same hit plays as an ordinary
// note.
AccompanimentPlan plan_with(std::vector<DrumHit> hits, bool choke_law = true) {
    AccompanimentPlan plan = plans::plain_plan();
    plan.drums = std::move(hits);
    plan.sampled_performance = choke_law ? 1 : 0;
    plan.sampled_performance_revision = choke_law ? 3 : 0;
    return plan;
}

std::vector<NoteEvent> score(const AccompanimentPlan& plan) {
    std::vector<NoteEvent> events;
    build_drum_events(plan, events);
    return events;
}

TEST(DrumLayerKey, FollowsTheVelocityBandsOfEachNote) {
    struct Case {
        std::uint8_t note, velocity, variant;
        std::uint16_t key;
    };
    // The key depends on note, velocity and variant together. Note 46 variant 3 moves from key 3
    // to key 6 between velocity 0 and 127, while note 53 variant 3 has key 3 at both ends.
    const Case cases[] = {
        {38, 0, 0, 4}, {38, 127, 3, 34}, {44, 42, 1, 1}, {49, 43, 0, 4},  {51, 127, 2, 10}, {46, 0, 2, 2},
        {46, 0, 3, 3}, {46, 127, 3, 6},  {53, 86, 1, 7}, {53, 127, 3, 3}, {53, 0, 3, 3},    {36, 64, 1, 9},
    };
    for (const Case& c : cases) {
        // The int braces make the bytes print as numbers; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(drum_layer_key(c.note, c.velocity, c.variant), c.key)
            << int{c.note} << " at " << int{c.velocity} << " variant " << int{c.variant};
    }
}

TEST(DrumPart, ChokeCutsTheCymbalsItGrabsAndSoundsNothing) {
    const auto events = score(plan_with({
        hit(0, DrumKind::Ride, 0), hit(0, DrumKind::Ride, 5),  // bell
        hit(480, DrumKind::Ride, 6),                           // choke of both
        hit(960, DrumKind::Crash, 6),                          // choke with nothing sounding
        hit(1440, DrumKind::Crash, 0), hit(1920, DrumKind::Crash, 0),
        hit(1920, DrumKind::Crash, 6),  // at the same tick: first it cuts the earlier crash
    }));
    // Seven hits leave four events because the three chokes add none. Both rides start at 0 with
    // the default length 960, so an end of 480 shows the cut.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].note, 51);
    EXPECT_EQ(events[0].end, 480u);
    EXPECT_EQ(events[1].note, 53);
    EXPECT_EQ(events[1].end, 480u);
    // Uncut, this crash would last from 1440 to 2400.
    EXPECT_EQ(events[2].end, 1920u) << "the earlier crash is cut";
    EXPECT_EQ(events[3].start, 1920u);
    EXPECT_EQ(events[3].end, 2880u) << "the new crash sounds";
}

TEST(DrumPart, ChokeNeedsTheChokeLaw) {
    struct Case {
        const char* name;
        AccompanimentPlan plan;
        bool choke;
    };
    // Here the law is set for section A in the map, so the two copies differ in nothing but 2
    // against 3.
    AccompanimentPlan law_below = plans::sectioned_plan({{"A", 4}});
    law_below.sampled_performance_laws["A"] = 2;
    AccompanimentPlan law_three = law_below;
    law_three.sampled_performance_laws["A"] = 3;
    AccompanimentPlan no_arrangement = plan_with({}, true);
    // The occurrences name a section A that has no entry in the law map, so the plan's own
    // revision 3 has to decide.
    no_arrangement.occurrences = plans::sectioned_plan({{"A", 4}}).occurrences;
    const Case cases[] = {
        {"no sampled performance", plan_with({}, false), false},
        {"plan law without sections", plan_with({}, true), true},
        {"section law 2", law_below, false},
        {"section law 3", law_three, true},
        {"plan law, section without arrangement", no_arrangement, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_choke_hit(c.plan, hit(0, DrumKind::Crash, 6)), c.choke) << c.name;
        // Articulation 0 is no choke under any of these laws.
        EXPECT_FALSE(is_choke_hit(c.plan, hit(0, DrumKind::Crash, 0))) << c.name;
    }
    const auto sounded = score(plan_with({hit(0, DrumKind::Crash, 6)}, false));
    ASSERT_EQ(sounded.size(), 1u);
    EXPECT_EQ(sounded[0].note, 49) << "not a choke: the kind's normal note";
}

TEST(DrumPart, VariantsNeverRepeatALayerOnOneDrum) {
    std::vector<DrumHit> hits;
    // The velocity climbs from 60 to 91, so the hits can cross velocity bands. Each hit lasts 120
    // ticks and the next comes after 240, so no two overlap.
    for (std::uint64_t i = 0; i < 32; ++i) hits.push_back(hit(i * 240, DrumKind::Snare, 0, 60 + i, 120));
    const auto events = score(plan_with(hits));
    ASSERT_EQ(events.size(), hits.size());
    for (std::size_t i = 1; i < events.size(); ++i) {
        // Key and variant are compared separately: across a band border the same variant can have
        // another key, so differing keys alone would not prove that the variant changed.
        EXPECT_NE(drum_layer_key(38, events[i].velocity, events[i].variant),
                  drum_layer_key(38, events[i - 1].velocity, events[i - 1].variant));
        EXPECT_NE(events[i].variant, events[i - 1].variant);
    }
}

// Each memory rules out one variant, so one of the four layers always stays a candidate.
TEST(DrumPart, TheOnlyCandidateIsTakenWhateverTheHash) {
    DrumVariantMemory memory;
    // The fill values stand for nothing played yet, so the three entries set below are the sole
    // exclusions.
    memory.last_slot_key.fill(no_layer_key);
    memory.last_note_key.fill(no_layer_key);
    memory.last_note_variant.fill(no_choice);
    const DrumHit kick = hit(0, DrumKind::Kick);
    // Variants 0, 1, 2 excluded three ways: only 3 is left, whatever the hash.
    memory.last_note_variant[36] = 0;
    // The keys are computed at velocity 100, the velocity of the kick, because an exclusion by key
    // works only if the candidate's key at its own velocity matches.
    memory.last_note_key[36] = drum_layer_key(36, 100, 1);
    // Slots are laid out by note, then by articulation class; this is class 0 of note 36.
    memory.last_slot_key[36 * drum_articulation_classes] = drum_layer_key(36, 100, 2);
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        // Each seed starts from the same prepared memory, so one pick cannot influence the next.
        DrumVariantMemory copy = memory;
        EXPECT_EQ(pick_drum_hit_variant(copy, kick, seed), 3);
    }
}

TEST(DrumPart, SameSeedsSameVariantsAnotherDrumSeedOthers) {
    std::vector<DrumHit> hits;
    for (std::uint64_t i = 0; i < 64; ++i) hits.push_back(hit(i * 120, DrumKind::ClosedHiHat, 0, 90, 60));
    AccompanimentPlan plan = plan_with(hits);
    EXPECT_EQ(score(plan), score(plan));
    AccompanimentPlan other = plan;
    // Moving the drum take offset by one is enough to change the seed.
    other.options.take_offsets.drums += 1;
    const auto a = score(plan);
    const auto b = score(other);
    bool differs = false;
    // One differing variant among the 64 hits is enough; single hits may well agree under both
    // seeds.
    for (std::size_t i = 0; i < a.size(); ++i) differs = differs || a[i].variant != b[i].variant;
    EXPECT_TRUE(differs);
    AccompanimentPlan bass_only = plan;
    bass_only.options.take_offsets.bass += 1;
    EXPECT_EQ(score(bass_only), a) << "the drums read only their own seed";
}

TEST(TakeCursor, SectionsBringTheirSeedsAndFreshMemoryButNothingAfterTheLast) {
    // Two sections of one bar each, so B begins exactly at plans::bar and the song ends at two
    // bars.
    AccompanimentPlan plan = plans::sectioned_plan({{"A", 1}, {"B", 1}});
    arranger::CapturedSampledSeeds seeds;
    seeds.plan = {1, 2};
    seeds.sections["A"] = {10, 20};
    seeds.sections["B"] = {30, 40};
    plan.sampled_seeds = seeds;
    TakeCursor cursor = new_take_cursor(plan, PartRole::Drums);
    EXPECT_EQ(cursor.seed_b, 2u) << "the whole-plan seeds before the first section";
    seek(cursor, 100);
    EXPECT_EQ(cursor.seed_a, 10u);
    EXPECT_EQ(cursor.seed_b, 20u);
    // This mark shows below whether a seek kept the memory or reset it.
    cursor.state.drums.last_note_variant[36] = 1;
    seek(cursor, plans::bar - 1);
    EXPECT_EQ(cursor.state.drums.last_note_variant[36], 1) << "the same section keeps its memory";
    // A section's end belongs to the next one: bar - 1 is still A and bar is already B.
    seek(cursor, plans::bar);
    EXPECT_EQ(cursor.seed_b, 40u);
    EXPECT_EQ(cursor.state.drums.last_note_variant[36], no_choice) << "a new section starts fresh";
    cursor.state.drums.last_note_variant[36] = 2;
    // Bar 5 lies past both sections. Staying in B means that neither seeds nor memory are reset.
    seek(cursor, 5 * plans::bar);
    EXPECT_EQ(cursor.seed_b, 40u) << "after the last section the last one's seeds stay";
    EXPECT_EQ(cursor.state.drums.last_note_variant[36], 2);
}

TEST(DrumPart, SilentHitsAreSkippedAndLengthsSaturate) {
    // The first kick has velocity 0 and gives no event. The second starts at 10, so adding its
    // length would wrap around to 9; the end stops at UINT64_MAX instead.
    const auto events = score(plan_with({hit(0, DrumKind::Kick, 0, 0), hit(10, DrumKind::Kick, 0, 90, UINT64_MAX)}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].end, UINT64_MAX);
    EXPECT_EQ(events[0].voice, 36);
}

}  // namespace
}  // namespace tarvel::player
