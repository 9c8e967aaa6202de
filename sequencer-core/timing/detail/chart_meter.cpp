/*
 * Turns a written meter, a style pulse and a tick resolution into the composition measures of one
 * written bar. admit_chart_meter checks in a fixed order (revision, policy membership, resolution,
 * pulse, grouping) and returns the first failure. Once these pass, the matching row of the measure
 * table and the admitted grouping drive composition_units, which lays the measures end to end from
 * tick 0. Both tables are constant and no state is kept between calls, so the result depends on
 * the arguments alone.
 */
#include "sequencer-core/timing/chart_meter.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base-core/musical_time.hpp"

namespace tarvel::sequencer {
namespace {

// Which style pulses a row of the measure table serves.
enum class Pulses : std::uint8_t { Both, EvenEighthsOnly, TripletOnly };

// How one written bar is divided into composition measures.
enum class Layout : std::uint8_t {
    WholeBar,              // one measure spanning the written bar
    TwoThreeQuarterSpans,  // two measures of three quarters each
    PerGroup,              // one measure per beat group, spanning the group's written units
};

// Names the measure that stands for a beat group, whose size counts units of the written
// denominator. In the 7/8 row a group of 4 eighths becomes 2/4 and a group of 3 becomes 3/8.
struct GroupMeter {
    std::uint8_t group = 0;
    TimeSignature meter;
};

// The layout decides whether measure or group_meters is read. In a PerGroup row measure is still
// 4/4, from the defaults of TimeSignature, and carries no meaning.
struct MeasureRule {
    TimeSignature written;
    Pulses pulses;
    Layout layout;
    TimeSignature measure{};                   // WholeBar, TwoThreeQuarterSpans
    std::array<GroupMeter, 2> group_meters{};  // PerGroup
};

// The published fourteen-meter policy: a written meter is admitted for a pulse exactly when a row
// names both.
constexpr std::array<MeasureRule, 16> measure_rules = {{
    {{2, 2}, Pulses::Both, Layout::WholeBar, {4, 4}},
    {{2, 4}, Pulses::Both, Layout::WholeBar, {2, 4}},
    {{3, 2}, Pulses::Both, Layout::TwoThreeQuarterSpans, {3, 4}},
    {{3, 4}, Pulses::Both, Layout::WholeBar, {3, 4}},
    {{3, 8}, Pulses::EvenEighthsOnly, Layout::WholeBar, {3, 8}},
    {{4, 4}, Pulses::Both, Layout::WholeBar, {4, 4}},
    {{5, 4}, Pulses::Both, Layout::PerGroup, {}, {{{2, {2, 4}}, {3, {3, 4}}}}},
    {{6, 4}, Pulses::Both, Layout::TwoThreeQuarterSpans, {3, 4}},
    {{7, 4}, Pulses::Both, Layout::PerGroup, {}, {{{3, {3, 4}}, {4, {4, 4}}}}},
    {{5, 8}, Pulses::EvenEighthsOnly, Layout::WholeBar, {5, 8}},
    {{6, 8}, Pulses::EvenEighthsOnly, Layout::WholeBar, {3, 4}},
    {{6, 8}, Pulses::TripletOnly, Layout::WholeBar, {2, 4}},
    {{7, 8}, Pulses::EvenEighthsOnly, Layout::PerGroup, {}, {{{3, {3, 8}}, {4, {2, 4}}}}},
    {{9, 8}, Pulses::TripletOnly, Layout::WholeBar, {3, 4}},
    {{12, 8}, Pulses::EvenEighthsOnly, Layout::TwoThreeQuarterSpans, {3, 4}},
    {{12, 8}, Pulses::TripletOnly, Layout::WholeBar, {4, 4}},
}};

// The only meters that take an authored grouping, with the division used when none is authored.
struct GroupingRule {
    // The denominator plays no part, so 5/4 and 5/8 share one rule, as do 7/4 and 7/8.
    std::uint8_t numerator;
    std::array<std::uint8_t, 2> fallback;
    std::array<std::uint8_t, 2> alternative;
};

// Each group size listed here needs an entry in every PerGroup row with the same numerator,
// because group_meter does not check its lookup. 5/8 is a WholeBar row, so its grouping is
// recorded but does not split the bar.
constexpr std::array<GroupingRule, 2> grouping_rules = {{
    {5, {3, 2}, {2, 3}},
    {7, {4, 3}, {3, 4}},
}};

bool serves(Pulses pulses, SwingFeel pulse) {
    switch (pulses) {
        case Pulses::Both:
            return true;
        case Pulses::EvenEighthsOnly:
            return pulse == SwingFeel::EvenEighths;
        case Pulses::TripletOnly:
            return pulse == SwingFeel::Triplet;
    }
    return false;
}

// At most one row can match: 6/8 and 12/8 have two rows each, but for opposite pulses. The
// returned pointer refers to the constant table and stays valid after the call.
const MeasureRule* find_rule(TimeSignature meter, SwingFeel pulse) {
    const auto it = std::ranges::find_if(
        measure_rules, [&](const MeasureRule& rule) { return rule.written == meter && serves(rule.pulses, pulse); });
    return it == measure_rules.end() ? nullptr : &*it;
}

// Ignores the pulse, which lets the caller tell a meter unknown to the policy from one that is
// known but not playable: 9/8 with even eighths passes here and fails in find_rule.
bool in_policy(TimeSignature meter) {
    return std::ranges::any_of(measure_rules, [&](const MeasureRule& rule) { return rule.written == meter; });
}

// The grouping the admission records, or nullopt when the authored one is not allowed.
std::optional<std::vector<std::uint8_t>> admitted_grouping(std::uint8_t numerator,
                                                           std::span<const std::uint8_t> authored) {
    const auto rule = std::ranges::find(grouping_rules, numerator, &GroupingRule::numerator);
    if (rule == grouping_rules.end()) {
        // Other numerators take no grouping at all, even one that adds up: 4/4 with 2+2 is
        // refused.
        if (!authored.empty()) return std::nullopt;
        return std::vector<std::uint8_t>{};
    }
    if (authored.empty()) return std::vector<std::uint8_t>(rule->fallback.begin(), rule->fallback.end());
    // Length and order both count, so for 5 the groups 2+2+1 and 1+4 are refused although they sum
    // to 5.
    if (std::ranges::equal(authored, rule->fallback) || std::ranges::equal(authored, rule->alternative)) {
        return std::vector<std::uint8_t>(authored.begin(), authored.end());
    }
    return std::nullopt;
}

TimeSignature group_meter(const MeasureRule& rule, std::uint8_t group) {
    const auto it = std::ranges::find(rule.group_meters, group, &GroupMeter::group);
    return it->meter;  // the grouping rules admit only the groups the row names
}

// The spans must add up to the written bar. The two three-quarter spans do so because 3/2, 6/4 and
// 12/8 all last six quarters; groups do so because they sum to the numerator.
std::vector<CompositionUnit> composition_units(const MeasureRule& rule, std::span<const std::uint8_t> grouping,
                                               std::uint64_t ticks_per_quarter, std::uint64_t unit_ticks,
                                               std::uint64_t written_bar_ticks) {
    std::vector<CompositionUnit> units;
    std::uint64_t start = 0;
    const auto append = [&](TimeSignature meter, std::uint64_t span) {
        // The nominal length comes from the composition meter, the span from the written bar. 6/8
        // in triplets at 960 ticks per quarter spans 2880 ticks as a 2/4 measure of nominally
        // 1920.
        const std::uint64_t nominal = base::bar_ticks(meter, ticks_per_quarter);
        units.push_back(CompositionUnit{start, start + span, nominal, meter.numerator, meter.denominator});
        start += span;
    };
    switch (rule.layout) {
        case Layout::WholeBar:
            append(rule.measure, written_bar_ticks);
            break;
        case Layout::TwoThreeQuarterSpans:
            append(rule.measure, 3 * ticks_per_quarter);
            append(rule.measure, 3 * ticks_per_quarter);
            break;
        case Layout::PerGroup:
            for (const std::uint8_t group : grouping) {
                // Measures follow the order of the groups: 5/4 as 3+2 at 960 gives 3/4 over
                // 0..2880, then 2/4 over 2880..4800.
                append(group_meter(rule, group), group * unit_ticks);
            }
            break;
    }
    return units;
}

}  // namespace

std::string_view to_string(SwingFeel pulse) {
    switch (pulse) {
        case SwingFeel::EvenEighths:
            return "EvenEighths";
        case SwingFeel::Triplet:
            return "Triplet";
    }
    return "Unknown";
}

std::string to_string(const ChartMeterError& error) {
    using Kind = ChartMeterError::Kind;
    switch (error.kind) {
        case Kind::UnsupportedRevision:
            return fmt::format("unsupported published chart-meter revision {}", error.revision);
        case Kind::OutsidePolicy:
            return fmt::format("this written meter is outside the published fourteen-meter policy: {}",
                               debug_text(error.meter));
        case Kind::PulseCannotPlay:
            return fmt::format("the declared style pulse {} cannot play written meter {}", to_string(error.pulse),
                               debug_text(error.meter));
        case Kind::GroupingNotAllowed:
            return "authored grouping is not an allowed division of this written meter";
        case Kind::InexactTickResolution:
            return "tick resolution cannot represent this written meter exactly";
        case Kind::TickOutsideMeasure:
            return fmt::format("tick {} is outside the prepared composition measure of {} ticks", error.tick,
                               error.measure_ticks);
        case Kind::InexactCompositionTick:
            return fmt::format("composition tick {} is not exact on the written tick grid", error.tick);
        case Kind::EmptySpan:
            return "composition span is empty or reversed";
        case Kind::CollapsedSpan:
            return "composition span collapses on the chosen written tick grid";
    }
    return "unknown chart-meter error";
}

std::expected<ChartMeterAdmission, ChartMeterError> admit_chart_meter(std::uint8_t numerator, std::uint8_t denominator,
                                                                      std::uint16_t ticks_per_quarter,
                                                                      std::span<const std::uint8_t> grouping,
                                                                      std::uint32_t revision, SwingFeel pulse) {
    using Kind = ChartMeterError::Kind;
    const TimeSignature meter{numerator, denominator};
    if (revision != published_chart_meter_revision) {
        return std::unexpected(ChartMeterError{.kind = Kind::UnsupportedRevision, .revision = revision});
    }
    // Must come before the division below: policy denominators are 2, 4 or 8, so a zero
    // denominator is refused here and never reaches the modulo.
    if (!in_policy(meter)) {
        return std::unexpected(ChartMeterError{.kind = Kind::OutsidePolicy, .meter = meter});
    }
    const std::uint64_t whole_note = std::uint64_t{ticks_per_quarter} * 4;
    // Zero needs its own test because 0 divides evenly by every denominator. At 25 ticks per
    // quarter a whole note has 100 ticks, which eighths cannot divide evenly; at 30 it has 120,
    // giving 15 per eighth.
    if (ticks_per_quarter == 0 || whole_note % denominator != 0) {
        return std::unexpected(ChartMeterError{.kind = Kind::InexactTickResolution});
    }
    const std::uint64_t unit_ticks = whole_note / denominator;
    const std::uint64_t written_bar_ticks = numerator * unit_ticks;

    const MeasureRule* rule = find_rule(meter, pulse);
    // The meter is already known to be in the policy, so a missing row can only mean that the
    // pulse does not fit.
    if (rule == nullptr) {
        return std::unexpected(ChartMeterError{.kind = Kind::PulseCannotPlay, .meter = meter, .pulse = pulse});
    }
    auto admitted = admitted_grouping(numerator, grouping);
    if (!admitted) return std::unexpected(ChartMeterError{.kind = Kind::GroupingNotAllowed});

    // Has to run before the return statement moves the grouping out, since it reads the groups
    // through a span over that vector.
    auto units = composition_units(*rule, *admitted, ticks_per_quarter, unit_ticks, written_bar_ticks);
    return ChartMeterAdmission{
        std::move(*admitted), std::move(units), published_chart_meter_revision, pulse, written_bar_ticks, meter};
}

}  // namespace tarvel::sequencer
