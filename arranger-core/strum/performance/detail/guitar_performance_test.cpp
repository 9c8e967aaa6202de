/*
 * Runs the silence test and the equality rules through one table each. An equality case starts
 * from two fresh copies of a base performance, changes one or both and compares them, so no case
 * affects the next. The base already holds a source and a span because the cases edit these in
 * place.
 */
#include "arranger-core/strum/performance/guitar_performance.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string_view>

namespace tarvel::arranger {
namespace {

// NaN is unequal to itself, so storing it on both sides reveals whether a comparison reads that
// float.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The other fields keep their defaults, which leaves the lists of sources, notes, gestures and
// spans empty; the rests and length alone then decide the answer.
GuitarPerformance silence(std::vector<RestRange> rests, std::uint64_t length) {
    GuitarPerformance p;
    p.rests = std::move(rests);
    p.length_ticks = length;
    return p;
}

TEST(GuitarPerformance, CompleteExplicitSilenceTilesTheWholeLengthWithKindZeroRests) {
    struct Case {
        std::string_view name;
        GuitarPerformance performance;
        bool silent;
    };
    // This rest tiles the length by itself, so the added span must be the reason for the false
    // result. Rests are written as start, end, kind.
    GuitarPerformance with_span = silence({{0, 1920, 0}}, 1920);
    with_span.spans.emplace_back();
    const Case cases[] = {
        {"two rests tile the length", silence({{0, 480, 0}, {480, 1920, 0}}, 1920), true},
        {"gap at 480", silence({{0, 480, 0}, {481, 1920, 0}}, 1920), false},
        {"kind-3 rest", silence({{0, 480, 0}, {480, 1920, 3}}, 1920), false},
        {"rests end before the length", silence({{0, 480, 0}, {480, 1920, 0}}, 2000), false},
        {"empty with length 0", silence({}, 0), true},
        {"empty with a length", silence({}, 1920), false},
        {"a span sounds", with_span, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_uncontrolled_contiguous_source(c.performance), c.silent) << c.name;
    }
}

TEST(GuitarPerformance, EqualityFollowsTheRecordRules) {
    struct Case {
        std::string_view name;
        // Gets both copies because some rules show up just when the two sides share a value, such
        // as a present chart pulse.
        std::function<void(GuitarPerformance&, GuitarPerformance&)> change;
        bool equal;
    };
    GuitarPerformance base;
    // Element 0 must exist in both lists before copying, since the cases index it directly.
    base.sources.emplace_back();
    base.spans.emplace_back();
    // One open and one fretted string let the same kind of fret change be ignored on the first and
    // noticed on the second.
    base.spans[0].voicing.strings[1] = {fret::StringKind::Open, 0};
    base.spans[0].voicing.strings[2] = {fret::StringKind::Fretted, 2};
    // String 0 stays without a pitch, for the cases that alter an absent pitch or its presence.
    base.spans[0].pitches[2] = {1, 52};
    const Case cases[] = {
        {"copies", [](auto&, auto&) {}, true},
        {"chart pulse none, revisions differ", [](auto&, auto& b) { b.sources[0].revision = 7; }, true},
        {"chart pulse present, revisions differ",
         [](auto& a, auto& b) {
             // 0 differs from no_chart_pulse, which is 2, so the revisions 1 and 7 now count.
             a.sources[0].chart_pulse = b.sources[0].chart_pulse = 0;
             b.sources[0].revision = 7;
         },
         false},
        {"one chart pulse present", [](auto&, auto& b) { b.sources[0].chart_pulse = 1; }, false},
        {"NaN tempo", [](auto& a, auto& b) { a.tempo_bpm = b.tempo_bpm = nan; }, false},
        {"NaN planning tempo", [](auto& a, auto& b) { a.admission.planning_tempo = b.admission.planning_tempo = nan; },
         false},
        {"straight feels with NaN ratios",
         [](auto& a, auto& b) {
             // The kinds match and are not swing, so the comparison ends before it reaches the NaN
             // ratios.
             a.sources[0].setup.groove_feel = b.sources[0].setup.groove_feel =
                 rhythm::GrooveFeel{rhythm::GrooveKind::Straight, nan};
         },
         true},
        {"straight feels with different ratios",
         [](auto& a, auto& b) {
             // The same ratio difference that is ignored here decides the result in the swing case
             // below.
             a.sources[0].setup.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Straight, 1.0f};
             b.sources[0].setup.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Straight, 2.0f};
         },
         true},
        {"swing ratios differ",
         [](auto& a, auto& b) {
             a.sources[0].setup.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 1.5f};
             b.sources[0].setup.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 2.0f};
         },
         false},
        {"feel none against straight", [](auto&, auto& b) { b.sources[0].setup.groove_feel = rhythm::GrooveFeel{}; },
         false},
        {"fret of an open string differs", [](auto&, auto& b) { b.spans[0].voicing.strings[1].fret = 5; }, true},
        {"fret of a fretted string differs", [](auto&, auto& b) { b.spans[0].voicing.strings[2].fret = 3; }, false},
        {"pitch of an absent string differs", [](auto&, auto& b) { b.spans[0].pitches[0].pitch = 9; }, true},
        {"pitch presence differs", [](auto&, auto& b) { b.spans[0].pitches[0].present = 1; }, false},
        {"one more rest", [](auto&, auto& b) { b.rests.push_back({}); }, false},
        {"one transition's required ticks",
         [](auto& a, auto& b) {
             // The fifth value is required_ticks, 5 against 6, and the other six agree, so the
             // difference has to be found through the admission's list.
             a.admission.transitions.push_back({0, 1, 10, 20, 5, 0, 1});
             b.admission.transitions.push_back({0, 1, 10, 20, 6, 0, 1});
         },
         false},
    };
    for (const Case& c : cases) {
        // Copying inside the loop keeps one case's edits, such as added transitions, out of the
        // next.
        GuitarPerformance a = base;
        GuitarPerformance b = base;
        c.change(a, b);
        EXPECT_EQ(guitar_records_equal(a, b), c.equal) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
