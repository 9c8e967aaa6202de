/*
 * Checks the single pick that strike_control_entry builds for an attack inside a captured chord. A
 * real part is planned from a small chart with the Modern Pop catalogue style, and its second
 * harmonic span is then struck. One test fixes where the gesture and its notes may lie in time, in
 * a simple and a compound meter. The other fixes the exact error texts for a bad span index and
 * for attacks just outside the span.
 */
#include "arranger-core/strum/compose/controls/detail/strike.hpp"

#include <gtest/gtest.h>

#include "arranger-core/strum/planning/catalog_builder.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

GuitarPerformance captured(std::uint8_t numerator, std::uint8_t denominator, std::uint8_t chart_pulse) {
    planner_test::Chart chart;
    chart.numerator = numerator;
    chart.denominator = denominator;
    chart.tempo = 100.0f;
    const sequencer::Song song = planner_test::chart_song(chart);
    auto record = plan_catalog_guitar(song, builtin_style_manifest(BuiltinStyle::ModernPop),
                                      planner_test::standard_setup(4), 1, chart_pulse);
    if (!record) ADD_FAILURE() << format_guitar_error(record.error());
    return *record;
}

TEST(ControlEntryStrike, OnePickAtTheSpanStartGatedToTheNextPulse) {
    struct Case {
        const char* name;
        std::uint8_t numerator;
        std::uint8_t denominator;
        std::uint8_t chart_pulse;
        std::uint64_t pulse;
    };
    // At 480 ticks to the quarter note, a 6/8 dotted pulse lasts 480 + 240 = 720 ticks, so the two
    // cases need different gate limits.
    const Case cases[] = {
        {"4/4 without a chart pulse", 4, 4, no_chart_pulse, 480},
        {"6/8 triplet pulse: two dotted pulses", 6, 8, 1, 720},
    };
    for (const Case& c : cases) {
        const GuitarPerformance record = captured(c.numerator, c.denominator, c.chart_pulse);
        ASSERT_GE(record.spans.size(), 2u) << c.name;
        const HarmonicSpan& span = record.spans[1];
        // The end is exclusive, so end - 1 is the last tick that still counts as inside. Both
        // extremes must give a gesture at the span's start, not at the attack asked for.
        for (const std::uint64_t attack : {span.start, span.end - 1}) {
            const auto strike = strike_control_entry(record, 1, attack);
            ASSERT_TRUE(strike.has_value()) << c.name << ": " << format_guitar_error(strike.error());
            EXPECT_EQ(strike->gesture.attack, span.start) << c.name;
            EXPECT_EQ(strike->gesture.notes.size(), strike->notes.size()) << c.name;
            ASSERT_FALSE(strike->notes.empty()) << c.name;
            for (const GuitarNote& note : strike->notes) {
                EXPECT_GE(note.onset, span.start) << c.name;
                // The gate may stop early but must not ring past one pulse from the span's start,
                // however long the chord lasts.
                EXPECT_LE(note.gate_end, span.start + c.pulse) << c.name;
                EXPECT_EQ(note.chord_id, span.chord_id) << c.name;
            }
        }
    }
}

TEST(ControlEntryStrike, RefusesAnAttackOutsideItsSpan) {
    const GuitarPerformance record = captured(4, 4, no_chart_pulse);
    const HarmonicSpan& span = record.spans[1];
    struct Case {
        std::uint64_t span_index;
        std::uint64_t attack;
        std::string text;
    };
    // The first case pairs a valid tick with an index one past the last span, so just the index
    // can be refused. The other two miss span 1 by a single tick on either side.
    const Case cases[] = {
        {record.spans.size(), span.start, "guitar bounded preparation: captured control voicing index"},
        {1, span.end, "guitar bounded preparation: captured control attack outside its fingering"},
        {1, span.start - 1, "guitar bounded preparation: captured control attack outside its fingering"},
    };
    for (const Case& c : cases) {
        const auto strike = strike_control_entry(record, c.span_index, c.attack);
        ASSERT_FALSE(strike.has_value()) << c.text;
        EXPECT_EQ(format_guitar_error(strike.error()), c.text);
    }
}

}  // namespace
}  // namespace tarvel::arranger
