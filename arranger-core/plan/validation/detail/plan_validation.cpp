/*
 * Decides whether an accompaniment plan is consistent by running a fixed table of checks over it
 * and returning the first error. The checks only read the plan and share no other state, so the
 * table's order settles which fault is reported when there are several. Checks of optional parts
 * pass when the part is absent, except where the options ask for a keyboard or guitar that was not
 * captured. Failures of the song, style and rhythm helpers are wrapped as generation errors, so a
 * caller handles one error type.
 */
#include "arranger-core/plan/validation/plan_validation.hpp"

#include <fmt/format.h>
#include <cmath>
#include <limits>

#include "arranger-core/plan/chart/plan.hpp"
#include "arranger-core/plan/guitar_capture/captured_guitar_checks.hpp"
#include "arranger-core/plan/section_arrangement/detail/keyboard_plan_checks.hpp"
#include "arranger-core/plan/section_arrangement/section_source.hpp"
#include "arranger-core/plan/validation/rhythm_controls.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {
namespace {

using Check = std::expected<void, GenerationError>;

std::unexpected<GenerationError> song_error(std::string text) {
    return std::unexpected(GenerationError{GenerationError::InvalidSong{std::move(text)}});
}

std::unexpected<GenerationError> style_error(StyleRegistryError error) {
    return std::unexpected(GenerationError{GenerationError::Style{std::move(error)}});
}

// One section that wants a keyboard is enough, even if the plan's own options have it disabled.
bool keyboard_requested(const AccompanimentPlan& plan) {
    if (plan.options.keyboard_mode != keyboard_disabled) return true;
    for (const auto& [key, arrangement] : plan.sections) {
        if (arrangement.options.keyboard_mode != keyboard_disabled) return true;
    }
    return false;
}

Check check_keyboard(const AccompanimentPlan& plan) {
    const bool requested = keyboard_requested(plan);
    const bool carried = plan.keyboard.has_value() || plan.schema_version == plan_schema::keyboard;
    const bool complete = plan.keyboard.has_value() && plan.schema_version == plan_schema::keyboard;
    // A requested keyboard needs both the part and the keyboard schema, while an unrequested one
    // allows neither. With the keyboard disabled, a plan that has no part but still carries the
    // keyboard schema is refused.
    if (requested ? !complete : carried) {
        return song_error("Keyboard configuration, capture and plan revision disagree.");
    }
    return check_keyboard_part(plan);
}

Check check_schema(const AccompanimentPlan& plan) {
    // The first part found below picks the one version allowed, in the order chart clock, rhythm
    // capture, then seeds or slow practice. A plan with both a rhythm capture and sampled seeds
    // must therefore be schema 5, not 4.
    const std::uint32_t version = effective_schema_version(plan);
    bool valid = false;
    if (plan.chart_clock) {
        valid = version == plan_schema::chart_clock;
    } else if (plan.rhythm_capture) {
        valid = version == plan_schema::rhythm_capture;
    } else if (plan.sampled_seeds || plan_uses_slow_practice(plan)) {
        valid = version == plan_schema::sampled_seeds;
    } else {
        const std::uint32_t highest = plan.guitar_source ? plan_schema::guitar_source : plan_schema::with_occurrences;
        // Here the version is only bounded from above, so schema 2 passes without occurrences and
        // schema 3 passes only with a guitar source.
        valid = version != 0 && version <= highest;
    }
    if (!valid) return song_error(fmt::format("unsupported accompaniment schema version {}", version));
    return {};
}

Check check_tempo(const AccompanimentPlan& plan) {
    // NaN compares false with both limits and would slip through without the isfinite test. The
    // limits themselves, 20 and 320, are accepted.
    if (!std::isfinite(plan.tempo) || plan.tempo < 20.0f || plan.tempo > 320.0f) {
        return song_error("accompaniment tempo must be finite and in 20..=320 BPM");
    }
    return {};
}

Check check_slow_practice(const AccompanimentPlan& plan) {
    if (!plan_uses_slow_practice(plan)) return {};
    if (!plan.style_manifest) {
        return std::unexpected(message_error("slow-practice plans require a captured style manifest"));
    }
    // A guitar that plays nothing has no physical ceiling to hold the practice tempo to.
    const bool guitar_sounds = plan.guitar_source && !captured_guitar_is_silent(*plan.guitar_source);
    // Silent plans pass at whatever tempo check_tempo allowed, but only after the manifest
    // requirement above, which holds for them too.
    if (plan.bass.empty() && plan.drums.empty() && !guitar_sounds) return {};
    // The tempo must respect the lowest ceiling among the plan and its resolvable sections: with a
    // plan maximum of 200 and a section maximum of 160, a tempo of 180 is refused.
    bool within = plan.tempo <= plan.style_manifest->tempo.maximumBpm;
    for (const auto& [key, arrangement] : plan.sections) {
        // A section whose manifest cannot be resolved has no ceiling to hold the tempo to.
        if (auto manifest = resolve_section_style_manifest(arrangement)) {
            within = within && plan.tempo <= manifest->tempo.maximumBpm;
        }
    }
    if (!within) {
        return std::unexpected(message_error("practice tempo exceeds a captured physical planning ceiling"));
    }
    return {};
}

Check check_guitar(const AccompanimentPlan& plan) {
    // A captured source is checked against the plan even when no options mention a guitar. Without
    // one, a guitar request in the plan or in a single section is an error.
    if (plan.guitar_source) {
        if (auto consistent = check_guitar_capture_consistency(*plan.guitar_source, plan); !consistent) {
            return std::unexpected(message_error(consistent.error()));
        }
        return {};
    }
    bool requested = plan.options.guitar.has_value();
    for (const auto& [key, arrangement] : plan.sections) {
        requested = requested || arrangement.options.guitar.has_value();
    }
    if (requested) return std::unexpected(message_error("requested guitar has no captured performance"));
    return {};
}

Check check_meter_and_resolution(const AccompanimentPlan& plan) {
    if (auto meter = sequencer::validate_time_signature(plan.numerator, plan.denominator); !meter) {
        return std::unexpected(song_generation_error(meter.error()));
    }
    // Both limits are inclusive, so 24 and 9600 pass and 23 fails. Refusing a zero length here
    // means check_event_bounds, which runs later, has a real timeline to measure against.
    if (plan.ticks_per_quarter < 24 || plan.ticks_per_quarter > 9600 || plan.length_ticks == 0) {
        return song_error("accompaniment timeline has invalid resolution or length");
    }
    return {};
}

Check check_rhythm_capture(const AccompanimentPlan& plan) {
    if (!plan.rhythm_capture) return {};
    if (auto verified = verify_captured_rhythm_events(*plan.rhythm_capture, plan); !verified) {
        return song_error(format_rhythm_control_error(verified.error()));
    }
    return {};
}

Check check_sampled_performance(const AccompanimentPlan& plan) {
    // The revision is looked at only when sampled performance is 1; otherwise its value does not
    // matter.
    if (plan.sampled_performance == 1 &&
        (plan.sampled_performance_revision < 1 || plan.sampled_performance_revision > 3)) {
        return std::unexpected(message_error("unsupported sampled performance revision"));
    }
    for (const auto& [key, law] : plan.sampled_performance_laws) {
        // Unlike the plan's revision, a section's law may be 0, but its key must name a section of
        // the plan.
        if (law > 3 || !plan.sections.contains(key)) {
            return std::unexpected(
                message_error("section sampled performance laws require a captured source and revision 0, 1, 2 "
                              "or 3"));
        }
    }
    return {};
}

Check check_style_identity(const AccompanimentPlan& plan) {
    // The id and the timbre are optional and are checked on their own even when no manifest was
    // captured.
    if (plan.style_id) {
        if (auto id = parse_style_id(*plan.style_id); !id) return style_error(id.error());
    }
    if (plan.timbre) {
        if (auto timbre = validate_timbre_profile(*plan.timbre); !timbre) return style_error(timbre.error());
    }
    // From here on a manifest is present, so both the id and the timbre become mandatory and must
    // equal its values.
    if (!plan.style_manifest) return {};
    if (auto manifest = validate_style_manifest(*plan.style_manifest); !manifest) {
        return style_error(manifest.error());
    }
    if (!plan.style_id || *plan.style_id != plan.style_manifest->id.text) {
        return style_error(invalid_manifest_error("accompaniment styleId must match the captured style manifest id"));
    }
    if (!plan.timbre || *plan.timbre != plan.style_manifest->timbre) {
        return style_error(
            invalid_manifest_error("accompaniment timbre must match the captured style manifest timbre"));
    }
    return {};
}

bool ends_inside(std::uint64_t start, std::uint64_t duration, std::uint64_t length) {
    if (duration == 0) return false;
    // An event may end exactly at the length. The sum sticks at the maximum instead of wrapping:
    // start 10 with duration 2^64 - 1 would wrap to 9 and seem to fit a timeline of 3840 ticks.
    return base::saturating_add(start, duration) <= length;
}

Check check_event_bounds(const AccompanimentPlan& plan) {
    for (const BassEvent& event : plan.bass) {
        if (!ends_inside(event.start_tick, event.duration_ticks, plan.length_ticks)) {
            return song_error("bass event falls outside the accompaniment timeline");
        }
    }
    for (const DrumHit& hit : plan.drums) {
        if (!ends_inside(hit.start, hit.duration, plan.length_ticks)) {
            return song_error("drum event falls outside the accompaniment timeline");
        }
    }
    return {};
}

Check check_options(const AccompanimentPlan& plan) {
    if (auto options = validate_generation_options(plan.options); !options) {
        return std::unexpected(options.error());
    }
    return {};
}

}  // namespace

Check check_captured_sampled_seeds(const AccompanimentPlan& plan) {
    if (!plan.sampled_seeds) return {};
    const CapturedSampledSeeds& seeds = *plan.sampled_seeds;
    const std::uint32_t version = effective_schema_version(plan);
    // Seeds may travel in a plan whose schema is set by a chart clock or rhythm capture, but then
    // that part must really be there.
    const bool schema_fits = version == plan_schema::sampled_seeds ||
                             (version == plan_schema::chart_clock && plan.chart_clock) ||
                             (version == plan_schema::rhythm_capture && plan.rhythm_capture);
    // Equal sizes, together with the key test below, make the two key sets identical: for sections
    // A and B, seeds for A alone fail on size and seeds for A and C fail on C. A plan without
    // sections skips the size comparison, yet any key then fails the lookup, so its seed map must
    // be empty.
    bool keys_fit = seeds.sections.size() <= max_section_arrangements &&
                    (plan.sections.empty() || seeds.sections.size() == plan.sections.size());
    for (const auto& [key, pair] : seeds.sections) keys_fit = keys_fit && plan.sections.contains(key);
    if (!schema_fits || seeds.revision != captured_seed_revision || !keys_fit) {
        return std::unexpected(
            message_error("captured sampled seeds require schema 4, revision 1, and exactly the captured "
                          "canonical sources"));
    }
    return {};
}

// A new check belongs in the table at the place where its error should win. The keyboard comes
// first, so a plan with a missing keyboard part and schema 0 reports the keyboard.
Check validate_accompaniment_plan(const AccompanimentPlan& plan) {
    using Step = Check (*)(const AccompanimentPlan&);
    // clang-format off
    static constexpr Step steps[] = {
        check_keyboard,        check_schema,          check_tempo,
        check_slow_practice,   check_guitar,          check_meter_and_resolution,
        check_options,         check_chart_pulse_settings, check_rhythm_capture,
        check_captured_sampled_seeds, check_sampled_performance, check_style_identity,
        check_event_bounds,    check_section_arrangement_spans,
    };
    // clang-format on
    for (Step step : steps) {
        // Stops at the first failure, so later checks can count on what earlier ones established.
        if (auto result = step(plan); !result) return result;
    }
    return {};
}

}  // namespace tarvel::arranger
