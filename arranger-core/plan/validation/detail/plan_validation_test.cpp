// The plan validation's rules, each shown by the smallest change to a valid plan, and the order in
// which they are judged (the first failing rule is the one reported).

#include "arranger-core/plan/validation/plan_validation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

using test_plans::plain_plan;

// An empty string stands for success, which lets a case state its outcome as a single text.
std::string validation_text(const AccompanimentPlan& plan) {
    auto result = validate_accompaniment_plan(plan);
    return result ? std::string() : format_generation_error(result.error());
}

// Id, timbre and manifest come from one registry entry and so agree with each other. Cases that
// need a mismatch call this first and then spoil one field.
void with_rock_manifest(AccompanimentPlan& plan) {
    const StyleManifest manifest = lookup_style(global_style_registry(), "rock")->get();
    plan.style_id = manifest.id.text;
    plan.timbre = manifest.timbre;
    plan.style_manifest = manifest;
}

struct Case {
    const char* name;
    // Edits a fresh plain plan in place and should leave just the fault under test, or two faults
    // where the order is being shown.
    std::function<void(AccompanimentPlan&)> change;
    // Compared in full, except for the bare "invalid song model: " prefix, which matches any text
    // that begins with it.
    std::string expected;  // empty: the plan validates
};

// The plain plan is schema 1, which is why cases that add a part without touching the schema
// report version 1.
const Case cases[] = {
    {"a plain plan validates", [](AccompanimentPlan&) {}, ""},
    {"schema 2 without occurrences is still a plain plan", [](AccompanimentPlan& p) { p.schema_version = 2; }, ""},
    {"schema 3 needs a captured guitar source", [](AccompanimentPlan& p) { p.schema_version = 3; },
     "invalid song model: unsupported accompaniment schema version 3"},
    {"schema 0 is no version", [](AccompanimentPlan& p) { p.schema_version = 0; },
     "invalid song model: unsupported accompaniment schema version 0"},
    {"captured seeds need schema 4", [](AccompanimentPlan& p) { p.sampled_seeds = CapturedSampledSeeds{}; },
     "invalid song model: unsupported accompaniment schema version 1"},
    {"captured seeds on schema 4 validate",
     [](AccompanimentPlan& p) {
         // The default seed map is empty, which is what a plan without sections requires, so
         // schema 4 is the only other change needed.
         p.sampled_seeds = CapturedSampledSeeds{};
         p.schema_version = 4;
     },
     ""},
    {"a rhythm capture needs schema 5", [](AccompanimentPlan& p) { p.rhythm_capture = RhythmCapture{}; },
     "invalid song model: unsupported accompaniment schema version 1"},
    {"tempo 320 is the fastest", [](AccompanimentPlan& p) { p.tempo = 320.0f; }, ""},
    {"tempo 320.5 is too fast", [](AccompanimentPlan& p) { p.tempo = 320.5f; },
     "invalid song model: accompaniment tempo must be finite and in 20..=320 BPM"},
    {"a NaN tempo", [](AccompanimentPlan& p) { p.tempo = std::nanf(""); },
     "invalid song model: accompaniment tempo must be finite and in 20..=320 BPM"},
    {"slow practice needs a captured manifest",
     [](AccompanimentPlan& p) {
         p.options.slow_practice = 1;
         // Slow practice makes check_schema demand version 4. Without this line the case would
         // stop there and never reach the manifest rule.
         p.schema_version = 4;
     },
     "invalid generation options: slow-practice plans require a captured style manifest"},
    {"slow practice may not pass the manifest's maximum tempo",
     [](AccompanimentPlan& p) {
         // Must come first, because the tempo below is read from the manifest it stores.
         with_rock_manifest(p);
         p.options.slow_practice = 1;
         p.schema_version = 4;
         // One BPM over the ceiling is enough. The sum must still be at most 320, or check_tempo
         // would answer before the practice rule does.
         p.tempo = p.style_manifest->tempo.maximumBpm + 1.0f;
     },
     "invalid generation options: practice tempo exceeds a captured physical planning ceiling"},
    {"a guitar without a captured performance", [](AccompanimentPlan& p) { p.options.guitar = GuitarConfiguration{}; },
     "invalid generation options: requested guitar has no captured performance"},
    {"a captured guitar source without captures",
     [](AccompanimentPlan& p) {
         // The source's presence lifts the highest allowed schema to 3, so the plan passes
         // check_schema and fails on the empty capture itself.
         p.guitar_source = CapturedGuitarSource{};
         p.schema_version = 3;
     },
     "invalid generation options: invalid captured guitar source membership or revision"},
    {"an invalid meter", [](AccompanimentPlan& p) { p.denominator = 3; }, "invalid song model: "},
    {"too coarse a resolution", [](AccompanimentPlan& p) { p.ticks_per_quarter = 23; },
     "invalid song model: accompaniment timeline has invalid resolution or length"},
    {"an empty timeline", [](AccompanimentPlan& p) { p.length_ticks = 0; },
     "invalid song model: accompaniment timeline has invalid resolution or length"},
    {"options that fail their own check", [](AccompanimentPlan& p) { p.options.locks.keyboard = 1; },
     "invalid generation options: A disabled keyboard cannot be locked."},
    {"a chart pulse without a clock capture",
     [](AccompanimentPlan& p) { p.options.chart_meter = ChartMeterInterpretation{}; },
     "invalid generation options: chart pulse settings require an explicit schema 6 clock capture"},
    {"a sampled performance without a revision", [](AccompanimentPlan& p) { p.sampled_performance = 1; },
     "invalid generation options: unsupported sampled performance revision"},
    {"a sampled performance law of an unknown section",
     [](AccompanimentPlan& p) { p.sampled_performance_laws.emplace("A", 1); },
     "invalid generation options: section sampled performance laws require a captured source and "
     "revision 0, 1, 2 or 3"},
    {"a seed map naming no section arrangement",
     [](AccompanimentPlan& p) {
         p.sampled_seeds = CapturedSampledSeeds{};
         // The plain plan has no sections, so the sizes are not compared and it is the lookup of
         // "A" that fails.
         p.sampled_seeds->sections.emplace("A", SeedPair{1, 2});
         p.schema_version = 4;
     },
     "invalid generation options: captured sampled seeds require schema 4, revision 1, and exactly "
     "the captured canonical sources"},
    {"a seed revision other than 1",
     [](AccompanimentPlan& p) {
         // The emplace call creates the seeds and returns them, so the revision is set in one
         // step. The map stays empty and the schema fits, leaving the revision as the only fault.
         p.sampled_seeds.emplace().revision = 2;
         p.schema_version = 4;
     },
     "invalid generation options: captured sampled seeds require schema 4, revision 1, and exactly "
     "the captured canonical sources"},
    {"an invalid style id", [](AccompanimentPlan& p) { p.style_id = "Rock!"; },
     "invalid style id `Rock!`; use 1..=64 UTF-8 bytes of lowercase ASCII letters, digits, '.', "
     "'_' or '-'"},
    {"a captured manifest of another style id",
     [](AccompanimentPlan& p) {
         with_rock_manifest(p);
         // This is a well-formed id, so it passes parsing and fails only when compared with the
         // manifest's id.
         p.style_id = "funk";
     },
     "invalid style manifest: accompaniment styleId must match the captured style manifest id"},
    {"a captured manifest without its timbre",
     [](AccompanimentPlan& p) {
         with_rock_manifest(p);
         // An absent timbre skips its own validation, and the id still matches, so the comparison
         // with the manifest is the first to object.
         p.timbre.reset();
     },
     "invalid style manifest: accompaniment timbre must match the captured style manifest timbre"},
    {"a style, timbre and manifest that agree", with_rock_manifest, ""},
    {"a bass note of duration 0 inside the timeline", [](AccompanimentPlan& p) { p.bass.front().duration_ticks = 0; },
     "invalid song model: bass event falls outside the accompaniment timeline"},
    {"a bass note ending after the timeline",
     [](AccompanimentPlan& p) { p.bass.front().start_tick = p.length_ticks - 10; },
     "invalid song model: bass event falls outside the accompaniment timeline"},
    {"a drum hit whose end overflows",
     [](AccompanimentPlan& p) { p.drums.front().duration = std::numeric_limits<std::uint64_t>::max(); },
     "invalid song model: drum event falls outside the accompaniment timeline"},
    {"a keyboard part while the keyboard is disabled", [](AccompanimentPlan& p) { p.keyboard = KeyboardPart{}; },
     "invalid song model: Keyboard configuration, capture and plan revision disagree."},
    {"a requested keyboard without its part", [](AccompanimentPlan& p) { p.options.keyboard_mode = 0; },
     "invalid song model: Keyboard configuration, capture and plan revision disagree."},
    {"an empty keyboard part disagrees with the band's clock",
     [](AccompanimentPlan& p) {
         // Mode, part and schema are all set so that the agreement test passes and the empty
         // part's own check is reached. Leaving out any one of them would give the "disagree"
         // message instead.
         p.options.keyboard_mode = 0;
         p.keyboard = KeyboardPart{};
         p.schema_version = 7;
     },
     "invalid song model: Keyboard source map, controls or clock disagree with the band."},
    // The order of the rules: the first failing one is reported.
    {"keyboard before schema",
     [](AccompanimentPlan& p) {
         // The mode asks for a keyboard that has no part, and schema 0 is a fault of its own. The
         // keyboard text shows that check_keyboard runs before check_schema.
         p.options.keyboard_mode = 1;
         p.schema_version = 0;
     },
     "invalid song model: Keyboard configuration, capture and plan revision disagree."},
    {"tempo before event bounds",
     [](AccompanimentPlan& p) {
         // Either change alone would fail the plan. The tempo is judged third and the event bounds
         // near the end, so only the tempo is reported.
         p.tempo = 400.0f;
         p.bass.front().duration_ticks = 0;
     },
     "invalid song model: accompaniment tempo must be finite and in 20..=320 BPM"},
    {"guitar before resolution",
     [](AccompanimentPlan& p) {
         // The guitar check stands directly before the resolution check, so this pair of faults
         // would swap its message if the two changed places.
         p.options.guitar = GuitarConfiguration{};
         p.ticks_per_quarter = 0;
     },
     "invalid generation options: requested guitar has no captured performance"},
};

TEST(PlanValidation, EachRuleInItsOrder) {
    for (const Case& c : cases) {
        // Built anew for each case, so one case's damage cannot reach the next.
        AccompanimentPlan plan = plain_plan();
        c.change(plan);
        const std::string text = validation_text(plan);
        // Only the invalid meter case uses the bare prefix: the rest of that message is worded by
        // the sequencer's time signature check and is not pinned here.
        if (c.expected == "invalid song model: ") {
            EXPECT_TRUE(text.starts_with(c.expected)) << c.name << ": " << text;
        } else {
            // For a case that should validate, the expected text is empty, so an unexpected error
            // is printed in full beside the case name.
            EXPECT_EQ(text, c.expected) << c.name;
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
