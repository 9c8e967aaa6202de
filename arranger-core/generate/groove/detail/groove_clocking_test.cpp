/*
 * Checks what render_groove_segment makes of a drum program, and the smaller pieces around it: bar
 * ranges, event order and event velocity. A rendering test builds a state with state_for and a
 * segment with segment_over, changes the fields it is about, passes both through render, and picks
 * start times out of the events with starts_of for expect_times to compare. For programs with a
 * sixteenth table in groove_patterns.cpp, the expected second is the step divided by four, so step
 * 14 lands at 3.5. Tests share no state, so they can run in any order.
 */
#include "arranger-core/generate/groove/groove_clocking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tarvel::arranger {
namespace {

using enum DrumKind;

// At 60 BPM one beat is one second, so event seconds read as beat positions.
DrumProgramState state_for(std::uint8_t program, std::uint8_t subdivision) {
    DrumProgramState state;
    // A stroke whose kind is not in the kit is never emitted, so the kit starts with kinds 0 to 9
    // and a test that wants fewer takes them out itself.
    for (std::uint8_t kind = 0; kind <= 9; ++kind) state.kit_kinds.push_back(static_cast<DrumKind>(kind));
    state.tempo = 60.0f;
    state.program = program;
    state.subdivision = subdivision;
    // Intensity 1 leaves the table velocities unscaled, which lets tests compare them directly: a
    // 0.62 hat stays 0.62.
    state.intensity = 1.0f;
    // Ghost strokes are still softened at this setting, because their level is capped at 0.85: a
    // 0.38 ghost comes out at 0.323.
    state.ghost_level = 1.0f;
    return state;
}

// The phrase covers exactly the segment. Role 5 is passed through to the events, and since it is
// neither 3 nor 4 it does not open the hats of program 6.
GrooveSegment segment_over(float start, float end, bool first = false) {
    return GrooveSegment{.label = "C",
                         .start = start,
                         .end = end,
                         .text = "A",
                         .role = 5,
                         .first = first,
                         .phrase = PhraseAnchor{start, end}};
}

// A failed render is recorded with its error text and then yields an empty list, so the calling
// test goes on and its own checks run against no events. ASSERT_TRUE cannot be used here, because
// it returns without a value and this function has to return one.
std::vector<GrooveEvent> render(const GrooveSegment& segment, const DrumProgramState& state) {
    auto result = render_groove_segment(segment, state);
    EXPECT_TRUE(result.has_value()) << (result ? "" : to_string(result.error()));
    return result ? result->events : std::vector<GrooveEvent>{};
}

// Keeps the order of the events, so comparing the result with an ascending list also checks that
// the renderer sorted them. Without an articulation, ghosts and accents of the same kind are
// returned together.
std::vector<float> starts_of(const std::vector<GrooveEvent>& events, DrumKind kind,
                             std::optional<std::uint8_t> articulation = std::nullopt) {
    std::vector<float> starts;
    for (const GrooveEvent& event : events) {
        if (event.kind == kind && (!articulation || event.articulation == *articulation)) starts.push_back(event.start);
    }
    return starts;
}

// The size check must come first, as the loop indexes both lists by the expected size. Its ASSERT
// leaves only this helper, so the calling test continues after a mismatch.
void expect_times(const std::vector<float>& actual, const std::vector<double>& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    // Event times are floats while the expected ones are doubles, so values such as 2/3 can only
    // match within a tolerance.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << " #" << i;
}

TEST(GrooveClocking, RockBackbeatEighthsAndSwing) {
    DrumProgramState state = state_for(1, 2);
    const auto straight = render(segment_over(0.0f, 4.0f), state);
    expect_times(starts_of(straight, ClosedHiHat), {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5}, "hats");
    // Kick steps 0, 8 and 14 of the sixteenth table divide by four into beats 0, 2 and 3.5.
    expect_times(starts_of(straight, Kick), {0, 2, 3.5}, "kicks");
    expect_times(starts_of(straight, Snare), {1, 3}, "snares");
    for (const GrooveEvent& event : straight) {
        if (event.kind == ClosedHiHat) {
            EXPECT_FLOAT_EQ(event.velocity, 0.62f);
        }
        if (event.kind == Snare) {
            EXPECT_EQ(event.accent, 1);
            EXPECT_EQ(event.articulation, drum_articulation::accent);
        }
        EXPECT_EQ(event.label, "C");
        EXPECT_EQ(event.text, std::optional<std::string>("A"));
        EXPECT_EQ(event.role, 5);
    }

    // Swing is a share of one subdivision step. At two steps per beat a step lasts 0.5, so 0.2
    // delays each offbeat hat by 0.1: 0.5 becomes 0.6.
    state.swing = 0.2f;
    const auto swung = render(segment_over(0.0f, 4.0f), state);
    expect_times(starts_of(swung, ClosedHiHat), {0, 0.6, 1, 1.6, 2, 2.6, 3, 3.6}, "swung hats");
    // The kick at 3.5 shares its grid position with an offbeat hat, yet only the hat moves, to
    // 3.6. This guards against swinging the kick and snare along with the cymbal line.
    expect_times(starts_of(swung, Kick), {0, 2, 3.5}, "kicks stay");
    expect_times(starts_of(swung, Snare), {1, 3}, "snares stay");
}

TEST(GrooveClocking, GhostStrokesNeedAFineEnoughSubdivision) {
    struct Case {
        const char* name;
        std::uint8_t program;
        std::uint8_t subdivision;
        std::vector<double> ghost_snares;
    };
    // Program 2 has its ghosts on sixteenths 3, 7, 11 and 15, which eighths cannot reach. Program
    // 8 has them on even sixteenths, so eighths are enough: steps 0, 2, 6, 8, 10 and 14 become 0,
    // 0.5, 1.5, 2, 2.5 and 3.5. At one step per beat even the ghosts on beats 0 and 2 are expected
    // to go.
    const Case cases[] = {
        {"funk at eighths drops its ghosts", 2, 2, {}},
        {"funk at sixteenths plays them", 2, 4, {0.75, 1.75, 2.75, 3.75}},
        {"train keeps its ghosts at eighths", 8, 2, {0, 0.5, 1.5, 2, 2.5, 3.5}},
        {"train at a single step loses them", 8, 1, {}},
    };
    for (const Case& c : cases) {
        const auto events = render(segment_over(0.0f, 4.0f), state_for(c.program, c.subdivision));
        // The articulation filter matters, since both programs also play accented snares on beats
        // 1 and 3. An empty expectation means no ghosts, not a silent snare.
        expect_times(starts_of(events, Snare, drum_articulation::ghost), c.ghost_snares, c.name);
    }
}

TEST(GrooveClocking, CountryTrainNeverPlaysCymbals) {
    for (const std::uint8_t subdivision : {1, 2, 4, 8, 16}) {
        const auto events = render(segment_over(0.0f, 8.0f), state_for(8, subdivision));
        // PedalHiHat is left out of these checks on purpose: program 8 plays it on its backbeats,
        // steps 4 and 12.
        for (const GrooveEvent& event : events) {
            EXPECT_NE(event.kind, ClosedHiHat);
            EXPECT_NE(event.kind, OpenHiHat);
            EXPECT_NE(event.kind, Ride);
        }
    }
}

TEST(GrooveClocking, JazzRideProgramSkipsTheMiddleTriplet) {
    struct Case {
        const char* name;
        std::optional<rhythm::GrooveFeel> feel;
        std::vector<double> rides;
    };
    // The program is written in triplets: a straight feel takes it back to straight eighths.
    const Case cases[] = {
        {"no feel keeps the triplet grid", std::nullopt, {0, 2.0 / 3, 1, 5.0 / 3}},
        {"a triplet feel maps it onto itself",
         rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f},
         {0, 2.0 / 3, 1, 5.0 / 3}},
        {"a straight feel plays it on eighths",
         rhythm::GrooveFeel{rhythm::GrooveKind::Straight, 1.0f},
         {0, 0.5, 1, 1.5}},
    };
    for (const Case& c : cases) {
        // Three steps per beat match the triplet table of program 3. Two beats cover grid steps 0
        // to 5, of which 1 and 4 have no ride, leaving 0, 2, 3 and 5.
        DrumProgramState state = state_for(3, 3);
        state.groove_feel = c.feel;
        const auto events = render(segment_over(0.0f, 2.0f), state);
        expect_times(starts_of(events, Ride), c.rides, c.name);
        std::vector<float> velocities;
        for (const GrooveEvent& event : events) {
            if (event.kind == Ride) velocities.push_back(event.velocity);
        }
        // The feel may move strokes but must not change which velocity each one gets. Only step 0
        // is loud here; the next 0.70 ride is step 6, which falls on the excluded end of the
        // segment. Exact comparison works because intensity is 1.
        EXPECT_EQ(velocities, (std::vector<float>{0.70f, 0.50f, 0.50f, 0.50f})) << c.name;
    }
}

TEST(GrooveClocking, JazzComboSwingsAndMovesItsCompingSnare) {
    // Both tables in groove_patterns.cpp return nothing for program 9, so none of these strokes
    // come from them. The offbeats fall on 2/3 of a beat although the subdivision is 2 and neither
    // swing nor a feel is set.
    const auto events = render(segment_over(0.0f, 8.0f), state_for(9, 2));
    const double swung = 2.0 / 3;
    expect_times(starts_of(events, Ride), {0, 1, 1 + swung, 2, 3, 3 + swung, 4, 5, 5 + swung, 6, 7, 7 + swung}, "ride");
    expect_times(starts_of(events, PedalHiHat), {1, 3, 5, 7}, "pedal hi-hat");
    expect_times(starts_of(events, Kick), {0, 1, 2, 3, 4, 5, 6, 7}, "feathered kick");
    // Bar 0 comps after beat 2, bar 1 after beat 3.
    expect_times(starts_of(events, Snare), {1 + swung, 6 + swung}, "comping snare");
    for (const GrooveEvent& event : events) {
        if (event.kind == Kick) {
            // The first beat of each bar, at seconds 0 and 4, is feathered slightly louder than
            // the other beats.
            EXPECT_FLOAT_EQ(event.velocity, event.start == 0.0f || event.start == 4.0f ? 0.24f : 0.19f);
        }
    }
}

TEST(GrooveClocking, OpeningCrashOnlyOnTheFirstSegmentOfAKitWithACrash) {
    struct Case {
        const char* name;
        std::uint8_t program;
        bool first;
        std::uint8_t crash_flag;
        bool kit_has_crash;
        std::optional<double> crash_end;
    };
    // A crash needs all three conditions: the first segment, a crash flag of 1 and a Crash in the
    // kit. Each of the last three rows takes away one of them. The first two rows show that a
    // crash is also shorter in program 9 than on the step grid.
    const Case cases[] = {
        {"step grid, first segment", 1, true, 1, true, 0.1625},
        {"jazz, first segment", 9, true, 1, true, 0.06},
        {"later segment", 1, false, 1, true, std::nullopt},
        {"program without a crash", 1, true, 0, true, std::nullopt},
        {"kit without a crash", 1, true, 1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        DrumProgramState state = state_for(c.program, 2);
        state.crash = c.crash_flag;
        if (!c.kit_has_crash) std::erase(state.kit_kinds, Crash);
        const auto events = render(segment_over(0.0f, 4.0f, c.first), state);
        std::vector<GrooveEvent> crashes;
        std::ranges::copy_if(events, std::back_inserter(crashes), [](const GrooveEvent& e) { return e.kind == Crash; });
        // An empty crash_end stands for no crash at all, and the checks below must then be skipped
        // because they read crashes[0].
        if (!c.crash_end) {
            EXPECT_TRUE(crashes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(crashes.size(), 1u) << c.name;
        EXPECT_EQ(crashes[0].start, 0.0f) << c.name;
        EXPECT_NEAR(crashes[0].end, *c.crash_end, 1e-6) << c.name;
        EXPECT_EQ(crashes[0].accent, 1) << c.name;
        EXPECT_EQ(crashes[0].lanes, std::vector<std::uint8_t>{6}) << c.name;
    }
}

TEST(GrooveClocking, KindsOutsideTheKitAreNeverEmitted) {
    DrumProgramState state = state_for(1, 2);
    state.kit_kinds = {Kick, Snare};
    // Passing first as true makes the opening crash a candidate too, so the kit has to filter it
    // as well as the hats.
    for (const GrooveEvent& event : render(segment_over(0.0f, 4.0f, true), state)) {
        EXPECT_TRUE(event.kind == Kick || event.kind == Snare);
    }
}

TEST(GrooveClocking, EmptySegmentStillGetsATenMillisecondWindow) {
    // With start equal to end, a half-open window would hold nothing. The widened window reaches
    // the strokes at second 1.0 and no later step.
    const auto events = render(segment_over(1.0f, 1.0f), state_for(1, 2));
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(events.empty());
    for (const GrooveEvent& event : events) EXPECT_EQ(event.start, 1.0f);
    // Second 1 is beat 1, step 4 of the table, hence a snare. The pattern is therefore counted
    // from beat 0 of the clock and not from the start of the segment.
    expect_times(starts_of(events, Snare), {1}, "the backbeat at the window start");
}

TEST(GrooveClocking, EveryProgramIsDeterministicOrderedAndInsideItsWindow) {
    // Program 10 lies beyond the documented 0..=9 and has no table entry, yet it must render
    // without an error.
    for (std::uint8_t program = 0; program <= 10; ++program) {
        for (const std::uint8_t subdivision : {1, 2, 4}) {
            DrumProgramState state = state_for(program, subdivision);
            state.swing = 0.15f;
            // Both ends lie off the bar lines, so the first and last bars are cut, and swing could
            // push a late stroke past the end if the window were not enforced.
            const GrooveSegment segment = segment_over(0.5f, 6.25f, true);
            const auto first = render(segment, state);
            // The cast makes the failure message print a number; a std::uint8_t would be streamed
            // as a character.
            EXPECT_EQ(first, render(segment, state)) << int(program);
            EXPECT_TRUE(std::ranges::is_sorted(first, groove_event_before)) << int(program);
            for (const GrooveEvent& event : first) {
                // Only the lower bound has a tolerance, for rounding at the window start. The end
                // is exclusive, so it is checked strictly.
                EXPECT_GE(event.start, 0.5f - 1e-5f) << int(program);
                EXPECT_LT(event.start, 6.25f) << int(program);
                EXPECT_GT(event.end, event.start) << int(program);
                EXPECT_GE(event.velocity, 0.0f);
                EXPECT_LE(event.velocity, 1.0f);
            }
        }
    }
}

TEST(GrooveClocking, TripletFeelMovesTheOffbeats) {
    DrumProgramState state = state_for(1, 2);
    // At two steps per beat the offbeat sits at 0.5, and the triplet feel carries it to 2/3.
    state.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f};
    const auto events = render(segment_over(0.0f, 1.0f), state);
    expect_times(starts_of(events, ClosedHiHat), {0, 2.0 / 3}, "hats on the triplet");
}

TEST(GrooveClocking, MappedClockFollowsItsBeatTimes) {
    DrumProgramState state = state_for(1, 1);
    // A set tempo takes precedence and gives a uniform clock, so it must be cleared before
    // beat_times can count.
    state.tempo.reset();
    // The gaps are uneven on purpose: beats 1 and 3 sit at 0.5 and 2.0, where a uniform clock
    // could not put both with beat 0 at 0.
    state.beat_times = {0.0f, 0.5f, 1.5f, 2.0f, 3.0f};
    const auto events = render(segment_over(0.0f, 3.0f), state);
    expect_times(starts_of(events, Snare), {0.5, 2.0}, "backbeats on beats 1 and 3");
}

TEST(GrooveClocking, FailuresNameTheirCause) {
    struct Case {
        const char* name;
        DrumProgramState state;
        GrooveSegment segment;
        GrooveClockingError error;
        const char* text;
    };
    // Each broken state starts from a valid one and spoils a single thing, so the expected error
    // can have only that cause.
    DrumProgramState bad_ratio = state_for(1, 2);
    bad_ratio.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 0.5f};
    DrumProgramState bad_meter = state_for(1, 2);
    bad_meter.denominator = 3;
    DrumProgramState no_clock = state_for(1, 2);
    // beat_times is empty as well, which leaves nothing to build a clock from.
    no_clock.tempo.reset();
    // This state is valid in itself. Sixteen steps per beat over a million beats make 16,000,000
    // steps, well past the limit of 1,000,000.
    DrumProgramState fine = state_for(1, 16);
    // Program 9 gets its own dynamics and meter rows, so that these limits are shown to hold for
    // it too.
    DrumProgramState loud_jazz = state_for(9, 2);
    loud_jazz.intensity = 2.0f;
    DrumProgramState jazz_meter = state_for(9, 2);
    jazz_meter.numerator = 33;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"swing ratio below 1", bad_ratio, segment_over(0, 4), GrooveClockingError::SwingRatio,
         "swing ratio must be finite and in 1..=3"},
        {"NaN segment start", state_for(1, 2), segment_over(nan, 4), GrooveClockingError::Window,
         "groove segment times must be finite"},
        {"denominator 3", bad_meter, segment_over(0, 4), GrooveClockingError::Meter,
         "meter must have 1..=32 units and a supported power-of-two denominator"},
        {"no tempo and no beat times", no_clock, segment_over(0, 4), GrooveClockingError::Clock,
         "groove beat clock cannot place the segment"},
        {"a long segment at sixty-fourths", fine, segment_over(0, 1.0e6f), GrooveClockingError::TooManySteps,
         "groove segment exceeds 1000000 grid steps"},
        {"jazz intensity above 1.25", loud_jazz, segment_over(0, 4), GrooveClockingError::Dynamics,
         "groove intensity must be finite in 0..=1.25 and ghost level in 0..=1"},
        {"jazz numerator 33", jazz_meter, segment_over(0, 4), GrooveClockingError::Meter,
         "meter must have 1..=32 units and a supported power-of-two denominator"},
    };
    for (const Case& c : cases) {
        auto result = render_groove_segment(c.segment, c.state);
        // This has to be an ASSERT, since calling error() on a result that holds a value is
        // undefined.
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        EXPECT_EQ(to_string(result.error()), c.text) << c.name;
    }
}

TEST(GrooveClocking, BarRangeBoundsTheWork) {
    struct Case {
        const char* name;
        double start;
        double end;
        std::expected<GrooveBarRange, GrooveClockingError> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The end is exclusive, so beats 2 to 8 touch bars 0 and 1 but not 2. Bars round down and not
    // toward zero: beat -3 is in bar -1. At four steps per beat, 250000 beats are exactly
    // 1,000,000 steps and still pass, ending in bar 62499, while 250001 beats are refused. The
    // 1e300 row expects BarRange and not TooManySteps, so the check for a representable bar number
    // has to win.
    const Case cases[] = {
        {"one bar", 0, 4, GrooveBarRange{0, 0}},
        {"an end on the bar line stays in the bar before", 2, 8, GrooveBarRange{0, 1}},
        {"negative beats", -3, 1, GrooveBarRange{-1, 0}},
        {"exactly a million steps", 0, 250000, GrooveBarRange{0, 62499}},
        {"more than a million steps", 0, 250001, std::unexpected(GrooveClockingError::TooManySteps)},
        {"not finite", nan, 4, std::unexpected(GrooveClockingError::BarRange)},
        {"beyond 64 bits", 0, 1e300, std::unexpected(GrooveClockingError::BarRange)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(groove_bar_range(c.start, c.end, 4.0, 1.0, 4, 16), c.expected) << c.name;
    }
}

// Sets the two fields the order looks at, start and kind. The label takes no part in it and serves
// to identify an event after sorting.
GrooveEvent event_at(float start, DrumKind kind, std::string label) {
    GrooveEvent event;
    event.start = start;
    event.kind = kind;
    event.label = std::move(label);
    return event;
}

TEST(GrooveEventOrder, IsAStrictWeakOrderEvenWithNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<GrooveEvent> samples;
    // NaN is listed twice and zero with both signs, so the samples contain distinct events that
    // must count as equivalent.
    for (const float start : {nan, -inf, -1.0f, -0.0f, 0.0f, 0.5f, inf, nan}) {
        for (const DrumKind kind : {Kick, Snare}) samples.push_back(event_at(start, kind, ""));
    }
    const auto before = groove_event_before;
    // Equivalent means that neither goes first. A plain < on the start would fail the last check
    // below: 0 and NaN, and NaN and 1, would be equivalent, yet 0 comes before 1.
    const auto equivalent = [&](const GrooveEvent& a, const GrooveEvent& b) { return !before(a, b) && !before(b, a); };
    for (const GrooveEvent& a : samples) {
        EXPECT_FALSE(before(a, a));
        for (const GrooveEvent& b : samples) {
            if (before(a, b)) {
                EXPECT_FALSE(before(b, a));
            }
            // Goes through all 4096 triples of the 16 samples, as both transitivity rules need
            // three events.
            for (const GrooveEvent& c : samples) {
                if (before(a, b) && before(b, c)) {
                    EXPECT_TRUE(before(a, c));
                }
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }
}

TEST(GrooveEventOrder, SortsNumbersFirstThenNaNsStably) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<GrooveEvent> events = {
        event_at(2.0f, Kick, "a"),  event_at(nan, Snare, "b"),   event_at(1.0f, Snare, "c"), event_at(nan, Kick, "d"),
        event_at(0.0f, Snare, "e"), event_at(-0.0f, Snare, "f"), event_at(1.0f, Kick, "g"),  event_at(nan, Kick, "h"),
    };
    sort_groove_events(events);
    std::string order;
    for (const GrooveEvent& event : events) order += event.label;
    // e and f are equal zeros and keep their input order; g goes before c because Kick sorts
    // before Snare at the same start. Among the NaNs kind still decides, so kicks d and h precede
    // snare b, with d first as in the input.
    EXPECT_EQ(order, "efgcadhb");
}

TEST(GrooveEvents, VelocityFollowsIntensityAndGhostLevel) {
    struct Case {
        const char* name;
        float factor;
        std::uint8_t articulation;
        float intensity;
        float ghost_level;
        float velocity;
    };
    // The first two rows set the ghost level to 0 to show that it does not touch other strokes:
    // 0.5 times 0.8 is 0.4, and 0.9 times 1.25 is 1.125, clamped to 1. For ghosts, level 0 is
    // raised to 0.1 and level 1 lowered to 0.85, giving 0.05 and 0.425.
    const Case cases[] = {
        {"plain stroke scaled by intensity", 0.5f, drum_articulation::plain, 0.8f, 0.0f, 0.4f},
        {"loud program clamps at 1", 0.9f, drum_articulation::accent, 1.25f, 0.0f, 1.0f},
        {"ghost level at least 0.1", 0.5f, drum_articulation::ghost, 1.0f, 0.0f, 0.05f},
        {"ghost level at most 0.85", 0.5f, drum_articulation::ghost, 1.0f, 1.0f, 0.425f},
    };
    for (const Case& c : cases) {
        DrumProgramState state = state_for(1, 2);
        state.intensity = c.intensity;
        state.ghost_level = c.ghost_level;
        const GrooveEvent event = make_groove_event(make_stroke_code(c.factor, Snare, 3, c.articulation, 0),
                                                    segment_over(0, 1), state, 0.25f, 0.5f);
        EXPECT_FLOAT_EQ(event.velocity, c.velocity) << c.name;
        EXPECT_EQ(event.lanes, std::vector<std::uint8_t>{3}) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
