/*
 * Table-driven tests of the guitar setup and configuration validators. Each row names a case,
 * mutates a fresh standard object through a lambda and gives the expected error text, with an
 * empty text standing for acceptance. Setup rows run through expect_setup_case, while
 * configuration rows have their own loop because that validator reports plain strings. Rows sit on
 * both sides of a bound, and rows with several faults at once pin the order of the checks: touch,
 * groove, neck, then hand, with the revision rules ahead of them all.
 */
#include "arranger-core/style/options/guitar_setup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace tarvel::arranger {
namespace {

// These texts are compared for exact equality with the validator's error, so a change of wording
// there must be made here too.
constexpr std::string_view touch = "intensity/fill must be finite in0..=1";
constexpr std::string_view groove = "invalid shared groove feel";
constexpr std::string_view neck = "invalid six-string pitch/capo/neck/span bounds";
constexpr std::string_view hand = "invalid declared hand recovery/preparation bounds";
constexpr std::string_view valid = "";

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The configuration the options builder writes for the guitar role.
GuitarConfiguration standard_configuration() {
    GuitarConfiguration configuration;
    // This is the only departure from the struct defaults, which leave the mode at
    // no_playing_mode. It matters for revision 1, which rejects an explicit mode.
    configuration.setup.playing_mode = 5;
    return configuration;
}

rhythm::GrooveFeel swing(float ratio) { return {rhythm::GrooveKind::Swing, ratio}; }

struct SetupCase {
    std::string_view name;
    std::function<void(GuitarSetup&)> change;
    std::string_view message;  // empty = valid
};

// Every call starts from a new standard setup, so one row's change cannot leak into the next. A
// failed ASSERT here returns from this helper only, so the caller's loop still runs the remaining
// rows.
void expect_setup_case(const SetupCase& c) {
    SCOPED_TRACE(c.name);
    GuitarSetup setup = standard_configuration().setup;
    c.change(setup);
    const auto result = validate_guitar_setup(setup);
    if (c.message.empty()) {
        ASSERT_TRUE(result.has_value()) << format_guitar_error(result.error());
        // A NaN field (an unread straight ratio) makes a setup unequal even to itself.
        if (setup == setup) {
            EXPECT_EQ(*result, setup);
        }
        return;
    }
    // Must stop here on an unexpected success, because reading error() from a result that holds a
    // value is undefined.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (GuitarError{GuitarError::Options{c.message}}));
}

// Both ends of 0..=1 are accepted, and nextafter supplies the smallest float above 1. NaN needs
// its own rows because every ordered comparison with it is false, so a test of the form "below 0
// or above 1" would let it through.
TEST(GuitarSetup, TouchLevelsAreFiniteUnitValuesCheckedFirst) {
    const SetupCase cases[] = {
        {"standard", [](GuitarSetup&) {}, valid},
        {"intensity 0", [](GuitarSetup& s) { s.intensity = 0.0f; }, valid},
        {"intensity 1", [](GuitarSetup& s) { s.intensity = 1.0f; }, valid},
        {"intensity -0.01", [](GuitarSetup& s) { s.intensity = -0.01f; }, touch},
        {"intensity above 1", [](GuitarSetup& s) { s.intensity = std::nextafter(1.0f, 2.0f); }, touch},
        {"intensity NaN", [](GuitarSetup& s) { s.intensity = nan; }, touch},
        {"fill 1", [](GuitarSetup& s) { s.fill = 1.0f; }, valid},
        {"fill infinite", [](GuitarSetup& s) { s.fill = std::numeric_limits<float>::infinity(); }, touch},
        {"fill -0.01", [](GuitarSetup& s) { s.fill = -0.01f; }, touch},
        {"NaN intensity before every other fault",
         [](GuitarSetup& s) {
             // Breaks one field for each of the four error texts, so getting the touch text shows
             // that this check runs first.
             s.intensity = nan;
             s.groove_feel = swing(nan);
             s.capo = 13;
             s.min_gate_ms = 0;
         },
         touch},
    };
    for (const SetupCase& c : cases) expect_setup_case(c);
}

// A swing ratio must lie in 1..=3, ends included. Straight and triplet feels pass with ratios
// outside that range, which shows that their ratio is not checked.
TEST(GuitarSetup, OnlyASwingFeelNeedsARatio) {
    const SetupCase cases[] = {
        {"none", [](GuitarSetup& s) { s.groove_feel.reset(); }, valid},
        {"swing 1", [](GuitarSetup& s) { s.groove_feel = swing(1.0f); }, valid},
        {"swing 3", [](GuitarSetup& s) { s.groove_feel = swing(3.0f); }, valid},
        {"swing 3.0001", [](GuitarSetup& s) { s.groove_feel = swing(3.0001f); }, groove},
        {"swing below 1", [](GuitarSetup& s) { s.groove_feel = swing(std::nextafter(1.0f, 0.0f)); }, groove},
        {"swing NaN", [](GuitarSetup& s) { s.groove_feel = swing(nan); }, groove},
        {"straight NaN",
         [](GuitarSetup& s) {
             // The NaN survives into the accepted setup, so this row takes the path in
             // expect_setup_case that skips the equality check.
             s.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Straight, nan};
         },
         valid},
        {"triplet 0",
         [](GuitarSetup& s) {
             s.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 0.0f};
         },
         valid},
        {"groove before neck",
         [](GuitarSetup& s) {
             // 4.0 is past the swing limit of 3 and capo 13 is past the neck limit, so the
             // reported text shows which check comes first.
             s.groove_feel = swing(4.0f);
             s.capo = 13;
         },
         groove},
    };
    for (const SetupCase& c : cases) expect_setup_case(c);
}

// The capo is limited to 12, and capo plus highest fret to 24, since fret numbers are relative to
// the capo. With the default highest fret of 12, capo 12 gives exactly 24 and passes; raising the
// highest fret to 13 gives 25 and fails. Open strings are tried at index 0 and index 5 so that
// both ends of the array are covered.
TEST(GuitarSetup, NeckBoundsHoldAtTheirEdges) {
    const SetupCase cases[] = {
        {"capo 12, window 0..=12", [](GuitarSetup& s) { s.capo = 12; }, valid},
        {"capo 12, highest 13",
         [](GuitarSetup& s) {
             s.capo = 12;
             s.highest_fret = 13;
         },
         neck},
        {"capo 13",
         [](GuitarSetup& s) {
             s.capo = 13;
             // Lowering the window to fret 0 keeps the total at 13, well under 24, so only the
             // capo's own limit can reject this row.
             s.highest_fret = 0;
         },
         neck},
        {"highest 24 without capo", [](GuitarSetup& s) { s.highest_fret = 24; }, valid},
        {"highest 25 without capo", [](GuitarSetup& s) { s.highest_fret = 25; }, neck},
        {"lowest equals highest", [](GuitarSetup& s) { s.lowest_fret = 12; }, valid},
        {"lowest above highest", [](GuitarSetup& s) { s.lowest_fret = 13; }, neck},
        {"span 1", [](GuitarSetup& s) { s.max_fret_span = 1; }, valid},
        {"span 5", [](GuitarSetup& s) { s.max_fret_span = 5; }, valid},
        {"span 0", [](GuitarSetup& s) { s.max_fret_span = 0; }, neck},
        {"span 6", [](GuitarSetup& s) { s.max_fret_span = 6; }, neck},
        {"strings 2", [](GuitarSetup& s) { s.min_voiced_strings = 2; }, valid},
        {"strings 6", [](GuitarSetup& s) { s.min_voiced_strings = 6; }, valid},
        {"strings 1", [](GuitarSetup& s) { s.min_voiced_strings = 1; }, neck},
        {"strings 7", [](GuitarSetup& s) { s.min_voiced_strings = 7; }, neck},
        {"open string 24", [](GuitarSetup& s) { s.open_strings[0] = 24; }, valid},
        {"open string 23", [](GuitarSetup& s) { s.open_strings[0] = 23; }, neck},
        {"open string 96", [](GuitarSetup& s) { s.open_strings[5] = 96; }, valid},
        {"open string 97 on the last string", [](GuitarSetup& s) { s.open_strings[5] = 97; }, neck},
        {"open 96 with capo 12 and highest 20",
         [](GuitarSetup& s) {
             // 96 + 12 + 20 is 128, one past the top MIDI pitch of 127. The fret total of 32 is
             // also beyond the 24 allowed.
             s.open_strings[3] = 96;
             s.capo = 12;
             s.highest_fret = 20;
         },
         neck},
        {"open 96 reaching pitch 120",
         [](GuitarSetup& s) {
             // The highest open pitch meets the largest fret total here: 4 + 20 is 24, and 96 + 24
             // is 120, which still fits in MIDI range.
             s.open_strings[3] = 96;
             s.capo = 4;
             s.highest_fret = 20;
         },
         valid},
        {"neck before hand",
         [](GuitarSetup& s) {
             s.max_fret_span = 0;
             s.preparation_ms = 0;
         },
         neck},
    };
    for (const SetupCase& c : cases) expect_setup_case(c);
}

struct HandBoundCase {
    std::string_view name;
    // A pointer to member lets one row name the field to set, so the same four probes serve all
    // the hand bounds. It can only point at 16-bit fields.
    std::uint16_t GuitarSetup::*field;
    std::uint16_t lowest;
    std::uint16_t highest;
};

// Each row expands to four setups: both limits, and one step outside each. For min_gate_ms these
// are 20 and 500, which pass, and 19 and 501, which give the hand text.
TEST(GuitarSetup, HandBoundsAcceptTheirRangeAndNothingBeyond) {
    const HandBoundCase cases[] = {
        {"min_gate_ms", &GuitarSetup::min_gate_ms, 20, 500},
        {"sweep_ms_per_string", &GuitarSetup::sweep_ms_per_string, 2, 30},
        {"recovery_ms", &GuitarSetup::recovery_ms, 25, 500},
        {"recovery_ms_per_string", &GuitarSetup::recovery_ms_per_string, 1, 30},
        {"shift_ms_per_fret", &GuitarSetup::shift_ms_per_fret, 5, 80},
        {"finger_change_ms", &GuitarSetup::finger_change_ms, 2, 30},
        {"preparation_ms", &GuitarSetup::preparation_ms, 2, 50},
    };
    for (const HandBoundCase& c : cases) {
        const auto field = c.field;
        // The inner lambda copies the field and the value because it is stored in a std::function
        // and runs after this outer call has returned; a reference to the parameter would dangle.
        const auto with = [field](std::uint16_t value) { return [field, value](GuitarSetup& s) { s.*field = value; }; };
        const std::string name(c.name);
        // The concatenated name is a temporary that SetupCase only views. It lives until the end
        // of this statement, so the case must be used here and not kept in a variable.
        expect_setup_case({name + " lowest", with(c.lowest), valid});
        expect_setup_case({name + " highest", with(c.highest), valid});
        // The subtraction happens in int and is cast back. The smallest lower limit in the table
        // is 1, which gives 0 here, so nothing wraps.
        expect_setup_case({name + " below", with(static_cast<std::uint16_t>(c.lowest - 1)), hand});
        expect_setup_case({name + " above", with(static_cast<std::uint16_t>(c.highest + 1)), hand});
    }
}

// The setup validator lets these fields through at any value, even a playing mode beyond
// no_playing_mode. Range checks on the coded bytes belong to check_generation_option_bytes.
TEST(GuitarSetup, FlagsAndModesAreNotBounded) {
    const SetupCase cases[] = {
        {"no barre", [](GuitarSetup& s) { s.barre_allowed = 0; }, valid},
        {"not looping", [](GuitarSetup& s) { s.loops = 0; }, valid},
        {"any seed", [](GuitarSetup& s) { s.seed = ~std::uint64_t{0}; }, valid},
        {"playing mode 255", [](GuitarSetup& s) { s.playing_mode = 255; }, valid},
    };
    for (const SetupCase& c : cases) expect_setup_case(c);
}

struct ConfigurationCase {
    std::string_view name;
    std::function<void(GuitarConfiguration&)> change;
    std::string_view error;  // empty = valid
};

TEST(GuitarConfiguration, RevisionRulesComeBeforeTheSetup) {
    constexpr std::string_view revision = "unsupported guitar configuration revision";
    // Turns the standard configuration into one that revision 1 accepts, by clearing the renderer
    // and playing mode it starts with. Rows that break one rule call this first and then change
    // their field, as the reverse order would overwrite the change.
    const auto legacy = [](GuitarConfiguration& c) {
        c.revision = 1;
        c.renderer = 0;
        c.setup.playing_mode = no_playing_mode;
        c.setup.hand_position = 0;
    };
    const ConfigurationCase cases[] = {
        {"standard revision 2", [](GuitarConfiguration&) {}, valid},
        {"revision 2 with any hand, mode and renderer",
         [](GuitarConfiguration& c) {
             // Revision 2 places no limit on these three fields, while revision 1 demands a fixed
             // value for each.
             c.setup.hand_position = 3;
             c.setup.playing_mode = 7;
             c.renderer = 9;
         },
         valid},
        {"legacy revision 1", legacy, valid},
        {"revision 1 with playing mode 4",
         [&](GuitarConfiguration& c) {
             legacy(c);
             c.setup.playing_mode = 4;
         },
         revision},
        {"revision 1 with renderer 2",
         [&](GuitarConfiguration& c) {
             legacy(c);
             c.renderer = 2;
         },
         revision},
        {"revision 1 with hand position 1",
         [&](GuitarConfiguration& c) {
             legacy(c);
             c.setup.hand_position = 1;
         },
         revision},
        {"revision 0", [](GuitarConfiguration& c) { c.revision = 0; }, revision},
        {"revision 3", [](GuitarConfiguration& c) { c.revision = 3; }, revision},
        {"revision before setup",
         [](GuitarConfiguration& c) {
             c.revision = 3;
             c.setup.intensity = nan;
         },
         revision},
        {"setup error rendered with its prefix", [](GuitarConfiguration& c) { c.setup.finger_change_ms = 1; },
         "guitar options: invalid declared hand recovery/preparation bounds"},
        {"legacy setup error",
         [&](GuitarConfiguration& c) {
             // The revision rules hold here, so the error can only come from the setup, which
             // shows that revision 1 does not bypass the neck bounds.
             legacy(c);
             c.setup.open_strings[2] = 23;
         },
         "guitar options: invalid six-string pitch/capo/neck/span bounds"},
    };
    // Unlike in expect_setup_case, a failed ASSERT here leaves the whole test and skips the later
    // rows. The equality check needs no NaN guard because no accepted row holds a NaN.
    for (const ConfigurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuitarConfiguration configuration = standard_configuration();
        c.change(configuration);
        const auto result = validate_guitar_configuration(configuration);
        if (c.error.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(*result, configuration);
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }
}

}  // namespace
}  // namespace tarvel::arranger
