/*
 * Pins how style and options become keyboard settings. The first test goes through the technique
 * choice, the second derives whole sets of settings, first mostly from defaults and then with the
 * keyboard's own controls set. The second test edits one options object step by step, so each
 * later block builds on values left by the earlier ones.
 */
#include "arranger-core/keys/comping_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {
namespace {

// The base manifest is the first built-in style's; only its group is replaced, so the group alone
// decides the technique whenever the id holds no "ballad".
StyleManifest manifest_in_group(GenreGroup group) {
    StyleManifest manifest = builtin_style_manifest(all_builtin_styles().front());
    manifest.genreGroup = static_cast<std::uint8_t>(group);
    return manifest;
}

TEST(KeyboardTechniqueForStyle, ReadsBalladsThenTheGenreGroup) {
    struct Case {
        std::string_view id;
        GenreGroup group;
        std::uint8_t technique;
    };
    // The ballad row is put in the Metal group, which alone would give 4, so its 2 proves that the
    // id is read first. Rock and OtherStyles have no table row and reach the fallback of 1.
    const Case cases[] = {
        {"pop-ballad", GenreGroup::Metal, 2},
        {"metal", GenreGroup::Metal, 4},
        {"jazz", GenreGroup::Jazz, 3},
        {"blues", GenreGroup::BluesAndSoul, 1},
        {"hip-hop", GenreGroup::HipHopAndRnB, 3},
        {"house", GenreGroup::Electronic, 1},
        {"country", GenreGroup::FolkAndCountry, 2},
        {"reggae", GenreGroup::LatinAndReggae, 3},
        {"score", GenreGroup::CinematicAndTraditional, 4},
        {"rock", GenreGroup::Rock, 1},
        {"other", GenreGroup::OtherStyles, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(keyboard_technique_for_style(c.id, manifest_in_group(c.group)), c.technique);
    }
}

TEST(KeyboardCompingSettings, DerivesFromTheSectionOptions) {
    const StyleManifest manifest = manifest_in_group(GenreGroup::Metal);
    GenerationOptions options = default_generation_options();
    options.keyboard_mode = 1;
    options.take_offsets.keyboard = 7;
    options.intensity_modes.keyboard = 0;
    KeyboardCompingSettings settings = keyboard_comping_settings("metal", manifest, options);
    EXPECT_EQ(settings.seed, generation_base_seed + 7);
    EXPECT_FLOAT_EQ(settings.intensity, 0.82f * 0.58f);
    EXPECT_FLOAT_EQ(settings.register_bias, -0.68f);
    EXPECT_FLOAT_EQ(settings.fill_level, 0.35f);
    EXPECT_EQ(settings.rate_factor, 1.0f);
    EXPECT_EQ(settings.technique, 4);
    EXPECT_EQ(settings.keyboard_mode, 1);

    // Mode 0 is still set from above, so a bias of exactly 0 shows that the dial replaces the
    // mode's -0.68.
    options.part_controls.keyboard.intensity_dial = 128;
    // 51 / 255 is 0.2, the fill level expected below.
    options.part_controls.keyboard.fill = 51;
    options.part_controls.keyboard.extra_a = 2;
    options.part_controls.keyboard.extra_b = 1;
    options.keyboard_hand = 3;
    options.keyboard_flag = 2;
    options.groove_override = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 2.0f};
    settings = keyboard_comping_settings("metal", manifest, options);
    EXPECT_EQ(settings.register_bias, 0.0f);
    EXPECT_FLOAT_EQ(settings.fill_level, 0.2f);
    EXPECT_EQ(settings.rate_factor, 2.0f);
    EXPECT_EQ(settings.timing_flag, 1);
    EXPECT_EQ(settings.hand_position, 3);
    EXPECT_EQ(settings.technique, 2) << "a technique in the options wins over the style";
    EXPECT_EQ(settings.groove_kind, 1u);
    EXPECT_EQ(settings.groove_ratio, 2.0f);

    options.part_controls.keyboard.intensity_dial = 255;
    options.part_controls.keyboard.extra_a = 1;
    EXPECT_FLOAT_EQ(keyboard_comping_settings("metal", manifest, options).register_bias, 1.0f);
    EXPECT_EQ(keyboard_comping_settings("metal", manifest, options).rate_factor, 0.5f);
    options.part_controls.keyboard.extra_a = 3;
    // NaN is unequal to itself, so the check needs isnan rather than a comparison.
    EXPECT_TRUE(std::isnan(keyboard_comping_settings("metal", manifest, options).rate_factor));
}

}  // namespace
}  // namespace tarvel::arranger
