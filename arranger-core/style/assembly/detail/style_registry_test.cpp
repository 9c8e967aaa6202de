/*
 * Checks the registry's contents, look-ups and registration rules, then how a section's settings
 * resolve to a manifest. Tests that only read share the global registry, while the one that
 * registers and drops styles builds its own. Many checks compare the full error text, which also
 * pins down which check failed first when an input breaks several rules.
 */
#include "arranger-core/style/assembly/style_registry.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {
namespace {

TEST(StyleRegistry, HoldsEveryBuiltinAndTheFreeCompatibilityStyles) {
    const StyleRegistry& registry = global_style_registry();
    ASSERT_EQ(registry.ids.size(), builtin_style_count);
    EXPECT_EQ(registry.ids.front().text, "pop");
    EXPECT_EQ(registry.ids.back().text, "world");
    // The numeric value of a built-in style is its position in ids, so registration order must
    // follow the enum; swapping two built-ins would fail here.
    for (BuiltinStyle style : all_builtin_styles()) {
        EXPECT_EQ(registry.ids[static_cast<std::size_t>(style)].text, builtin_style_id(style));
    }
    EXPECT_EQ(registry.registered.size(), builtin_style_count);
    // Iteration follows the map's order, so this comparison fixes the exact set of compatibility
    // ids as well as their sorted order.
    std::vector<std::string> compatibility;
    for (const auto& [id, manifest] : registry.compatibility) compatibility.push_back(id.text);
    EXPECT_EQ(compatibility,
              (std::vector<std::string>{"britpop", "disco-pop", "jazz-ballad", "jazz-two-feel", "slow-blues"}));
}

TEST(StyleRegistry, EveryHeldManifestPassesValidation) {
    const StyleRegistry& registry = global_style_registry();
    for (const auto* map : {&registry.registered, &registry.compatibility}) {
        for (const auto& [id, manifest] : *map) {
            auto valid = validate_style_manifest(manifest);
            // The streamed message is evaluated only when the expectation fails, so error() is not
            // called on a valid result.
            EXPECT_TRUE(valid.has_value()) << id.text << ": " << to_string(valid.error());
            // The key is stored apart from the manifest's own id, and the two must agree.
            EXPECT_EQ(manifest.id, id);
        }
    }
    // The source list is checked as well, since the build skips a compatibility manifest whose id
    // is registered and so never validates it.
    for (const StyleManifest& manifest : compatibility_style_manifests()) {
        auto valid = validate_style_manifest(manifest);
        EXPECT_TRUE(valid.has_value()) << manifest.id.text << ": " << to_string(valid.error());
    }
}

TEST(StyleRegistry, LooksUpRegisteredThenCompatibilityStyles) {
    struct Case {
        std::string_view id;
        std::string_view display_name;
        std::uint32_t recipe_revision;
    };
    // The rows mix both maps: "britpop" and "jazz-ballad" are compatibility styles at revision 3,
    // the others registered ones at revision 4. Ids and display names can differ, as with "rock"
    // and "Classic Rock".
    const Case cases[] = {
        {"rock", "Classic Rock", 4},     {"britpop", "Britpop", 3},         {"pop-ballad", "Ballad", 4},
        {"blues-rock", "Blues Rock", 4}, {"jazz-ballad", "Jazz Ballad", 3},
    };
    for (const Case& c : cases) {
        auto found = lookup_style(global_style_registry(), c.id);
        ASSERT_TRUE(found.has_value()) << c.id;
        EXPECT_EQ(found->get().metadata.displayName, c.display_name);
        EXPECT_EQ(found->get().recipeRevision, c.recipe_revision);
    }
    // Goes through the StyleId overload, which forwards to the text look-up used in the loop
    // above.
    auto missing = lookup_style(global_style_registry(), StyleId{"polka"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), unknown_style_id_error("polka"));
    EXPECT_EQ(to_string(missing.error()), "unknown style id `polka`");
}

TEST(StyleRegistry, GlobalRegistryIsBuiltOnceForConcurrentFirstCallers) {
    // Sized up front, so the slot references held by the threads stay valid and no two threads
    // write the same element.
    std::vector<const StyleRegistry*> seen(8);
    {
        // Each jthread joins when this vector is destroyed, so the end of the inner scope
        // guarantees that every slot is written before it is read.
        std::vector<std::jthread> threads;
        for (auto& slot : seen) threads.emplace_back([&slot] { slot = &global_style_registry(); });
    }
    for (const StyleRegistry* registry : seen) EXPECT_EQ(registry, &global_style_registry());
}

TEST(StyleRegistry, RegistrationValidatesBeforeRefusingDuplicates) {
    StyleRegistry registry = build_style_registry();
    const std::size_t ids_before = registry.ids.size();

    // The id "britpop" sits in the compatibility map, not in the registered one, and must still be
    // refused.
    StyleManifest britpop = compatibility_style_manifests()[0];
    auto duplicate = register_style_manifest(registry, britpop);
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_EQ(to_string(duplicate.error()), "style id `britpop` is already registered");

    auto duplicate_builtin = register_style_manifest(registry, builtin_style_manifest(BuiltinStyle::World));
    ASSERT_FALSE(duplicate_builtin.has_value());
    EXPECT_EQ(duplicate_builtin.error(), duplicate_style_id_error("world"));

    // Now the manifest breaks two rules: its id is taken and its revision is zero. The message
    // below names the revision, which shows that validation runs before the duplicate check.
    britpop.recipeRevision = 0;
    auto invalid = register_style_manifest(registry, britpop);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(to_string(invalid.error()), "invalid style manifest: recipeRevision must be nonzero");
    // Three refusals in a row have added nothing to ids.
    EXPECT_EQ(registry.ids.size(), ids_before);

    // Copied again from the source list, because the earlier copy now has a zero revision. Only
    // the id changes, so the manifest stays valid and its new id is free.
    StyleManifest fresh = compatibility_style_manifests()[0];
    fresh.id = StyleId{"britpop-2"};
    ASSERT_TRUE(register_style_manifest(registry, fresh).has_value());
    EXPECT_EQ(registry.ids.back().text, "britpop-2");
    EXPECT_EQ(lookup_style(registry, "britpop-2")->get(), fresh);

    drop_style_registry(registry);
    EXPECT_TRUE(registry.ids.empty());
    EXPECT_TRUE(registry.registered.empty());
    EXPECT_TRUE(registry.compatibility.empty());
}

// Settings with default options and no captured manifest, so resolution goes to the global
// registry unless a test adds a capture. The id is not checked here, which lets tests pass
// malformed ones.
BandSettings section(std::string style_id) {
    return BandSettings{
        .style_id = std::move(style_id), .captured_manifest = std::nullopt, .options = default_generation_options()};
}

TEST(SectionStyle, ResolvesCapturedOrRegisteredManifests) {
    auto registered = resolve_section_style_manifest(section("rock"));
    ASSERT_TRUE(registered.has_value());
    EXPECT_EQ(*registered, builtin_style_manifest(BuiltinStyle::ClassicRock));

    BandSettings captured = section("rock");
    StyleManifest changed = builtin_style_manifest(BuiltinStyle::ClassicRock);
    // A swing of 0.2 lies within 0..=0.45, so the changed manifest still validates. Getting it
    // back shows that the capture takes precedence over the registered "rock".
    changed.engine.swing = 0.2f;
    captured.captured_manifest = changed;
    auto resolved = resolve_section_style_manifest(captured);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(*resolved, changed);

    // The id "my-style" is well formed but not registered, so this succeeds only because the
    // captured manifest carries the same id.
    BandSettings unregistered = section("my-style");
    StyleManifest own = builtin_style_manifest(BuiltinStyle::Funk);
    own.id = StyleId{"my-style"};
    unregistered.captured_manifest = own;
    EXPECT_TRUE(resolve_section_style_manifest(unregistered).has_value());
}

TEST(SectionStyle, ReportsEachFailure) {
    struct Case {
        std::string_view name;
        BandSettings settings;
        std::string_view display;
    };
    BandSettings mismatched = section("pop");
    mismatched.captured_manifest = builtin_style_manifest(BuiltinStyle::ClassicRock);
    BandSettings broken = section("rock");
    broken.captured_manifest = builtin_style_manifest(BuiltinStyle::ClassicRock);
    // 1.0 exceeds the swing limit of 0.45, while the id still matches, so validation is the only
    // check that can fail.
    broken.captured_manifest->engine.swing = 1.0f;
    // The capital P makes the id malformed. The captured manifest does not rescue it, because the
    // settings' id is checked before the capture is looked at.
    BandSettings bad_id_with_capture = section("Pop");
    bad_id_with_capture.captured_manifest = builtin_style_manifest(BuiltinStyle::ModernPop);
    const Case cases[] = {
        {"captured identity differs", mismatched,
         "invalid generation options: section style identity must match its captured manifest"},
        {"bad id", section("Pop"),
         "invalid style id `Pop`; use 1..=64 UTF-8 bytes of lowercase ASCII letters, digits, '.', '_' or '-'"},
        {"bad id beside a captured manifest", bad_id_with_capture,
         "invalid style id `Pop`; use 1..=64 UTF-8 bytes of lowercase ASCII letters, digits, '.', '_' or '-'"},
        {"unknown id", section("polka"), "unknown style id `polka`"},
        {"invalid captured manifest", broken, "invalid style manifest: engine.swing must be finite and in 0..=0.45"},
    };
    for (const Case& c : cases) {
        auto result = resolve_section_style_manifest(c.settings);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(to_string(result.error()), c.display) << c.name;
    }
    // The mismatch is reported as InvalidOptions, whereas registry errors such as the unknown id
    // below are wrapped in GenerationError::Style.
    auto mismatch = resolve_section_style_manifest(mismatched);
    EXPECT_TRUE(std::holds_alternative<GenerationError::InvalidOptions>(mismatch.error().value));
    auto unknown = resolve_section_style_manifest(section("polka"));
    EXPECT_EQ(unknown.error(), (GenerationError{GenerationError::Style{unknown_style_id_error("polka")}}));
}

TEST(SectionStyle, PreparationChecksOptionsBeforeTheStyle) {
    EXPECT_TRUE(prepare_section_style(section("jazz")).has_value());

    // Both the style id and the drum scene are wrong here, so the message reveals which check
    // comes first.
    BandSettings both_wrong = section("polka");
    both_wrong.options.part_controls.drums.scene = 3;
    auto options_first = prepare_section_style(both_wrong);
    ASSERT_FALSE(options_first.has_value());
    EXPECT_EQ(to_string(options_first.error()), "invalid generation options: Unknown player scene");

    // With the default options the first check passes, and the same unknown id now surfaces as the
    // style error.
    auto style_failure = prepare_section_style(section("polka"));
    ASSERT_FALSE(style_failure.has_value());
    EXPECT_EQ(to_string(style_failure.error()), "unknown style id `polka`");
}

}  // namespace
}  // namespace tarvel::arranger
