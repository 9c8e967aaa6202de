/*
 * Proves a stored guitar in two layers and stops at the first rule that fails. The inner layer
 * takes the source alone: the capture kind fixes which schema and pulse are expected, each capture
 * is checked against that, the assembled performance is proved again, and the occurrences must
 * tile it from start to end. The outer layer runs the inner one first and then compares the source
 * with the plan's clock, requested guitars and chart capture. That order matters, because later
 * steps subtract ticks and look up captures on the strength of what earlier ones established.
 */
#include "arranger-core/plan/guitar_capture/captured_guitar_checks.hpp"

#include <algorithm>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/style/options/guitar_setup.hpp"
#include "base-core/invariant.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {
namespace {

// Copies the text into an owned string, so a returned failure does not depend on the view it was
// built from.
std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

// Shared by the schema checks of the assembled performance and of the captures, so both refusals
// read the same.
constexpr std::string_view contract_text =
    "instruction-bearing guitar requires an explicit new captured-source composition contract";

// One record with a pulse is enough. A performance without source records, such as a silent one,
// has no pulse.
bool has_chart_pulse(const GuitarPerformance& performance) {
    return std::ranges::any_of(performance.sources,
                               [](const auto& record) { return record.chart_pulse != no_chart_pulse; });
}

// Looks at the captures as well as the assembled part, since the pulse may be recorded in only one
// of them. Captures without a performance are skipped.
bool any_chart_pulse(const CapturedGuitarSource& source) {
    if (has_chart_pulse(source.performance)) return true;
    return std::ranges::any_of(source.captures, [](const auto& entry) {
        return entry.second.performance && has_chart_pulse(*entry.second.performance);
    });
}

// Kind 3 always plays on the chart clock; kind 4 only when some source was planned on its pulse.
bool chart_pulse_expected(const CapturedGuitarSource& source) {
    if (source.capture_kind == guitar_capture_kind::chart_clock) return true;
    return source.capture_kind == guitar_capture_kind::template_fallback && any_chart_pulse(source);
}

// The default branch is the template fallback, because the caller has already refused kinds
// outside the four. With a pulse it needs schema 3 like a chart-clock guitar, otherwise 2 like a
// controlled one.
std::uint32_t expected_schema(const CapturedGuitarSource& source, bool pulse_expected) {
    switch (source.capture_kind) {
        case guitar_capture_kind::assembled:
            return 1;
        case guitar_capture_kind::controlled:
            return 2;
        case guitar_capture_kind::chart_clock:
            return 3;
        default:
            return pulse_expected ? 3 : 2;
    }
}

// Also true when there are no instructions at all.
bool only_silence_instructions(const GuitarPerformance& performance) {
    return std::ranges::all_of(performance.instructions, [](const auto& instruction) {
        return instruction.kind == sequencer::InstructionKind::Silence;
    });
}

// A chart-clock guitar that composed nothing may carry a plain silent part in place of schema 3.
bool silent_chart_exception(const CapturedGuitarSource& source, bool pulse_expected) {
    const GuitarPerformance& p = source.performance;
    if (!pulse_expected) return false;
    // Schema 2 is accepted only if its instructions are all silences. Together with the empty
    // lists below, this keeps a part that sounds from passing under the wrong schema.
    const bool plain = p.schema == 1 || (p.schema == 2 && only_silence_instructions(p));
    if (!plain || !p.sources.empty() || !p.notes.empty() || !p.gestures.empty() || !p.spans.empty()) {
        return false;
    }
    // The captures have to be silent too, or have no performance; a sounding capture behind a
    // silent part would mean that music was lost on the way.
    return std::ranges::all_of(source.captures, [](const auto& entry) {
        return !entry.second.performance || is_uncontrolled_contiguous_source(*entry.second.performance);
    });
}

// Instructions belong to the assembled performance, so a capture with any is refused. On the chart
// clock a capture has schema 3, or schema 1 if it is a plain silence; off it, only schema 1 fits.
bool captured_schema_fits(const GuitarPerformance& performance, bool pulse_expected) {
    if (!performance.instructions.empty()) return false;
    if (!pulse_expected) return performance.schema == 1;
    return performance.schema == 3 || (performance.schema == 1 && is_uncontrolled_contiguous_source(performance));
}

// Compares the complete setup, which is stricter than `same_physical_guitar`: a record must match
// the configuration stored beside it, touch and seed included. No records means nothing to
// contradict.
bool carries_setup(const GuitarPerformance& performance, const GuitarSetup& setup) {
    return std::ranges::all_of(performance.sources, [&](const GuitarSourceRecord& record) {
        return guitar_records_equal(record.setup, setup);
    });
}

// Checks one capture alone and against the assembled performance. `notes` is the caller's running
// total, so the budget covers all captures together.
GuitarCheck check_capture(const std::string& key, const GuitarSourceCapture& capture,
                          const CapturedGuitarSource& source, bool pulse_expected, std::uint64_t& notes) {
    // A performance and its configuration come together or not at all. The end must lie after the
    // start, which also keeps the unsigned length computed below from wrapping.
    if (key.empty() || capture.end_tick <= capture.start_tick ||
        capture.performance.has_value() != capture.configuration.has_value()) {
        return fail("invalid captured guitar source identity/configuration");
    }
    // A section without a guitar is a valid capture; its key and its range are all there is to
    // check.
    if (!capture.performance) return {};
    const GuitarConfiguration& configuration = *capture.configuration;
    if (auto valid = validate_guitar_configuration(configuration); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // Leaves only the assembled kind free to use another revision, because the chart-clock kind
    // always expects a pulse.
    const bool catalog_required = source.capture_kind == guitar_capture_kind::controlled ||
                                  source.capture_kind == guitar_capture_kind::template_fallback || pulse_expected;
    if (catalog_required && configuration.revision != 2) {
        return fail(
            "controlled guitar composition requires captured catalog sources; a legacy source lock "
            "is not reinterpreted");
    }
    const GuitarPerformance& performance = *capture.performance;
    // The stored proof is not taken on its word: playability is verified again from the
    // performance itself.
    if (auto proven = reverify_guitar_admission(performance); !proven) {
        return std::unexpected(to_string(proven.error()));
    }
    // A capture's performance counts ticks from its own start, so a capture over 3840 to 7680
    // needs a length of 3840. Tempos are compared bit for bit, because a rounded value would be a
    // different clock.
    if (performance.length_ticks != capture.end_tick - capture.start_tick ||
        !same_tempo_bits(performance.tempo_bpm, source.performance.tempo_bpm) ||
        performance.ticks_per_quarter != source.performance.ticks_per_quarter ||
        performance.policy_revision != configuration.revision || !carries_setup(performance, configuration.setup)) {
        return fail("captured guitar source clock/options disagree");
    }
    notes += performance.notes.size();
    // The total is tested after each capture: 40000 notes pass, and 30000 more in the next capture
    // make 70000 and fail. A capture counts once, however many occurrences play it.
    if (notes > max_captured_guitar_notes) return fail("captured guitar sources exceed the note budget");
    return {};
}

// `tick` is where the previous occurrence ended. Each one must start exactly there, so the
// occurrences are in order without gap or overlap, and the first starts at 0.
GuitarCheck check_occurrence_mapping(const CapturedGuitarSource& source) {
    std::uint64_t tick = 0;
    for (const SectionOccurrence& occurrence : source.occurrences) {
        const auto found = source.captures.find(occurrence.source_key);
        if (found == source.captures.end()) return fail("uncaptured guitar segment source");
        const GuitarSourceCapture& capture = found->second;
        // An occurrence may play part of a capture, but not reach outside it, be empty, or stretch
        // it. A window of 0 to 3840 played twice has to land on 0 to 3840 and then on 3840 to
        // 7680.
        const bool mapped = occurrence.source_start < occurrence.source_end &&
                            occurrence.source_start >= capture.start_tick &&
                            occurrence.source_end <= capture.end_tick && occurrence.performance_start == tick &&
                            occurrence.performance_start < occurrence.performance_end &&
                            occurrence.performance_end - occurrence.performance_start ==
                                occurrence.source_end - occurrence.source_start;
        if (!mapped) return fail("invalid captured guitar source/output mapping");
        tick = occurrence.performance_end;
    }
    // Catches a mapping that is sound but stops short of the performance's end or runs past it.
    if (tick != source.performance.length_ticks) return fail("captured guitar mapping length mismatch");
    return {};
}

// For use once the mapping check has passed. A missing key is then a broken program rule and not
// bad input, so it ends in an invariant failure instead of a text for the user.
const GuitarSourceCapture& capture_of(const CapturedGuitarSource& source, const std::string& key) {
    const auto found = source.captures.find(key);
    if (found == source.captures.end()) base::invariant_failure("captured guitar occurrence has its capture");
    return found->second;
}

// The requested guitar of a section: its arrangement's options, else the plan's.
const GenerationOptions& requested_options(const AccompanimentPlan& plan, const std::string& key) {
    const auto found = plan.sections.find(key);
    return found == plan.sections.end() ? plan.options : found->second.options;
}

// Decides whether the plan's schema version can hold this source. The chart-clock version needs
// the clock and a kind that can use it; for the others, any trace of a chart clock or pulse rules
// the source out before the version's own condition is tested.
bool chart_pulse_version_fits(const CapturedGuitarSource& source, const AccompanimentPlan& plan,
                              std::uint32_t version) {
    if (version == plan_schema::chart_clock) {
        return plan.chart_clock && (source.capture_kind == guitar_capture_kind::chart_clock ||
                                    source.capture_kind == guitar_capture_kind::template_fallback);
    }
    if (plan.chart_clock || source.capture_kind == guitar_capture_kind::chart_clock || any_chart_pulse(source)) {
        return false;
    }
    switch (version) {
        case plan_schema::guitar_source:
            return true;
        case plan_schema::sampled_seeds:
            return plan.sampled_seeds || plan_uses_slow_practice(plan);
        case plan_schema::rhythm_capture:
            return plan.rhythm_capture.has_value();
        // A version not named above cannot hold a captured guitar.
        default:
            return false;
    }
}

// The plan and the assembled performance each store the clock, so each field must agree. Meter
// points are compared only with a chart clock, which is where the plan keeps them.
GuitarCheck check_clock_and_revision(const CapturedGuitarSource& source, const AccompanimentPlan& plan) {
    const GuitarPerformance& p = source.performance;
    const bool fits =
        chart_pulse_version_fits(source, plan, effective_schema_version(plan)) && plan.length_ticks == p.length_ticks &&
        plan.ticks_per_quarter == p.ticks_per_quarter && plan.numerator == p.numerator &&
        plan.denominator == p.denominator && same_tempo_bits(plan.tempo, p.tempo_bpm) &&
        (!plan.chart_clock || sequencer::meter_points_equal(plan.chart_clock->meter_points, p.meter_points));
    if (!fits) return fail("captured guitar and accompaniment clocks/revisions disagree");
    return {};
}

bool same_requested_guitar(const std::optional<GuitarConfiguration>& requested,
                           const std::optional<GuitarConfiguration>& captured) {
    // Absent on both sides is agreement; absent on one side means a guitar was added or removed
    // since the capture.
    if (!requested || !captured) return !requested && !captured;
    // Only the renderer and the physical instrument count, so a request that changes just the
    // touch or the seed still matches.
    return requested->renderer == captured->renderer && same_physical_guitar(requested->setup, captured->setup);
}

// A silent performance has no records and so passes the second part trivially; its meter is still
// compared.
bool records_follow_chart_source(const GuitarPerformance& performance, const CapturedChartSource& entry) {
    if (performance.numerator != entry.numerator || performance.denominator != entry.denominator ||
        !sequencer::meter_points_equal(performance.meter_points, entry.meter_points)) {
        return false;
    }
    return std::ranges::all_of(performance.sources, [&](const GuitarSourceRecord& record) {
        return record.chart_pulse == entry.pulse_policy && record.revision == entry.chart_meter_revision;
    });
}

// Ties three things together for one section: the guitar's capture, the band's chart source under
// the same key, and the pulse the options ask for. A guitar on a different pulse from the drums
// and bass would drift against them.
GuitarCheck check_chart_source(const std::string& key, const GuitarSourceCapture& capture,
                               const GenerationOptions& options, const ChartClockCapture& clock) {
    const auto found = clock.sources.find(key);
    if (found == clock.sources.end()) return fail("chart guitar has no captured canonical clock");
    const CapturedChartSource& entry = found->second;
    const std::uint8_t pulse = pulse_policy_of(options);
    // Equal pulses are not enough: a plain one on both sides is refused, because a section under a
    // chart clock must have a chart pulse.
    const bool agrees = entry.source_start == capture.start_tick && entry.source_end == capture.end_tick &&
                        pulse != plain_pulse_policy && pulse == entry.pulse_policy &&
                        chart_meter_revision_of(options) == entry.chart_meter_revision &&
                        (!capture.performance || records_follow_chart_source(*capture.performance, entry));
    if (!agrees) return fail("chart guitar disagrees with its band source pulse or clock");
    return {};
}

}  // namespace

// Exact equality, without tolerance. A new setup field that affects the hand or the instrument has
// to be added here, or a request that changes it would still be matched to the old capture.
bool same_physical_guitar(const GuitarSetup& a, const GuitarSetup& b) {
    return a.barre_allowed == b.barre_allowed && a.open_strings == b.open_strings && a.capo == b.capo &&
           a.lowest_fret == b.lowest_fret && a.highest_fret == b.highest_fret && a.max_fret_span == b.max_fret_span &&
           a.min_voiced_strings == b.min_voiced_strings && a.min_gate_ms == b.min_gate_ms &&
           a.sweep_ms_per_string == b.sweep_ms_per_string && a.recovery_ms == b.recovery_ms &&
           a.recovery_ms_per_string == b.recovery_ms_per_string && a.shift_ms_per_fret == b.shift_ms_per_fret &&
           a.finger_change_ms == b.finger_change_ms && a.preparation_ms == b.preparation_ms;
}

// Runs from cheap to costly: membership, policy and schemas first, then the proofs of each capture
// and of the whole, then the mapping. When a source breaks several rules, this order decides which
// text the user sees.
GuitarCheck validate_captured_guitar_source(const CapturedGuitarSource& source) {
    const std::uint32_t kind = source.capture_kind;
    if (kind < guitar_capture_kind::assembled || kind > guitar_capture_kind::template_fallback ||
        source.captures.empty() || source.occurrences.empty() ||
        source.occurrences.size() > max_captured_guitar_occurrences) {
        return fail("invalid captured guitar source membership or revision");
    }
    const bool fallback = kind == guitar_capture_kind::template_fallback;
    // The flag and kind 4 must imply each other, and a fallback must have instructions.
    if ((source.template_fallback == 1) != fallback || (fallback && source.performance.instructions.empty())) {
        return fail("captured control entries require part4 and their explicit policy");
    }
    const bool pulse_expected = chart_pulse_expected(source);
    const bool schema_differs = source.performance.schema != expected_schema(source, pulse_expected);
    // A wrong schema is tolerated only for a silent chart guitar. The result is kept, because such
    // a source owes an exact rest check at the end.
    const bool silent_exception = schema_differs && silent_chart_exception(source, pulse_expected);
    if (schema_differs && !silent_exception) return fail(contract_text);
    // All capture schemas are checked before any capture is proved, so a contract mismatch in a
    // later capture is reported ahead of a playability failure in an earlier one.
    for (const auto& [key, capture] : source.captures) {
        if (capture.performance && !captured_schema_fits(*capture.performance, pulse_expected)) {
            return fail(contract_text);
        }
    }
    std::uint64_t notes = 0;
    for (const auto& [key, capture] : source.captures) {
        if (auto checked = check_capture(key, capture, source, pulse_expected, notes); !checked) return checked;
    }
    if (auto proven = reverify_guitar_admission(source.performance); !proven) {
        return std::unexpected(to_string(proven.error()));
    }
    // Has to precede the silence check, which looks up captures and subtracts window starts
    // without testing them again.
    if (auto mapped = check_occurrence_mapping(source); !mapped) return mapped;
    if (silent_exception) return check_chart_guitar_silence(source);
    return {};
}

// Rebuilds the expected rests from the occurrences in order and matches them one by one against
// the stored ones. Expects a source whose occurrence mapping already holds.
GuitarCheck check_chart_guitar_silence(const CapturedGuitarSource& source) {
    constexpr std::string_view differs = "chart guitar silence differs from its exact canonical rest mapping";
    const std::vector<RestRange>& rests = source.performance.rests;
    std::size_t next = 0;
    // Moves on only after a match, so `next` counts the rests accounted for so far. Running out of
    // stored rests is a mismatch as well.
    const auto take = [&](const RestRange& expected) {
        if (next >= rests.size() || !guitar_records_equal(rests[next], expected)) return false;
        ++next;
        return true;
    };
    for (const SectionOccurrence& occurrence : source.occurrences) {
        const GuitarSourceCapture& capture = capture_of(source, occurrence.source_key);
        if (!capture.performance) {
            // A section without a guitar is one rest over its whole span, marked 2; rests taken
            // from a capture are marked 0 below. The mark is part of the comparison.
            if (!take({occurrence.performance_start, occurrence.performance_end, 2})) return fail(differs);
            continue;
        }
        // Rests in a capture count from the capture's start, so the occurrence's song ticks are
        // moved onto that base first.
        const std::uint64_t window_start = occurrence.source_start - capture.start_tick;
        const std::uint64_t window_end = occurrence.source_end - capture.start_tick;
        for (const RestRange& rest : capture.performance->rests) {
            // Ranges are half open: a rest that ends exactly where the window starts does not
            // overlap it and yields nothing.
            if (rest.end <= window_start || rest.start >= window_end) continue;
            // Clips the rest to the window and moves it to the output. With a capture starting at
            // 3840 and an occurrence playing 4800 to 7680 at output 0, the window is 960 to 3840;
            // a rest of 0 to 3840 becomes 0 to 2880, and one starting at 1920 would start at 960.
            // The condition keeps the unsigned difference from wrapping when the rest begins
            // before the window.
            const std::uint64_t start =
                occurrence.performance_start + (rest.start > window_start ? rest.start - window_start : 0);
            const std::uint64_t end = occurrence.performance_start + std::min(window_end, rest.end) - window_start;
            if (!take({start, end, 0})) return fail(differs);
        }
    }
    // Each expected rest was found, but stored ones remain that no capture explains.
    if (next != rests.size()) return fail("chart guitar silence contains an uncaptured rest");
    return {};
}

GuitarCheck check_guitar_capture_consistency(const CapturedGuitarSource& source, const AccompanimentPlan& plan) {
    if (auto valid = validate_captured_guitar_source(source); !valid) return valid;
    if (auto clock = check_clock_and_revision(source, plan); !clock) return clock;
    // A plan whose sections all have the guitar off should hold no captured source, so at least
    // one capture needs a configuration.
    if (std::ranges::none_of(source.captures,
                             [](const auto& entry) { return entry.second.configuration.has_value(); })) {
        return fail("an all-disabled guitar has no captured part");
    }
    for (const auto& [key, capture] : source.captures) {
        // A section with its own arrangement is compared with its own options, so sections may ask
        // for different guitars within one plan.
        const GenerationOptions& options = requested_options(plan, key);
        if (!same_requested_guitar(options.guitar, capture.configuration)) {
            return fail("captured guitar source disagrees with its requested membership/renderer/setup");
        }
        if (plan.chart_clock) {
            if (auto chart = check_chart_source(key, capture, options, *plan.chart_clock); !chart) return chart;
        }
    }
    return {};
}

// Captures without a performance are passed on too, so the planner sees every key and range the
// occurrences may refer to.
CanonicalGuitarSourceMap canonical_sources_from_captures(const std::map<std::string, GuitarSourceCapture>& captures) {
    CanonicalGuitarSourceMap sources;
    for (const auto& [key, capture] : captures) {
        sources.emplace(key, CanonicalGuitarSource{capture.performance, capture.start_tick, capture.end_tick});
    }
    return sources;
}

// False also covers a source that fails validation, so it does not mean that something sounds. A
// capture without a performance counts as not silent here, although the silent chart exception
// accepts one: this asks for explicit silence in each capture.
bool captured_guitar_is_silent(const CapturedGuitarSource& source) {
    if (!validate_captured_guitar_source(source)) return false;
    if (!is_uncontrolled_contiguous_source(source.performance)) return false;
    return std::ranges::all_of(source.captures, [](const auto& entry) {
        return entry.second.performance && is_uncontrolled_contiguous_source(*entry.second.performance);
    });
}

}  // namespace tarvel::arranger
