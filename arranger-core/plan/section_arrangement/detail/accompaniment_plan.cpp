/*
 * Holds the small helpers that read an accompaniment plan's schema, seeds and chart options. The
 * schema functions form a getter and setter pair that must pick the same storage place, so both
 * branch on whether the plan has a keyboard part. Seed lookup falls from the captured pair to the
 * section's options and then to the plan's.
 */
#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"

#include <bit>

namespace tarvel::arranger {

AccompanimentPlan clone_accompaniment_plan(const AccompanimentPlan& plan) {
    // Every member is a value type that owns what it holds, so the copy shares nothing.
    return plan;
}

std::uint32_t effective_schema_version(const AccompanimentPlan& plan) {
    // With a keyboard, plan.schema_version is left out of the answer, so callers that compare
    // schemas should come through here rather than read the field.
    return plan.keyboard ? plan.keyboard->previous_schema : plan.schema_version;
}

void set_effective_schema_version(AccompanimentPlan& plan, std::uint32_t version) {
    if (plan.keyboard) {
        plan.keyboard->previous_schema = version;
    } else {
        plan.schema_version = version;
    }
}

SeedPair fresh_seed_pair(const GenerationOptions& options) {
    return {options.base_seed + options.take_offsets.bass, options.base_seed + options.take_offsets.drums};
}

SeedPair section_part_seeds(const AccompanimentPlan& plan, std::string_view key) {
    if (plan.sampled_seeds) {
        // A missing key is not an error: captured seeds may cover only some sections, and the rest
        // fall through to the options below.
        if (auto it = plan.sampled_seeds->sections.find(std::string(key)); it != plan.sampled_seeds->sections.end()) {
            return it->second;
        }
    }
    if (auto it = plan.sections.find(std::string(key)); it != plan.sections.end()) {
        return fresh_seed_pair(it->second.options);
    }
    return fresh_seed_pair(plan.options);
}

bool plan_uses_slow_practice(const AccompanimentPlan& plan) {
    if (plan.options.slow_practice) return true;
    for (const auto& [key, arrangement] : plan.sections) {
        if (arrangement.options.slow_practice) return true;
    }
    return false;
}

std::uint8_t pulse_policy_of(const GenerationOptions& options) {
    return options.chart_meter ? static_cast<std::uint8_t>(options.chart_meter->pulse) : plain_pulse_policy;
}

std::uint32_t chart_meter_revision_of(const GenerationOptions& options) {
    // The fallback constant keeps options without an interpretation comparable with captured ones.
    return options.chart_meter ? options.chart_meter->revision : chart_meter_interpretation_revision;
}

bool same_tempo_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace tarvel::arranger
