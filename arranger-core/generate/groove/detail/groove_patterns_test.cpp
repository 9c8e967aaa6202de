/*
 * Checks the stroke tables step by step, without a clock or a renderer. Each table row names a
 * program and a step and lists the expected kinds or velocity; kinds_of reduces stroke codes to
 * their kinds for comparison. The first test covers the packing of a code, on which the accessors
 * used by the others rely.
 */
#include "arranger-core/generate/groove/groove_patterns.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tarvel::arranger {
namespace {

using enum DrumKind;

TEST(StrokeCode, PacksEveryFieldFromTheLowByteUp) {
    const StrokeCode code = make_stroke_code(0.62f, OpenHiHat, 7, drum_articulation::accent, 1);
    // Exact equality is intended, as packing must keep the velocity's bits unchanged.
    EXPECT_EQ(stroke_velocity(code), 0.62f);
    EXPECT_EQ(stroke_kind(code), OpenHiHat);
    EXPECT_EQ(stroke_lane(code), 7);
    EXPECT_EQ(stroke_articulation(code), drum_articulation::accent);
    EXPECT_EQ(stroke_accent(code), 1);
    // Velocity takes the low 32 bits. Above it, from the low byte up, come kind 03, lane 07,
    // articulation 02 and accent 01.
    EXPECT_EQ(code >> 32, 0x0102'0703u);
    EXPECT_FALSE(is_no_stroke(code));
    EXPECT_TRUE(is_no_stroke(no_stroke_code));
}

TEST(ProgramCymbals, FollowTheirProgramsLine) {
    struct Case {
        const char* name;
        std::uint8_t program;
        std::uint64_t subdivision_index;
        std::uint64_t grid;
        std::optional<float> velocity;
        DrumKind kind;
    };
    // For program 3 only the grid column matters: 6 is a multiple of 6 and loud, 4 leaves 1 when
    // divided by 3 and rests, 5 is a soft ride. In rows without a velocity the kind is not read.
    const Case cases[] = {
        {"neutral hat", 0, 1, 1, 0.48f, ClosedHiHat},
        {"funk accents the even steps", 2, 0, 0, 0.52f, ClosedHiHat},
        {"funk softens the odd steps", 2, 1, 1, 0.36f, ClosedHiHat},
        {"jazz ride on the beat pair", 3, 0, 6, 0.70f, Ride},
        {"jazz ride skips the middle triplet", 3, 0, 4, std::nullopt, Ride},
        {"jazz ride on the last triplet", 3, 0, 5, 0.50f, Ride},
        {"metal rests on odd steps", 4, 3, 3, std::nullopt, ClosedHiHat},
        {"punk hat", 7, 5, 5, 0.68f, ClosedHiHat},
        {"train has no cymbal line", 8, 0, 0, std::nullopt, ClosedHiHat},
        {"jazz combo has no grid cymbal", 9, 0, 0, std::nullopt, Ride},
    };
    for (const Case& c : cases) {
        const auto code = program_cymbal_stroke(c.program, c.subdivision_index, c.grid, 0, 16, 0);
        ASSERT_EQ(code.has_value(), c.velocity.has_value()) << c.name;
        // The ASSERT has already shown that both sides are empty or both set, so this only keeps
        // an expected rest from being dereferenced.
        if (!code) continue;
        EXPECT_EQ(stroke_velocity(*code), *c.velocity) << c.name;
        EXPECT_EQ(stroke_kind(*code), c.kind) << c.name;
    }
}

// Keeps the order of the codes, so the comparisons below also fix the order in which a table lists
// its voices.
std::vector<DrumKind> kinds_of(const std::vector<StrokeCode>& codes) {
    std::vector<DrumKind> kinds;
    for (const StrokeCode code : codes) kinds.push_back(stroke_kind(code));
    return kinds;
}

TEST(BuildProgram, OpensUpAndAddsTomsLateInThePhrase) {
    struct Case {
        const char* name;
        std::uint64_t sixteenth;
        std::uint64_t position;
        std::uint8_t role;
        std::vector<DrumKind> kinds;
    };
    // In a phrase of 16, position 2 gives progress 0.125 and position 12 gives 0.75, on either
    // side of the 0.55 limit. The third row opens the hats by role alone, at progress 0.
    const Case cases[] = {
        {"early downbeat", 0, 0, 0, {ClosedHiHat, Kick}},
        {"early backbeat", 4, 2, 0, {ClosedHiHat, Snare}},
        {"loud role opens the hats", 0, 0, 3, {OpenHiHat, Kick}},
        {"late sixth step adds the mid tom", 6, 12, 0, {OpenHiHat, MidTom}},
        {"late last step adds the low tom", 14, 12, 0, {OpenHiHat, LowTom}},
        {"odd steps are silent", 7, 12, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kinds_of(build_program_strokes(c.sixteenth, c.position, 16, c.role)), c.kinds) << c.name;
    }
    const auto late = build_program_strokes(4, 16, 16, 0);
    // The hat comes first on even steps, so index 1 is the snare. At full progress it is 0.2 + 0.6
    // = 0.8.
    EXPECT_FLOAT_EQ(stroke_velocity(late[1]), 0.8f);
}

TEST(ProgramGrid, BackbeatsAndKicksSitWhereTheProgramSays) {
    struct Case {
        const char* name;
        std::uint8_t program;
        std::uint64_t grid;
        std::vector<DrumKind> kinds;
    };
    // Grid 12 of program 3 has to wrap to step 0. With a wrap at 16 no branch would match it and
    // the list would be empty.
    const Case cases[] = {
        {"rock downbeat", 1, 0, {ClosedHiHat, Kick}},
        {"rock pushes beat four", 1, 14, {ClosedHiHat, Kick}},
        {"four on the floor backbeat", 5, 4, {ClosedHiHat, Kick, Snare}},
        {"four on the floor skips odd steps", 5, 3, {}},
        {"punk kick before the backbeat", 7, 6, {ClosedHiHat, Kick}},
        {"train backbeat with pedal", 8, 12, {Snare, PedalHiHat}},
        {"jazz ride program wraps at twelve triplets", 3, 12, {Ride, Kick}},
        {"unknown program is silent", 12, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kinds_of(program_grid_strokes(c.program, c.grid, 16, 0)), c.kinds) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
