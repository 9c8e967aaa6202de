/*
 * Pins the neck's formulas to numbers worked out for a 900 by 300 stage, then checks the path from
 * pointer to note. The geometry tests cover string and fret positions, the fret count and frets
 * beyond the neck end. The NeckHit tests place pointers with string_y and end_x, so they check
 * that hit testing undoes the same geometry the drawing uses.
 */
#include "player-kit/stage/neck/neck_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvel::player_kit {
namespace {

constexpr ui::Rect stage900{{0, 0}, {900, 300}};

// Builds notes 200 ticks apart and 100 long, so they never overlap. The pitch is the same
// throughout because only the frets matter to the count.
player::PreparedScore score_with_frets(std::initializer_list<std::optional<std::uint8_t>> frets) {
    player::PreparedScore score;
    score.ticks_per_beat = 480;
    std::uint64_t tick = 0;
    for (auto fret : frets) {
        player::NoteEvent e;
        e.start = tick;
        e.end = tick + 100;
        e.fret = fret;
        e.note = 40;
        score.events.push_back(e);
        tick += 200;
    }
    return score;
}

TEST(NeckGeometry, GuitarAt900By300MatchesTheDrawnInstrument) {
    const NeckGeometry g = neck_geometry(stage900, guitar_neck, 12);
    // The width is at its cap of 146, so the pitch is 146 / 6.45 = 22.64. The centre is 151, one
    // below the middle, and string 0 lies 2.5 pitches under it: 151 + 56.59 = 207.59.
    EXPECT_FLOAT_EQ(g.neck_width, 146.0f);
    EXPECT_NEAR(g.string_pitch, 22.64f, 0.005f);
    EXPECT_NEAR(g.string_y(0), 207.59f, 0.01f) << "lowest string at the bottom";
    EXPECT_NEAR(g.string_y(5), 94.41f, 0.01f);
    EXPECT_FLOAT_EQ(g.nut_x, 30.0f);
    EXPECT_FLOAT_EQ(g.end_x, 661.5f);
    // Fret 1 covers (1 − 2^(−1/12)) / 0.5 = 0.1123 of the 631.5 between nut and neck end, about
    // 70.89, added to the nut's 30.
    EXPECT_NEAR(g.fret_x(1), 100.89f, 0.01f);
    EXPECT_NEAR(g.fret_x(12), 661.5f, 0.001f);
    EXPECT_FLOAT_EQ(g.marker_x(0), 15.0f) << "open strings are marked left of the nut";
    EXPECT_NEAR(g.marker_x(1), (30.0f + 100.89f) / 2, 0.01f);
}

TEST(NeckGeometry, BassNeckIsNarrowerAndItsThickStringsShrinkWithIt) {
    const NeckGeometry g = neck_geometry(stage900, bass_neck, 12);
    EXPECT_FLOAT_EQ(g.neck_width, 146.0f);
    EXPECT_NEAR(g.string_pitch, 146.0f / 4.45f, 1e-4f);
    // At height 60 the ratio 0.62 gives 37.2, below the cap of 146. The pitch falls to 8.36, and
    // 0.22 of it is thinner than the 3.7 that string 0 has at full size.
    const NeckGeometry low = neck_geometry({{0, 0}, {900, 60}}, bass_neck, 12);
    EXPECT_FLOAT_EQ(low.neck_width, 0.62f * 60);
    EXPECT_FLOAT_EQ(string_thickness(bass_neck, 0, low.string_pitch), 0.22f * low.string_pitch);
    EXPECT_FLOAT_EQ(string_thickness(bass_neck, 0, g.string_pitch), 3.7f);
    // The formula alone would give 2.2 − 5 × 0.28 = 0.8.
    EXPECT_FLOAT_EQ(string_thickness(guitar_neck, 5, 22.0f), 0.94f) << "thinnest guitar string keeps its floor";
}

TEST(NeckGeometry, FretCountFollowsTheHighestPlacedFretWithinTwelveToTwentyFour) {
    struct Case {
        const char* name;
        std::initializer_list<std::optional<std::uint8_t>> frets;
        std::uint8_t count;
    };
    const Case cases[] = {
        {"fret 5 still shows twelve", {5, 3}, 12},
        {"fret 17 shows seventeen", {2, 17, 9}, 17},
        {"fret 30 shows twenty-four", {30}, 24},
        {"unplaced notes count for nothing", {std::nullopt, 4}, 12},
    };
    // Without a score the neck still has its twelve frets.
    EXPECT_EQ(neck_fret_count(nullptr), 12);
    for (const Case& c : cases) {
        const player::PreparedScore score = score_with_frets(c.frets);
        EXPECT_EQ(neck_fret_count(&score), c.count) << c.name;
    }
}

TEST(NeckGeometry, MarkersBeyondTheShownFretsComeFromTheFormula) {
    // A score may place a note at fret 30 while the neck shows 24: the marker lies past the neck end,
    // on the same curve, and nothing reads outside a table of the shown frets.
    const NeckGeometry g = neck_geometry(stage900, guitar_neck, 24);
    EXPECT_NEAR(g.fret_x(24), g.end_x, 1e-3f);
    float previous = g.marker_x(24);
    // 255 is the largest value the score's 8-bit fret can hold. The curve flattens toward a limit
    // but must keep rising, hence the comparison with the previous marker.
    for (int fret : {25, 30, 255}) {
        const float x = g.marker_x(fret);
        EXPECT_TRUE(std::isfinite(x)) << fret;
        EXPECT_GT(x, previous) << fret;
        previous = x;
    }
    EXPECT_GT(g.marker_x(25), g.end_x);
}

TEST(NeckHit, StringsFretsPitchAndVelocity) {
    const NeckGeometry bass = neck_geometry(stage900, bass_neck, 12);
    const NeckGeometry guitar = neck_geometry(stage900, guitar_neck, 12);
    // With no body frets, a case that strayed past the neck end would give no hit and stop at the
    // assertion.
    const std::optional<std::uint8_t> none[6]{};
    struct Case {
        const char* name;
        const NeckGeometry* neck;
        const NeckVariant* variant;
        ui::Vec2 pointer;
        float effort;
        std::uint16_t duration;
        std::uint8_t key;
        std::uint8_t string;
        std::int8_t velocity;
    };
    const float nut_left = 10.0f;
    // The velocity is 28 + 56 × effort + 42 × depth, rounded. At x = 10 the depth is 0.2 + 0.8 ×
    // 10 / 900 = 0.209, so effort 0.5 gives 64.8, which becomes 65; at x = 0 it is 64.4, so 64.
    const Case cases[] = {
        {"bass string 0 left of the nut: E1", &bass, &bass_neck, {nut_left, bass.string_y(0)}, 0.5f, 540, 28, 0, 65},
        {"guitar string 5 left of the nut: E4",
         &guitar,
         &guitar_neck,
         {nut_left, guitar.string_y(5)},
         0.5f,
         740,
         64,
         5,
         65},
        {"left edge at effort 0.5", &guitar, &guitar_neck, {0, guitar.string_y(2)}, 0.5f, 740, 50, 2, 64},
        {"just past the nut is fret 1", &guitar, &guitar_neck, {31, guitar.string_y(0)}, 0.0f, 740, 41, 0, 38},
        {"at the neck end is fret 12", &bass, &bass_neck, {bass.end_x, bass.string_y(1)}, 1.0f, 540, 45, 1, 117},
    };
    for (const Case& c : cases) {
        // The tuning array has room for six strings, so it is cut to the variant's own count;
        // neck_hit rejects strings beyond the span it is given.
        const auto open = std::span(c.variant->default_tuning).first(c.variant->strings);
        const auto hit = neck_hit(*c.neck, *c.variant, open, c.pointer, c.effort, none);
        ASSERT_TRUE(hit) << c.name;
        EXPECT_EQ(*hit, (sync::AuditionNote{c.duration, c.key, c.string, c.velocity, 0})) << c.name;
    }
}

TEST(NeckHit, BetweenStringsTheLowerWinsAndFarFromAllNothing) {
    const NeckGeometry g = neck_geometry(stage900, guitar_neck, 12);
    const float between = (g.string_y(2) + g.string_y(3)) / 2;
    // The midpoint is half a pitch from both strings, inside the 0.51 reach of each, and the
    // search starts from string 0.
    EXPECT_EQ(string_at(g, between), 2);
    EXPECT_EQ(string_at(g, g.string_y(0) + 0.5f * g.string_pitch), 0);
    EXPECT_EQ(string_at(g, g.string_y(0) + 0.52f * g.string_pitch), std::nullopt);
    EXPECT_EQ(string_at(g, g.string_y(5) - 0.6f * g.string_pitch), std::nullopt);
}

TEST(NeckHit, VelocityRisesTowardTheBridge) {
    EXPECT_EQ(audition_velocity(0.5f, 0.2f), 64) << "left edge";
    EXPECT_EQ(audition_velocity(0.5f, 1.0f), 98) << "right edge";
    EXPECT_EQ(audition_velocity(1.0f, 1.0f), 126);
    // The sum is 28 − 210 = −182, which the clamp raises to 1.
    EXPECT_EQ(audition_velocity(0.0f, -5.0f), 1) << "never silent";
    EXPECT_EQ(audition_velocity(NAN, 0.5f), 1);
    const NeckGeometry g = neck_geometry(stage900, guitar_neck, 12);
    const std::optional<std::uint8_t> frets[6] = {3, 2, std::nullopt, 0, 1, 0};
    const auto open = std::span(guitar_neck.default_tuning);
    // x = 900 is past the neck end at 661.5, so the fret comes from the array: open key 40 plus 3
    // is 43.
    const auto right = neck_hit(g, guitar_neck, open, {900, g.string_y(0)}, 0.5f, frets);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->velocity, 98);
    EXPECT_EQ(right->key, 43) << "over the body the grip's fret sounds";
}

TEST(NeckHit, OverTheBodyAStringWithoutAFretGivesNoHit) {
    const NeckGeometry g = neck_geometry(stage900, guitar_neck, 12);
    const std::optional<std::uint8_t> frets[6] = {3, 2, std::nullopt, 0, 1, 0};
    const auto open = std::span(guitar_neck.default_tuning);
    // String 2 has no entry in the array. At x = 800 that means no note, while at x = 600 the fret
    // comes from the pointer and the array is not read.
    EXPECT_FALSE(neck_hit(g, guitar_neck, open, {800, g.string_y(2)}, 0.5f, frets)) << "a muted string";
    EXPECT_TRUE(neck_hit(g, guitar_neck, open, {600, g.string_y(2)}, 0.5f, frets)) << "on the neck it plays";
}

}  // namespace
}  // namespace tarvel::player_kit
