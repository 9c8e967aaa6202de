/*
 * Checks the starting values of new working settings and that a cloned take is independent of its
 * source.
 */
#include "player-kit/view/working_settings.hpp"

#include <gtest/gtest.h>

namespace tarvel::player_kit {
namespace {

TEST(WorkingSettings, StartsFromTheProfile) {
    const WorkingSettings working = new_working_settings(player::drum_part_profile);
    EXPECT_EQ(working.settings, player::new_default_settings(player::drum_part_profile));
    EXPECT_EQ(working.chart_text, "G | D/F# | Em C | D");
    EXPECT_EQ(working.settings.bpm, 106);
    EXPECT_FLOAT_EQ(working.level, 0.85f);
    // No region is chosen at the start, since bit 0 of the selection is clear by default.
    EXPECT_FALSE(working.region.is_selected());
    EXPECT_EQ(working.take_slot, 0);
}

TEST(WorkingSettings, TakeCloneSharesNothing) {
    player::Settings original = player::new_default_settings(player::drum_part_profile);
    original.variations.push_back({{0, 4}, 7});
    original.sound.patch = player::FactoryPatch{"Room"};
    player::Settings copy = clone_take_settings(original);
    // Equality is checked before the original is edited; from then on the two must differ.
    EXPECT_EQ(copy, original);
    // The edits reach a string inside the patch variant, the chart string and a vector element, so
    // storage shared at any of these depths would show up in the copy.
    std::get<player::FactoryPatch>(original.sound.patch).name += " kit";
    original.chart += " | G";
    original.variations.front().take = 9;
    EXPECT_EQ(std::get<player::FactoryPatch>(copy.sound.patch).name, "Room");
    EXPECT_EQ(copy.chart, "G | D/F# | Em C | D");
    EXPECT_EQ(copy.variations.front().take, 7u);
}

}  // namespace
}  // namespace tarvel::player_kit
