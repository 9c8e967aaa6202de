/*
 * Exercises the limb solver together with its verifier, largely through tables of small parts with
 * known tick distances. Solved parts are compared by limbs, duties, omissions or totals, and error
 * cases by their full text. The verification tests go the other way: they take a good plan,
 * corrupt one thing and expect the matching refusal. The distances rest on 120 BPM and 960 ticks
 * per quarter, where a millisecond is 1.92 ticks, unless a case sets another tempo.
 */
#include "arranger-core/playability/drum_kit/drum_limb_solver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "test-support/composer/drum_parts.hpp"

namespace tarvel::arranger {
namespace {

using drum_testing::dense_drum_groove;
using drum_testing::drum_test_song;
using drum_testing::ghost_hit;
using drum_testing::loud_hit;
using enum Limb;
using enum DrumKind;

// Starts from the default setup each time, so a case differs from it only by its own change. It
// takes std::function because some callers pass lambdas that capture a budget.
DrummerSetup setup_with(const std::function<void(DrummerSetup&)>& change) {
    DrummerSetup setup = default_drummer_setup();
    change(setup);
    return setup;
}

// Shared by the tests and never modified; a test that needs other values builds its own setup.
const DrummerSetup default_setup = default_drummer_setup();
const DrummerSetup double_pedal = setup_with([](DrummerSetup& s) { s.double_pedal = true; });
const DrummerSetup no_hihat_pedal = setup_with([](DrummerSetup& s) { s.hihat_without_pedal = true; });

// Zero velocity is valid only together with the choke articulation, so both are set here. The
// duration of 1 is short enough that the setup's hold time decides how long the hand stays.
DrumHit choke(DrumKind kind, std::uint64_t start) {
    DrumHit hit = loud_hit(kind, start, 1);
    hit.articulation = drum_articulation::choke;
    hit.velocity = 0;
    return hit;
}

// Keeps the plan's order, which is start tick and then hit index, so expected limbs are not listed
// in the order of the hits when a case shuffles them.
std::vector<Limb> limbs_of(const DrumLimbPlan& plan) {
    std::vector<Limb> limbs;
    for (const DrumLimbAssignment& assignment : plan.assignments) limbs.push_back(assignment.limb);
    return limbs;
}

// Gives success a text of its own, so an unexpected success shows up as a readable mismatch in the
// error tables.
std::string error_text(const std::expected<DrumLimbPlan, DrumKitError>& result) {
    return result ? std::string("success") : to_string(result.error());
}

// At 120 BPM and 960 ticks per quarter: 55 ms = 106 ticks, 70 ms = 135, 20 ms = 39.
TEST(DrumLimbSolver, AssignsLimbsAtTheTempoCeiling) {
    struct Case {
        const char* name;
        DrummerSetup setup;
        // Song tempo and ceiling are separate because the limits in ticks follow the ceiling. At
        // 60 BPM the hand's 55 ms shrink from 106 ticks to 53, so snares 100 ticks apart fit on
        // one hand.
        float song_tempo;
        float ceiling;
        std::vector<DrumHit> hits;
        std::vector<Limb> limbs;  // in plan order
    };
    // In the double pedal cases the kicks are 100 ticks apart, under the 135 one foot needs, so
    // each foot takes one. The hi-hat hold starts 39 ticks before its stroke. For a stroke at 1400
    // that is 1361, which is 261 after the second kick and enough for the 202 of recovery plus
    // switch. For a stroke at 1300 it is 1261, only 161 after the second kick but 261 after the
    // first, so the left foot moves to the first kick.
    const Case cases[] = {
        {"snares 100 ticks apart alternate hands",
         default_setup,
         120,
         120,
         {loud_hit(Snare, 1000), loud_hit(Snare, 1100)},
         {LeftHand, RightHand}},
        {"snares 106 ticks apart stay on the left hand",
         default_setup,
         120,
         120,
         {loud_hit(Snare, 1000), loud_hit(Snare, 1106)},
         {LeftHand, LeftHand}},
        {"the ceiling, not a fixed tempo, sets the ticks",
         default_setup,
         60,
         60,
         {loud_hit(Snare, 1000), loud_hit(Snare, 1100)},
         {LeftHand, LeftHand}},
        {"hi-hat to crash needs recovery plus travel (198 ticks)",
         default_setup,
         120,
         120,
         {loud_hit(ClosedHiHat, 0), loud_hit(Crash, 150)},
         {RightHand, LeftHand}},
        {"crash 198 ticks after the hi-hat keeps the right hand",
         default_setup,
         120,
         120,
         {loud_hit(ClosedHiHat, 0), loud_hit(Crash, 198)},
         {RightHand, RightHand}},
        {"double pedal takes the second kick with the left foot",
         double_pedal,
         120,
         120,
         {loud_hit(Kick, 0), loud_hit(Kick, 100)},
         {RightFoot, LeftFoot}},
        {"a kick 300 ticks before a hi-hat hold leaves the foot time to switch pedals",
         double_pedal,
         120,
         120,
         {loud_hit(Kick, 1000), loud_hit(Kick, 1100), loud_hit(ClosedHiHat, 1400)},
         {RightFoot, LeftFoot, RightHand}},
        {"recovery plus switch (202 ticks) moves the left foot to the first kick",
         double_pedal,
         120,
         120,
         {loud_hit(Kick, 1000), loud_hit(Kick, 1100), loud_hit(ClosedHiHat, 1300)},
         {LeftFoot, RightFoot, RightHand}},
        {"crashes 200 ticks apart share the right hand",
         default_setup,
         120,
         120,
         {loud_hit(Crash, 0), loud_hit(Crash, 200)},
         {RightHand, RightHand}},
        {"a choke keeps the hand on the cymbal for the hold time",
         setup_with([](DrummerSetup& s) { s.choke_hold_ms = 200; }),
         120,
         120,
         {choke(Crash, 0), loud_hit(Crash, 200)},
         {RightHand, LeftHand}},
        {"a long choke keeps the hand for its duration",
         default_setup,
         120,
         120,
         {[] {
              DrumHit h = choke(Ride, 0);
              // The hand stays on the cymbal until tick 300, past the next stroke at 290, so the
              // other hand must play that one.
              h.duration = 300;
              return h;
          }(),
          loud_hit(Ride, 290)},
         {RightHand, LeftHand}},
        {"a hi-hat without pedal leaves the left foot free for the kick",
         setup_with([](DrummerSetup& s) {
             // With the hi-hat fixed closed, the stroke at 1100 does not claim the left foot,
             // which can therefore play the kick on the same tick. The same part with a pedal is
             // refused in a later test.
             s.double_pedal = true;
             s.hihat_without_pedal = true;
         }),
         120,
         120,
         {loud_hit(Kick, 1000), loud_hit(Kick, 1100), loud_hit(ClosedHiHat, 1100)},
         {RightFoot, LeftFoot, RightHand}},
        {"a pedal chick right after a closed stroke continues the held pedal",
         default_setup,
         120,
         120,
         {loud_hit(ClosedHiHat, 1000), loud_hit(PedalHiHat, 1100)},
         {RightHand, LeftFoot}},
        {"plan order is start tick, then hit index",
         default_setup,
         120,
         120,
         {loud_hit(Snare, 2000), loud_hit(Kick, 1000), loud_hit(ClosedHiHat, 1000)},
         {RightFoot, RightHand, LeftHand}},
        {"unknown kinds play like a hand on the hi-hat",
         default_setup,
         120,
         120,
         {loud_hit(static_cast<DrumKind>(12), 1000), loud_hit(static_cast<DrumKind>(12), 1050)},
         {RightHand, LeftHand}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = drum_test_song(4, c.song_tempo);
        const auto plan = solve_drum_limbs(c.setup, song, c.hits, c.ceiling);
        // Stops the test on failure, because the following lines dereference the plan.
        ASSERT_TRUE(plan.has_value()) << error_text(plan);
        EXPECT_EQ(limbs_of(*plan), c.limbs);
        // These parts hold only required hits, so the count equals the size of the part and
        // nothing may be left out.
        EXPECT_EQ(plan->required_count, c.hits.size());
        EXPECT_FALSE(plan->simplified);
        // The verifier gets the same setup, song, hits and ceiling, since the plan holds only
        // indices and ticks derived from them.
        EXPECT_TRUE(verify_drum_limb_plan(c.setup, song, c.hits, c.ceiling, *plan).has_value());
    }
}

TEST(DrumLimbSolver, RecordsTheHiHatDuties) {
    const std::vector<DrumHit> hits = {loud_hit(ClosedHiHat, 1000), loud_hit(OpenHiHat, 2000, 200),
                                       loud_hit(PedalHiHat, 3000), loud_hit(Snare, 3500)};
    const auto plan = solve_drum_limbs(default_setup, drum_test_song(), hits, 120);
    ASSERT_TRUE(plan.has_value()) << error_text(plan);
    ASSERT_EQ(plan->assignments.size(), 4u);
    // Lead and hold are 39 ticks each, so a closed stroke at 1000 claims the pedal from 961 to
    // 1039.
    EXPECT_EQ(plan->assignments[0].duty, (HiHatDuty{HiHatDuty::ClosedStrike{961, 1000, 1039}}));
    // An open hi-hat has the same lead of 39 ticks but lasts for its duration: 2000 + 200 = 2200.
    EXPECT_EQ(plan->assignments[1].duty, (HiHatDuty{HiHatDuty::Open{1961, 2200}}));
    EXPECT_EQ(plan->assignments[2].duty, (HiHatDuty{HiHatDuty::PedalChick{2961, 3000, 3039}}));
    EXPECT_EQ(plan->assignments[2].limb, LeftFoot);
    // A snare makes no demand on the hi-hat, which is stored as an explicit duty and not left out.
    EXPECT_EQ(plan->assignments[3].duty, (HiHatDuty{HiHatDuty::None{}}));

    // Without a pedal there is nothing to press or release, so the duty for the same closed stroke
    // carries no ticks.
    const auto fixed = solve_drum_limbs(no_hihat_pedal, drum_test_song(), std::vector{hits[0]}, 120);
    ASSERT_TRUE(fixed.has_value()) << error_text(fixed);
    EXPECT_EQ(fixed->assignments[0].duty, (HiHatDuty{HiHatDuty::FixedClosed{}}));
}

TEST(DrumLimbSolver, RefusesPartsNoDrummerCanPlay) {
    struct Case {
        const char* name;
        DrummerSetup setup;
        std::vector<DrumHit> hits;
        std::string error;
    };
    // With the hi-hat at 1100 the left foot holds the pedal from 1061, so both kicks fall to the
    // right foot, 100 ticks apart where it needs 135. The pedal chick at 1030 claims from 991,
    // inside the closed stroke's 961 to 1039. The open hi-hat at 1000 rings until 1100, while the
    // closed stroke at 1050 claims from 1011.
    const Case cases[] = {
        {"two kicks 100 ticks apart on one foot",
         default_setup,
         {loud_hit(Kick, 1000), loud_hit(Kick, 1100)},
         "required score has no witness under the declared kit constraints (event 0)"},
        {"the left foot is holding the hi-hat for the second kick",
         double_pedal,
         {loud_hit(Kick, 1000), loud_hit(Kick, 1100), loud_hit(ClosedHiHat, 1100)},
         "required score has no witness under the declared kit constraints (event 0)"},
        {"a pedal chick opens the hi-hat while a closed stroke needs it shut",
         default_setup,
         {loud_hit(ClosedHiHat, 1000), loud_hit(PedalHiHat, 1030)},
         "required score has no witness under the declared kit constraints (event 0)"},
        {"a closed stroke while an open hi-hat still rings",
         default_setup,
         {loud_hit(OpenHiHat, 1000, 100), loud_hit(ClosedHiHat, 1050)},
         "required score has no witness under the declared kit constraints (event 0)"},
        {"the witness names the hit, not the variable",
         default_setup,
         {loud_hit(Snare, 3000), loud_hit(Kick, 1100), loud_hit(Kick, 1000)},
         "required score has no witness under the declared kit constraints (event 2)"},
        {"three hand strokes at once",
         default_setup,
         {loud_hit(Snare, 1000), loud_hit(Ride, 1000), loud_hit(HighTom, 1000)},
         "required score has no witness under the declared kit constraints (event 0)"},
        {"ghost strokes on the bar line, accented or above the ceiling are required",
         default_setup,
         {ghost_hit(Snare, 0),
          [] {
              // The strokes at 0, 50 and 100 all lie within the 106 ticks that one hand needs, so
              // three of them have only two hands. If one were optional, the solver would drop it
              // and succeed, so the refusal shows that all three are required.
              DrumHit h = ghost_hit(Snare, 50);
              h.accent = 1;
              return h;
          }(),
          ghost_hit(Snare, 100, 65)},
         "required score has no witness under the declared kit constraints (event 0)"},
        {"a required pedal hi-hat without a pedal",
         no_hihat_pedal,
         {loud_hit(ClosedHiHat, 500), loud_hit(PedalHiHat, 1000)},
         "event 1 needs hi-hat hardware/state not declared by this setup"},
        {"a required open hi-hat without a pedal",
         no_hihat_pedal,
         {loud_hit(Snare, 500), loud_hit(OpenHiHat, 1000)},
         "event 1 needs hi-hat hardware/state not declared by this setup"},
        {"a choke on the snare",
         default_setup,
         {choke(Snare, 1000)},
         "event 0 uses an unsupported physical choke gesture"},
        {"a choke on the hi-hat",
         default_setup,
         {choke(ClosedHiHat, 1000)},
         "event 0 uses an unsupported physical choke gesture"},
        {"only optional strokes and none playable",
         no_hihat_pedal,
         {ghost_hit(OpenHiHat, 1000), ghost_hit(PedalHiHat, 2000)},
         "no playable strokes remain; an empty result is not successful simplification"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(solve_drum_limbs(c.setup, drum_test_song(), c.hits, 120)), c.error);
    }
}

TEST(DrumLimbSolver, ValidatesSetupBeforeAnythingElse) {
    const std::string bounds = "invalid drummer setup: guard, travel, gesture or work bounds";
    const std::string matrix = "invalid drummer setup: symmetric travel matrix with zero diagonal required";
    struct Case {
        const char* name;
        std::function<void(DrummerSetup&)> change;
        std::string error;
    };
    // The bound cases sit just outside inclusive limits, such as 54 against a minimum of 55 or 501
    // against a maximum of 500, so a limit that slips by one is noticed.
    const Case cases[] = {
        {"hand recovery 54", [](DrummerSetup& s) { s.hand_recovery_ms = 54; }, bounds},
        {"hand recovery 1001", [](DrummerSetup& s) { s.hand_recovery_ms = 1001; }, bounds},
        {"foot recovery 69", [](DrummerSetup& s) { s.foot_recovery_ms = 69; }, bounds},
        {"foot recovery 1001", [](DrummerSetup& s) { s.foot_recovery_ms = 1001; }, bounds},
        {"pedal switch 0", [](DrummerSetup& s) { s.pedal_switch_ms = 0; }, bounds},
        {"pedal switch 501", [](DrummerSetup& s) { s.pedal_switch_ms = 501; }, bounds},
        {"hi-hat lead 0", [](DrummerSetup& s) { s.hihat_lead_ms = 0; }, bounds},
        {"hi-hat lead 501", [](DrummerSetup& s) { s.hihat_lead_ms = 501; }, bounds},
        {"hi-hat hold 0", [](DrummerSetup& s) { s.hihat_hold_ms = 0; }, bounds},
        {"hi-hat hold 1001", [](DrummerSetup& s) { s.hihat_hold_ms = 1001; }, bounds},
        {"choke hold 0", [](DrummerSetup& s) { s.choke_hold_ms = 0; }, bounds},
        {"choke hold 1001", [](DrummerSetup& s) { s.choke_hold_ms = 1001; }, bounds},
        {"ghost ceiling 0", [](DrummerSetup& s) { s.ghost_velocity_ceiling = 0; }, bounds},
        {"ghost ceiling 65", [](DrummerSetup& s) { s.ghost_velocity_ceiling = 65; }, bounds},
        {"work budget 0", [](DrummerSetup& s) { s.work_budget = 0; }, bounds},
        {"work budget above 64,000,000", [](DrummerSetup& s) { s.work_budget = 64'000'001; }, bounds},
        {"bounds come before the matrix",
         [](DrummerSetup& s) {
             // Breaks both rules at once, so the text that comes back shows which check runs
             // first.
             s.hand_recovery_ms = 54;
             s.travel_ms[0][1] = 0;
         },
         bounds},
        {"a zero off the diagonal",
         [](DrummerSetup& s) {
             // Both mirrored entries change, which keeps the matrix symmetric and leaves the zero
             // between two pieces as the only reason to refuse.
             s.travel_ms[2][3] = 0;
             s.travel_ms[3][2] = 0;
         },
         matrix},
        {"an asymmetric entry", [](DrummerSetup& s) { s.travel_ms[5][6] = 30; }, matrix},
        {"a nonzero diagonal", [](DrummerSetup& s) { s.travel_ms[4][4] = 12; }, matrix},
        {"travel above 500 ms",
         [](DrummerSetup& s) {
             // One above the limit of 500, again mirrored so that symmetry cannot be the cause.
             s.travel_ms[0][6] = 501;
             s.travel_ms[6][0] = 501;
         },
         matrix},
    };
    // An invalid song shows that the setup is judged first.
    sequencer::Song broken = drum_test_song();
    broken.length_ticks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(solve_drum_limbs(setup_with(c.change), broken, {}, 120)), c.error);
    }
    // The other side of the same limits: the inclusive maxima, with the ghost ceiling at its
    // minimum of 1 instead, must pass together.
    const DrummerSetup edges = setup_with([](DrummerSetup& s) {
        s.hand_recovery_ms = 1000;
        s.foot_recovery_ms = 1000;
        s.pedal_switch_ms = 500;
        s.hihat_lead_ms = 500;
        s.hihat_hold_ms = 1000;
        s.choke_hold_ms = 1000;
        s.ghost_velocity_ceiling = 1;
        s.work_budget = 64'000'000;
        s.travel_ms[0][6] = 500;
        s.travel_ms[6][0] = 500;
    });
    // No hits are passed, so no stroke can fail under these slow recovery times and the result
    // depends on validation.
    EXPECT_TRUE(solve_drum_limbs(edges, drum_test_song(), {}, 120).has_value());
}

TEST(DrumLimbSolver, ValidatesTheTimeline) {
    const std::string ceiling =
        "invalid drum timeline: invalid generation options: playability tempo ceiling must cover "
        "the song tempo and be at most 320 BPM";
    // Names event 1 because the faulty hit is second in its list, after a valid one, which shows
    // that the loop reports the position it stopped at.
    const std::string bounds_of_event_1 =
        "invalid drum timeline: event 1 must be nonempty and in bounds; zero velocity is only "
        "valid for a choke control";
    sequencer::Song broken = drum_test_song();
    broken.ticks_per_quarter = 0;
    // Taken from the song validator itself, so the test checks that its text is passed on
    // unchanged and does not depend on the wording.
    const std::string broken_text =
        "invalid drum timeline: " + sequencer::to_string(sequencer::validate_song(broken).error());
    // A default stroke here lasts more than 5 ticks and at most 10. Starting at length - 5 it runs
    // past the end and is refused; starting at length - 10, in the last check of this test, it
    // fits.
    const std::uint64_t length = drum_test_song().length_ticks;
    struct Case {
        const char* name;
        sequencer::Song song;
        float ceiling;
        std::vector<DrumHit> hits;
        std::string error;
    };
    const DrumHit fine = loud_hit(Snare, 100);
    // The ceiling cases leave the allowed range on both sides, 119.5 below the song tempo and
    // 320.5 above the limit. NaN is neither below nor above anything, so it needs a case of its
    // own.
    const Case cases[] = {
        {"an invalid song", broken, 120, {fine}, broken_text},
        {"a ceiling below the song tempo", drum_test_song(), 119.5f, {fine}, ceiling},
        {"a ceiling above 320", drum_test_song(), 320.5f, {fine}, ceiling},
        {"a ceiling that is not a number", drum_test_song(), std::nanf(""), {fine}, ceiling},
        {"a hit that ends past the song",
         drum_test_song(),
         120,
         {fine, loud_hit(Snare, length - 5)},
         bounds_of_event_1},
        {"a hit of zero duration", drum_test_song(), 120, {fine, loud_hit(Snare, 200, 0)}, bounds_of_event_1},
        {"a silent stroke that is not a choke",
         drum_test_song(),
         120,
         {fine,
          [] {
              DrumHit h = loud_hit(Snare, 200);
              // The hit keeps its plain articulation, and silence is accepted only for a choke.
              h.velocity = 0;
              return h;
          }()},
         bounds_of_event_1},
        {"a velocity above 127",
         drum_test_song(),
         120,
         {fine,
          [] {
              DrumHit h = loud_hit(Snare, 200);
              // One above the highest velocity a hit may have.
              h.velocity = 128;
              return h;
          }()},
         bounds_of_event_1},
        {"an end that overflows",
         drum_test_song(),
         120,
         {fine, loud_hit(Snare, 200, std::numeric_limits<std::uint64_t>::max())},
         bounds_of_event_1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(solve_drum_limbs(default_setup, c.song, c.hits, c.ceiling)), c.error);
    }
    // The ceiling may lie far above the song tempo, and 320 itself is still allowed.
    EXPECT_TRUE(solve_drum_limbs(default_setup, drum_test_song(), std::vector{fine}, 320).has_value());
    EXPECT_TRUE(
        solve_drum_limbs(default_setup, drum_test_song(), std::vector{loud_hit(Snare, length - 10)}, 120).has_value());
}

TEST(DrumLimbSolver, LimitsTheEventCount) {
    // 4097 hits are refused before the (here invalid) song is looked at.
    sequencer::Song broken = drum_test_song();
    broken.length_ticks = 0;
    const std::vector<DrumHit> too_many(4097, loud_hit(Snare, 0));
    EXPECT_EQ(error_text(solve_drum_limbs(default_setup, broken, too_many, 120)), "drum kit event count exceeds 4096");

    // 4096 soft strokes off the bar lines, each placed against every earlier one.
    const auto song = drum_test_song(4096 * 200 / 3840 + 1);
    std::vector<DrumHit> hits;
    // Starts are 200 ticks apart, more than the 106 one hand needs, so all of them fit. None falls
    // on a bar line, because 100 + 200 * i is never a multiple of 3840, and so none becomes
    // required.
    for (std::uint64_t i = 0; i < 4096; ++i) hits.push_back(ghost_hit(Snare, 100 + 200 * i));
    // 4096 hits form 4096 * 4095 / 2 = 8,386,560 pairs, more than the default budget of 4,000,000,
    // so the test needs the largest budget a setup may have.
    const DrummerSetup roomy = setup_with([](DrummerSetup& s) { s.work_budget = 64'000'000; });
    const auto plan = solve_drum_limbs(roomy, song, hits, 120);
    ASSERT_TRUE(plan.has_value()) << error_text(plan);
    EXPECT_EQ(plan->assignments.size(), 4096u);
    // With no required hits the exact solver has nothing to decide, and the whole plan comes from
    // the greedy stage.
    EXPECT_EQ(plan->required_count, 0u);
    EXPECT_TRUE(verify_drum_limb_plan(roomy, song, hits, 120, *plan).has_value());
}

// Shows which optional stroke loses when limbs are scarce. The table compares hit indices instead
// of limbs, because the question is what was kept.
TEST(DrumLimbSolver, PlacesOptionalStrokesWhereTheyFit) {
    struct Case {
        const char* name;
        DrummerSetup setup;
        std::vector<DrumHit> hits;
        std::vector<std::uint64_t> placed;  // hit indices, in plan order
        std::vector<std::uint64_t> omitted;
        std::uint64_t required_count;
    };
    // In the first case the ghost at 1100 is 100 ticks after one snare and 50 after the other, so
    // neither hand has its 106. In the second the louder ghost at 1060 is tried first and takes
    // the free hand. The one at 1050 is then 50 ticks from the snare and 10 from that ghost, so it
    // is omitted. With equal velocities the ghost at 1050 is tried first, although it stands later
    // in the list.
    const Case cases[] = {
        {"a ghost between two hands' strokes is left out",
         default_setup,
         {loud_hit(Snare, 1000), loud_hit(Snare, 1050), ghost_hit(Snare, 1100)},
         {0, 1},
         {2},
         2},
        {"the louder of two competing ghosts wins the free hand",
         default_setup,
         {loud_hit(Snare, 1000), ghost_hit(Snare, 1050, 30), ghost_hit(Snare, 1060, 50)},
         {0, 2},
         {1},
         1},
        {"equal ghosts: the earlier one wins",
         default_setup,
         {loud_hit(Snare, 1000), ghost_hit(Snare, 1060), ghost_hit(Snare, 1050)},
         {0, 2},
         {1},
         1},
        {"a soft fill stroke is optional",
         default_setup,
         {[] {
              DrumHit h = loud_hit(LowTom, 1000);
              // At 50 the tom is below the ghost ceiling, so its fill flag makes it optional. The
              // ride and the snare on the same tick are required and take both hands.
              h.velocity = 50;
              h.fill = 1;
              return h;
          }(),
          loud_hit(Ride, 1000), loud_hit(Snare, 1000)},
         {1, 2},
         {0},
         2},
        {"an optional open hi-hat without a pedal is left out",
         no_hihat_pedal,
         {loud_hit(Snare, 500), ghost_hit(OpenHiHat, 1000)},
         {0},
         {1},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = drum_test_song();
        const auto plan = solve_drum_limbs(c.setup, song, c.hits, 120);
        ASSERT_TRUE(plan.has_value()) << error_text(plan);
        std::vector<std::uint64_t> placed;
        for (const auto& assignment : plan->assignments) placed.push_back(assignment.hit);
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(plan->omitted, c.omitted);
        EXPECT_EQ(plan->required_count, c.required_count);
        EXPECT_EQ(plan->simplified, !c.omitted.empty());
        // A simplified plan must verify as well, so leaving out an optional hit is not treated as
        // missing coverage.
        EXPECT_TRUE(verify_drum_limb_plan(c.setup, song, c.hits, 120, *plan).has_value());
    }
}

TEST(DrumLimbSolver, AnEmptyPartIsAnEmptyPlan) {
    const auto plan = solve_drum_limbs(default_setup, drum_test_song(), {}, 120);
    ASSERT_TRUE(plan.has_value());
    // Equality with a default plan covers the totals and the simplified flag too. No hits at all
    // is a success, unlike a part whose strokes were all dropped.
    EXPECT_EQ(*plan, DrumLimbPlan{});
    EXPECT_TRUE(verify_drum_limb_plan(default_setup, drum_test_song(), {}, 120, *plan).has_value());
}

TEST(DrumLimbSolver, CountsWorkExactlyAndAppliesNothingWhenItRunsOut) {
    // One snare: 2 candidates, 1 domain read, 2-SAT over 2 literals (4 + 4 + 1 + 2), 1 read-back.
    const auto single = solve_drum_limbs(default_setup, drum_test_song(), std::vector{loud_hit(Snare, 100)}, 120);
    ASSERT_TRUE(single.has_value());
    // The sum is 2 + 1 + 11 + 1, so a charge that is added, lost or moved out of the count changes
    // this number.
    EXPECT_EQ(single->work_used, 15u);

    const auto song = drum_test_song(2);
    const auto hits = dense_drum_groove(2);
    const auto full = solve_drum_limbs(default_setup, song, hits, 120);
    ASSERT_TRUE(full.has_value()) << error_text(full);
    const std::uint64_t used = full->work_used;
    // Steps by one up to a budget of 64 and then by about a sixty-fourth of the budget. The
    // counter thus runs out at many different points of the search without a run for each possible
    // budget.
    for (std::uint64_t budget = 1; budget < used; budget += 1 + budget / 64) {
        SCOPED_TRACE(budget);
        const DrummerSetup tight = setup_with([&](DrummerSetup& s) { s.work_budget = budget; });
        EXPECT_EQ(error_text(solve_drum_limbs(tight, song, hits, 120)),
                  "drum search/verification exceeded its explicit work budget");
    }
    // The loop can step over the last value, so the edge is tested separately: one unit short must
    // fail and the exact amount must do.
    const DrummerSetup just_under = setup_with([&](DrummerSetup& s) { s.work_budget = used - 1; });
    EXPECT_FALSE(solve_drum_limbs(just_under, song, hits, 120).has_value());
    const DrummerSetup exact = setup_with([&](DrummerSetup& s) { s.work_budget = used; });
    // Compares the whole result, so the size of the budget may decide whether a plan is found but
    // not what is in it.
    EXPECT_EQ(solve_drum_limbs(exact, song, hits, 120), full);

    // A dense part far beyond the default budget is refused, not run long.
    const auto long_song = drum_test_song(160);
    const auto long_part = dense_drum_groove(160);
    // Keeps the event count limit out of play, so that the refusal below can come only from the
    // budget.
    ASSERT_LE(long_part.size(), 4096u);
    EXPECT_EQ(error_text(solve_drum_limbs(default_setup, long_song, long_part, 120)),
              "drum search/verification exceeded its explicit work budget");
}

// A plan of a dense groove with every kind of stored choice: hands, feet, hi-hat duties, omissions.
struct GroovePlan {
    // Song and hits are built from the same bar count, so the strokes stay inside the song.
    sequencer::Song song = drum_test_song(4);
    std::vector<DrumHit> hits = dense_drum_groove(4);
    DrumLimbPlan plan;
};

// Song and hits travel with the plan because its assignments are indices into exactly this hit
// list.
GroovePlan solved_groove() {
    GroovePlan groove;
    auto plan = solve_drum_limbs(default_setup, groove.song, groove.hits, 120);
    EXPECT_TRUE(plan.has_value()) << error_text(plan);
    groove.plan = *plan;
    return groove;
}

// Verifies a plan against the groove's own inputs, so a test has to vary only the plan. The setup
// and the ceiling of 120 must stay those used by solved_groove, or the stored duties would no
// longer match.
std::string verify_text(const GroovePlan& groove, const DrumLimbPlan& plan) {
    const auto verified = verify_drum_limb_plan(default_setup, groove.song, groove.hits, 120, plan);
    return verified ? std::string("success") : to_string(verified.error());
}

TEST(DrumLimbPlanVerification, AcceptsWhatTheSolverFound) {
    const GroovePlan groove = solved_groove();
    // Also guards the fixture: the corruption tests need a plan that has both required strokes and
    // omissions.
    EXPECT_TRUE(groove.plan.simplified);
    EXPECT_GT(groove.plan.required_count, 0u);
    EXPECT_EQ(verify_text(groove, groove.plan), "success");
}

TEST(DrumLimbPlanVerification, RefusesEveryCorruptedLimb) {
    // Snares 100 ticks apart alternate hands: moving any one to the other hand collides with a
    // neighbour, and a foot is never a snare's limb.
    const auto song = drum_test_song();
    std::vector<DrumHit> hits;
    // Starts run from 1000 to 2100, so each snare has at least one neighbour 100 ticks away, under
    // the 106 one hand needs.
    for (std::uint64_t i = 0; i < 12; ++i) hits.push_back(loud_hit(Snare, 1000 + 100 * i));
    const auto plan = solve_drum_limbs(default_setup, song, hits, 120);
    ASSERT_TRUE(plan.has_value()) << error_text(plan);
    for (std::size_t i = 0; i < plan->assignments.size(); ++i) {
        SCOPED_TRACE(i);
        DrumLimbPlan swapped = *plan;
        Limb& limb = swapped.assignments[i].limb;
        // Either hand is a legal limb for a snare, so the limb check passes and the conflict check
        // has to find the collision.
        limb = limb == LeftHand ? RightHand : LeftHand;
        const auto collided = verify_drum_limb_plan(default_setup, song, hits, 120, swapped);
        ASSERT_FALSE(collided.has_value());
        EXPECT_EQ(to_string(collided.error()), "invalid drum witness: recovery, travel, or hi-hat conflict");

        DrumLimbPlan footed = *plan;
        // A foot fails the check of the stroke's own limb, which has a different text from a
        // collision with a neighbour.
        footed.assignments[i].limb = LeftFoot;
        const auto wrong_limb = verify_drum_limb_plan(default_setup, song, hits, 120, footed);
        ASSERT_FALSE(wrong_limb.has_value());
        EXPECT_EQ(to_string(wrong_limb.error()), "invalid drum witness: duplicate, limb, or hi-hat duty");
    }
}

TEST(DrumLimbPlanVerification, RefusesEveryCorruptedAssignmentOfAGroove) {
    const GroovePlan groove = solved_groove();
    const std::string duty_text = "invalid drum witness: duplicate, limb, or hi-hat duty";
    for (std::size_t i = 0; i < groove.plan.assignments.size(); ++i) {
        SCOPED_TRACE(i);
        const DrumLimbAssignment& original = groove.plan.assignments[i];

        DrumLimbPlan removed = groove.plan;
        // The hit is now neither placed nor omitted, so the plan no longer accounts for the whole
        // score.
        removed.assignments.erase(removed.assignments.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_EQ(verify_text(groove, removed), "invalid drum witness: score coverage");

        DrumLimbPlan out_of_range = groove.plan;
        // The size of the hit list is the first index past its end.
        out_of_range.assignments[i].hit = groove.hits.size();
        EXPECT_EQ(verify_text(groove, out_of_range), "invalid drum witness: event index");

        DrumLimbPlan wrong_limb = groove.plan;
        // A hand becomes a foot and a foot becomes a hand, so the change is always to the wrong
        // kind of limb.
        wrong_limb.assignments[i].limb = is_hand(original.limb) ? RightFoot : LeftHand;
        if (groove.hits[original.hit].kind != Kick) {
            EXPECT_EQ(verify_text(groove, wrong_limb), duty_text);
        }

        DrumLimbPlan wrong_duty = groove.plan;
        // A stroke without a hi-hat duty gets one and a stroke with a duty loses it, so the stored
        // duty cannot match the one derived from the hit.
        wrong_duty.assignments[i].duty = std::holds_alternative<HiHatDuty::None>(original.duty.value)
                                             ? HiHatDuty{HiHatDuty::Open{0, 1}}
                                             : HiHatDuty{HiHatDuty::None{}};
        EXPECT_EQ(verify_text(groove, wrong_duty), duty_text);

        if (const auto* closed = std::get_if<HiHatDuty::ClosedStrike>(&original.duty.value)) {
            // Each copy moves one of the three ticks by one, which shows that a stored duty must
            // match exactly.
            for (const auto& shifted : {HiHatDuty::ClosedStrike{closed->from + 1, closed->strike, closed->until},
                                        HiHatDuty::ClosedStrike{closed->from, closed->strike + 1, closed->until},
                                        HiHatDuty::ClosedStrike{closed->from, closed->strike, closed->until + 1}}) {
                DrumLimbPlan moved = groove.plan;
                moved.assignments[i].duty = HiHatDuty{shifted};
                EXPECT_EQ(verify_text(groove, moved), duty_text);
            }
        }

        // Begins at the second assignment because it copies the one before it. The number of
        // assignments does not change, so a check of totals alone would miss this.
        if (i > 0) {
            DrumLimbPlan duplicated = groove.plan;
            duplicated.assignments[i] = duplicated.assignments[i - 1];
            EXPECT_EQ(verify_text(groove, duplicated), duty_text);
        }
    }
}

TEST(DrumLimbPlanVerification, RefusesCorruptedOmissionsAndTotals) {
    const GroovePlan groove = solved_groove();
    // The cases below read the first omission and remove the last one, so the list must not be
    // empty.
    ASSERT_FALSE(groove.plan.omitted.empty());
    const std::string omitted_text = "invalid drum witness: omitted required or duplicate event";
    const std::string coverage = "invalid drum witness: score coverage";
    struct Case {
        const char* name;
        std::function<void(DrumLimbPlan&)> change;
        std::string error;
    };
    // Wrong entries in the omitted list get the omission text, while a missing entry or a wrong
    // total gets the coverage text. The stored work of 4,000,001 is one above the default budget.
    const Case cases[] = {
        {"an omitted hit listed twice", [](DrumLimbPlan& p) { p.omitted.push_back(p.omitted.front()); }, omitted_text},
        {"a placed hit listed as omitted", [](DrumLimbPlan& p) { p.omitted.push_back(p.assignments.front().hit); },
         omitted_text},
        {"a required hit omitted instead of placed",
         [](DrumLimbPlan& p) {
             // The index must be copied before the erase, which removes the assignment it is read
             // from.
             p.omitted.push_back(p.assignments.front().hit);
             p.assignments.erase(p.assignments.begin());
         },
         omitted_text},
        {"an omitted index out of range", [&](DrumLimbPlan& p) { p.omitted.push_back(groove.hits.size()); },
         omitted_text},
        {"an omitted hit dropped from the list", [](DrumLimbPlan& p) { p.omitted.pop_back(); }, coverage},
        {"a wrong required count", [](DrumLimbPlan& p) { p.required_count += 1; }, coverage},
        {"a wrong simplified flag", [](DrumLimbPlan& p) { p.simplified = false; }, coverage},
        {"work above the budget", [](DrumLimbPlan& p) { p.work_used = 4'000'001; }, coverage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case corrupts a fresh copy, so the changes do not add up from one case to the next.
        DrumLimbPlan plan = groove.plan;
        c.change(plan);
        EXPECT_EQ(verify_text(groove, plan), c.error);
    }
    DrumLimbPlan at_budget = groove.plan;
    // The stored work is held against the budget and not against the solver's real count, so a
    // value equal to the budget passes.
    at_budget.work_used = 4'000'000;
    EXPECT_EQ(verify_text(groove, at_budget), "success");
}

TEST(DrumLimbPlanVerification, RunsTheSameValidationOnItsOwnBudget) {
    const GroovePlan groove = solved_groove();
    // 54 ms is one below the minimum, so the setup's own error must come back even though the plan
    // is good under the default setup.
    const DrummerSetup slow = setup_with([](DrummerSetup& s) { s.hand_recovery_ms = 54; });
    const auto refused = verify_drum_limb_plan(slow, groove.song, groove.hits, 120, groove.plan);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(to_string(refused.error()), "invalid drummer setup: guard, travel, gesture or work bounds");

    // Verification spends its own work on re-proving; a budget too small for that fails.
    const DrummerSetup tight = setup_with([](DrummerSetup& s) { s.work_budget = 100; });
    DrumLimbPlan cheap = groove.plan;
    // A stored count of 1 is within the budget of 100, so the stored total cannot cause the
    // refusal. What runs out is the verifier's own counter.
    cheap.work_used = 1;
    const auto exhausted = verify_drum_limb_plan(tight, groove.song, groove.hits, 120, cheap);
    ASSERT_FALSE(exhausted.has_value());
    EXPECT_EQ(exhausted.error().kind, DrumKitError::Kind::WorkBudgetExceeded);
}

TEST(DrumKitError, RendersTheFixedTexts) {
    using Kind = DrumKitError::Kind;
    struct Case {
        DrumKitError error;
        const char* text;
    };
    // One row for each kind that to_string handles. The kinds that print an index get different
    // ones, 7, 8 and 9, and the three that print a detail get x, y and z, so a field used in the
    // wrong place would show.
    const Case cases[] = {
        {{Kind::InvalidSetup, "x", 0}, "invalid drummer setup: x"},
        {{Kind::InvalidTimeline, "y", 0}, "invalid drum timeline: y"},
        {{Kind::EventCountExceeded, {}, 0}, "drum kit event count exceeds 4096"},
        {{Kind::HiHatHardwareMissing, {}, 7}, "event 7 needs hi-hat hardware/state not declared by this setup"},
        {{Kind::UnsupportedChoke, {}, 8}, "event 8 uses an unsupported physical choke gesture"},
        {{Kind::NoWitness, {}, 9}, "required score has no witness under the declared kit constraints (event 9)"},
        {{Kind::WorkBudgetExceeded, {}, 0}, "drum search/verification exceeded its explicit work budget"},
        {{Kind::InvalidWitness, "z", 0}, "invalid drum witness: z"},
        {{Kind::EmptyResult, {}, 0}, "no playable strokes remain; an empty result is not successful simplification"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_string(c.error), c.text);
}

}  // namespace
}  // namespace tarvel::arranger
