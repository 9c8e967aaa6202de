/*
 * Checks where the kit lands in a stage, which note a strike yields and how strongly an element
 * glows, using one shared geometry. Strike points are built from the element table in units of the
 * element's own radius, so those cases follow a moved element unless another one overlaps the
 * point. The geometry test holds literal positions and does not follow.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "player-kit/stage/kit/drum_kit.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

// Height is the limit here: 3.23 × 300 = 969 is less than 1000, which leaves 15.5 free on either
// side, and the unit is min(300, 0.347 × 969 ≈ 336) = 300.
const KitGeometry kit = kit_geometry({{0, 0}, {1000, 300}});

// Returns a reference into the table; an unknown key throws, so a mistyped key cannot pass as some
// other element.
const KitElement& element(std::uint8_t key) {
    for (const KitElement& e : kit_elements) {
        if (e.key == key) return e;
    }
    throw std::logic_error("no such element");
}

// The point at relative distance s from an element's centre, to its right.
ui::Vec2 at(std::uint8_t key, float s) {
    const KitElement& e = element(key);
    ui::Vec2 c = kit.centre_of(e);
    return {c.x + s * kit.radius_of(e), c.y};
}

TEST(DrumKit, GeometryOfTheKit) {
    EXPECT_FLOAT_EQ(kit.width, 969.0f);  // 3.23 × 300
    EXPECT_FLOAT_EQ(kit.unit, 300.0f);
    ui::Vec2 bass = kit.centre_of(element(36));
    EXPECT_FLOAT_EQ(bass.x, 500.0f);
    EXPECT_FLOAT_EQ(bass.y, 199.2f);
    EXPECT_FLOAT_EQ(kit.radius_of(element(36)), 87.6f);
}

TEST(DrumKit, StrikesByPlaceAndEffort) {
    struct Case {
        const char* name;
        ui::Vec2 point;
        float effort;
        std::uint8_t key;
        std::uint16_t ms;
        int velocity;
    };
    // The velocities fit 70 + 56 × effort − 34 × distance, rounded: the bell at 0.2 and effort 0.5
    // gives 70 + 28 − 6.8 = 91.2, so 91.
    const Case cases[] = {
        {"centre of the bass drum at effort 1", at(36, 0.0f), 1.0f, 36, 350, 126},
        {"edge of the bass drum at effort 0 (strength 8.4)", at(36, 0.9999f), 0.0f, 36, 350, 36},
        {"the ride's bell", at(51, 0.2f), 0.5f, 53, 1300, 91},
        {"the ride's bow", at(51, 0.3f), 0.5f, 51, 1300, 88},
        {"the hi-hat's edge opens it", at(42, 0.6f), 0.5f, 46, 1300, 78},
        {"the hi-hat closed", at(42, 0.5f), 0.5f, 42, 1300, 81},
        {"the snare's rim", at(38, 0.8f), 0.5f, 37, 350, 71},
        {"the snare's head", at(38, 0.5f), 0.5f, 38, 350, 81},
        {"the crash rings long", at(49, 0.0f), 0.0f, 49, 1300, 70},
        {"a tom sounds its own key", at(47, 0.0f), 0.0f, 47, 350, 70},
    };
    for (const Case& c : cases) {
        std::optional<KitStrike> strike = strike_kit(kit, c.point, c.effort);
        // ASSERT leaves the test here on a miss, before the empty optional would be dereferenced
        // below.
        ASSERT_TRUE(strike) << c.name;
        EXPECT_EQ(strike->note.key, c.key) << c.name;
        EXPECT_EQ(strike->note.duration_ms, c.ms) << c.name;
        EXPECT_EQ(strike->note.velocity, c.velocity) << c.name;
        EXPECT_EQ(strike->note.string, 0) << c.name;
        EXPECT_TRUE(sync::check_audition_note(strike->note, 2)) << c.name;
    }
}

TEST(DrumKit, NothingBetweenTheElements) {
    // The point lies left of the kit, whose span begins at x = 15.5.
    EXPECT_FALSE(strike_kit(kit, {2, 298}, 0.5f));
    EXPECT_FALSE(strike_kit(kit, at(36, 1.01f), 0.5f));
}

TEST(DrumKit, GlowFromTheLastContactAndTheScore) {
    StageRecord record;
    StageInput input;
    EXPECT_EQ(kit_glow(element(38), record, input), 0.0f) << "no contact and no score";
    input.last_contact = sync::AuditionNote{350, 37, 0, 90, 0};
    input.flash = 0.4f;
    EXPECT_FLOAT_EQ(kit_glow(element(38), record, input), 0.4f) << "a rim shot lights the snare";
    EXPECT_EQ(kit_glow(element(36), record, input), 0.0f);
    record.score = std::make_shared<const player::PreparedScore>(
        test_support::finalized_score(player::PartRole::Drums, {test_support::note_event(0, 120, 36)}));
    record.playing = true;
    record.position = 4.0 * 2 + 0.1;  // the third loop of a one-bar score, over the kick
    EXPECT_FLOAT_EQ(kit_glow(element(36), record, input), 100.0f / 127.0f);
}

}  // namespace
}  // namespace tarvel::player_kit
