/*
 * Captures the meter clock of chart sources and checks that a plan carrying such a capture agrees
 * with it. A plan enters through check_chart_pulse_settings, which hands a captured clock to
 * plan_chart_meter_capture. Membership and size limits are tested first, then clocks are built,
 * policies compared, and finally each occurrence is matched against its source. Capturing a new
 * source uses the same range and bar checks as the plan path, so both apply the same rules. The
 * first failure is returned and ends the check.
 */
#include "arranger-core/plan/chart/plan.hpp"

#include <limits>
#include <set>
#include <utility>

#include "arranger-core/plan/section_arrangement/section_source.hpp"
#include "sequencer-core/timing/chart_meter.hpp"

namespace tarvel::arranger {
namespace {

std::unexpected<GenerationError> options_error(std::string_view text) { return std::unexpected(message_error(text)); }

// A plain source (no explicit policy) is played straight.
sequencer::SwingFeel pulse_of(std::uint8_t pulse_policy) {
    // Every value other than Triplet ends up as even eighths, so this cannot tell a plain policy
    // from an explicit even one. Callers that must refuse a plain policy compare it themselves.
    return pulse_policy == static_cast<std::uint8_t>(sequencer::SwingFeel::Triplet) ? sequencer::SwingFeel::Triplet
                                                                                    : sequencer::SwingFeel::EvenEighths;
}

std::expected<sequencer::Clock, GenerationError> clock_or_error(
    std::expected<sequencer::Clock, sequencer::ClockError> clock) {
    if (!clock) return std::unexpected(message_error(sequencer::to_string(clock.error())));
    return std::move(*clock);
}

// Later steps rely on this result: the capture and the plan's sections have exactly the same keys,
// sources and occurrences are either both present or both absent, and the plan states an explicit
// pulse.
bool membership_holds(const ChartClockCapture& capture, const AccompanimentPlan& plan) {
    if (capture.revision != chart_clock_capture_revision ||
        effective_schema_version(plan) != plan_schema::chart_clock ||
        capture.sources.size() > max_section_arrangements || plan.occurrences.size() > max_section_occurrences ||
        capture.sources.empty() != plan.occurrences.empty() || pulse_policy_of(plan.options) == plain_pulse_policy ||
        capture.sources.size() != plan.sections.size()) {
        return false;
    }
    // Walks both maps in step, relying on their common key order. The sizes were compared above,
    // so the section iterator cannot run past its end. Keys a, b against a, c fail at the second
    // pair.
    auto section = plan.sections.begin();
    for (const auto& [key, source] : capture.sources) {
        if (key != section->first) return false;
        ++section;
    }
    return true;
}

// Repeats count once: a performance of sections 1, 2, 1 gives two keys. Equal counts plus every
// source key being found means the two sets are the same.
bool occurrence_keys_match(const ChartClockCapture& capture, const AccompanimentPlan& plan) {
    std::set<std::string_view> keys;
    for (const SectionOccurrence& occurrence : plan.occurrences) keys.insert(occurrence.source_key);
    if (keys.size() != capture.sources.size()) return false;
    for (const auto& [key, source] : capture.sources) {
        if (!keys.contains(key)) return false;
    }
    return true;
}

// The plan-wide pulse and meter revision must be those of the section played first. A plan without
// occurrences has no first section and passes.
std::expected<void, GenerationError> check_primary_pulse(const AccompanimentPlan& plan) {
    if (plan.occurrences.empty()) return {};
    const auto found = plan.sections.find(plan.occurrences.front().source_key);
    if (found == plan.sections.end()) {
        return options_error("chart plan's primary pulse differs from its first source");
    }
    const GenerationOptions& options = found->second.options;
    if (pulse_policy_of(options) == plain_pulse_policy || pulse_policy_of(options) != pulse_policy_of(plan.options) ||
        chart_meter_revision_of(options) != chart_meter_revision_of(plan.options)) {
        return options_error("chart plan's primary pulse differs from its first source");
    }
    return {};
}

// Besides checking, this fills the clocks that check_coverage looks up by source key, so it has to
// run first.
std::expected<void, GenerationError> check_source_policies(const ChartClockCapture& capture,
                                                           const AccompanimentPlan& plan,
                                                           std::map<std::string, sequencer::Clock>& clocks) {
    // One running total for all sources, so the bar budget limits their sum and not each source
    // separately.
    std::uint64_t bars = 0;
    for (const auto& [key, source] : capture.sources) {
        // The lookup throws on an unknown key; membership_holds has already matched the keys.
        const GenerationOptions& options = plan.sections.at(key).options;
        if (pulse_policy_of(options) == plain_pulse_policy || pulse_policy_of(options) != source.pulse_policy ||
            chart_meter_revision_of(options) != source.chart_meter_revision) {
            return options_error("captured chart policy differs from its source settings");
        }
        auto clock = capture_chart_range(source, plan.ticks_per_quarter);
        if (!clock) return std::unexpected(clock.error());
        if (auto admitted = capture_chart_bars(*clock, source.chart_meter_revision, source.pulse_policy, bars);
            !admitted) {
            return admitted;
        }
        clocks.emplace(key, std::move(*clock));
    }
    return {};
}

std::expected<void, GenerationError> check_coverage(const ChartClockCapture& capture, const AccompanimentPlan& plan,
                                                    const sequencer::Clock& plan_clock,
                                                    const std::map<std::string, sequencer::Clock>& clocks) {
    // The tick where the next occurrence must begin. Spans 0 to 100 and 100 to 250 move it to 100
    // and then 250, so a gap, an overlap or an empty span is refused.
    std::uint64_t expected_start = 0;
    for (const SectionOccurrence& occurrence : plan.occurrences) {
        if (occurrence.performance_start != expected_start || occurrence.performance_end <= expected_start) {
            return options_error("captured chart occurrences must cover one contiguous performance");
        }
        const auto found = capture.sources.find(occurrence.source_key);
        if (found == capture.sources.end()) {
            return options_error("chart occurrence has no captured source clock");
        }
        const CapturedChartSource& source = found->second;
        // The order matters because ticks are unsigned: start is known to lie below end before the
        // lengths are subtracted, so neither difference can wrap.
        if (occurrence.source_start < source.source_start || occurrence.source_start >= occurrence.source_end ||
            occurrence.source_end > source.source_end ||
            occurrence.source_end - occurrence.source_start !=
                occurrence.performance_end - occurrence.performance_start) {
            return options_error("chart occurrence is outside its canonical source");
        }
        // Source clocks count from zero, so the source's address is taken off first. For a source
        // at 1000, an occurrence reading 2000 to 3000 uses the window 1000 to 2000.
        auto source_window =
            sequencer::clock_window(clocks.at(occurrence.source_key), occurrence.source_start - source.source_start,
                                    occurrence.source_end - source.source_start);
        auto performed_window =
            sequencer::clock_window(plan_clock, occurrence.performance_start, occurrence.performance_end);
        // Both windows must exist before they are dereferenced. Equal length is not enough: the
        // meter maps of the two stretches must be equivalent as well.
        if (!source_window || !performed_window ||
            !sequencer::meter_maps_equivalent(*source_window, *performed_window)) {
            return options_error("performed chart meter, grouping or phase differs from its source");
        }
        expected_start = occurrence.performance_end;
    }
    // With no occurrences the expected start is still 0, so the length is compared only when
    // something is played.
    if (!plan.occurrences.empty() && expected_start != plan.length_ticks) {
        return options_error("captured chart occurrences do not cover the whole performance");
    }
    return {};
}

}  // namespace

// The address places the song on a longer source timeline. The record is returned only after its
// clock has been built and its bars admitted, with a bar budget counted for this source alone.
std::expected<CapturedChartSource, GenerationError> capture_chart_source(const sequencer::Song& source_song,
                                                                         std::uint64_t address,
                                                                         std::uint32_t chart_meter_revision,
                                                                         std::uint8_t pulse_policy) {
    if (auto valid = sequencer::validate_song(source_song); !valid) {
        return std::unexpected(song_generation_error(valid.error()));
    }
    // Written as a subtraction because the sum itself could wrap. With an address 10 below the
    // maximum, a length of 20 is refused.
    if (source_song.length_ticks > std::numeric_limits<std::uint64_t>::max() - address) {
        return options_error("chart source address overflow");
    }
    CapturedChartSource source{source_song.meter_map,
                               chart_meter_revision,
                               pulse_policy,
                               address,
                               address + source_song.length_ticks,
                               source_song.time_signature.numerator,
                               source_song.time_signature.denominator};
    auto clock = capture_chart_range(source, source_song.ticks_per_quarter);
    if (!clock) return std::unexpected(clock.error());
    std::uint64_t bars = 0;
    if (auto admitted = capture_chart_bars(*clock, chart_meter_revision, pulse_policy, bars); !admitted) {
        return std::unexpected(admitted.error());
    }
    return source;
}

std::expected<sequencer::Clock, GenerationError> capture_chart_range(const CapturedChartSource& source,
                                                                     std::uint16_t ticks_per_quarter) {
    // Refuses empty and reversed ranges, which also keeps the length subtraction below from
    // wrapping.
    if (source.source_start >= source.source_end) {
        return options_error("invalid captured chart source range");
    }
    return clock_or_error(sequencer::build_clock(source.numerator, source.denominator, ticks_per_quarter,
                                                 source.source_end - source.source_start, source.meter_points, 0));
}

// Adds to the caller's count instead of starting over, which lets several clocks share one budget.
// The caller sets it to zero before the first call.
std::expected<void, GenerationError> capture_chart_bars(const sequencer::Clock& clock,
                                                        std::uint32_t chart_meter_revision, std::uint8_t pulse_policy,
                                                        std::uint64_t& bar_count) {
    auto spans = sequencer::clock_spans(clock, 0, clock.length_ticks);
    while (auto span = spans.next_clock_span()) {
        // Counted before comparing, so exactly the maximum is accepted and the next bar stops the
        // walk.
        if (++bar_count > max_captured_chart_bars) {
            return options_error("captured chart sources exceed the bar budget");
        }
        auto admitted =
            sequencer::admit_chart_meter(span->meter.numerator, span->meter.denominator, clock.ticks_per_quarter,
                                         span->beat_groups, chart_meter_revision, pulse_of(pulse_policy));
        if (!admitted) return std::unexpected(message_error(sequencer::to_string(admitted.error())));
    }
    return {};
}

// Covers the whole performance using the capture's own meter points, unlike the source clocks,
// which each cover one source range.
std::expected<sequencer::Clock, GenerationError> build_capture_clock(const ChartClockCapture& capture,
                                                                     const AccompanimentPlan& plan) {
    return clock_or_error(sequencer::build_clock(plan.numerator, plan.denominator, plan.ticks_per_quarter,
                                                 plan.length_ticks, capture.meter_points, 0));
}

// The count passed in is the number of points already used by the performance's own map, and the
// total includes it.
std::expected<std::uint64_t, GenerationError> sum_chart_map_points(
    const std::map<std::string, CapturedChartSource>& sources, std::uint64_t count) {
    // Needed on its own because the loop checks nothing when there are no sources.
    if (count > max_captured_chart_points) {
        return options_error("captured chart maps exceed the point budget");
    }
    for (const auto& [key, source] : sources) {
        count += source.meter_points.size();
        // Tested after each map, so the sum stops growing as soon as the budget is passed.
        if (count > max_captured_chart_points) {
            return options_error("captured chart maps exceed the point budget");
        }
    }
    return count;
}

std::expected<void, GenerationError> plan_chart_meter_capture(const ChartClockCapture& capture,
                                                              const AccompanimentPlan& plan) {
    if (!membership_holds(capture, plan)) {
        return options_error("chart meter capture requires schema 6 and exact source membership");
    }
    // The point budget comes before any clock is built, so an oversized capture is refused without
    // that work.
    if (auto points = sum_chart_map_points(capture.sources, capture.meter_points.size()); !points) {
        return std::unexpected(points.error());
    }
    auto plan_clock = build_capture_clock(capture, plan);
    if (!plan_clock) return std::unexpected(plan_clock.error());
    // Membership compared the sources with the plan's sections; this compares them with what is
    // played. A section that has settings and a clock but no occurrence is refused here.
    if (!occurrence_keys_match(capture, plan)) {
        return options_error("chart capture must contain exactly its performed source clocks");
    }
    if (auto primary = check_primary_pulse(plan); !primary) return primary;
    // Without sources there is no source clock whose bars could be admitted, so the performance
    // clock is checked under the plan's own policy.
    if (capture.sources.empty()) {
        std::uint64_t bars = 0;
        if (auto admitted = capture_chart_bars(*plan_clock, chart_meter_revision_of(plan.options),
                                               pulse_policy_of(plan.options), bars);
            !admitted) {
            return admitted;
        }
    }
    std::map<std::string, sequencer::Clock> clocks;
    if (auto policies = check_source_policies(capture, plan, clocks); !policies) return policies;
    return check_coverage(capture, plan, *plan_clock, clocks);
}

std::expected<void, GenerationError> check_chart_pulse_settings(const AccompanimentPlan& plan) {
    if (plan.chart_clock) return plan_chart_meter_capture(*plan.chart_clock, plan);
    // Without a capture, schema 6 or one explicit pulse anywhere in the plan is enough for
    // refusal. The loop can only turn this flag on, so a later plain section does not cancel an
    // earlier explicit one.
    bool explicit_pulse = effective_schema_version(plan) == plan_schema::chart_clock ||
                          pulse_policy_of(plan.options) != plain_pulse_policy;
    for (const auto& [key, arrangement] : plan.sections) {
        explicit_pulse = explicit_pulse || pulse_policy_of(arrangement.options) != plain_pulse_policy;
    }
    if (explicit_pulse) {
        return options_error("chart pulse settings require an explicit schema 6 clock capture");
    }
    return {};
}

}  // namespace tarvel::arranger
