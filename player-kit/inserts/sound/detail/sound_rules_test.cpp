/*
 * Checks the panel's rules on small hand-made program lists and views, with no drawing and no
 * scan. The helpers build factory and user programs, loaded inserts and English views, and the
 * tests pass these to the rules and compare results with worked values. Matching and encoder input
 * run through case tables whose names label a failure. The expected texts depend on the English
 * catalog chosen in view_of, so rewording an entry there changes what these tests must expect.
 */
#include "player-kit/inserts/sound/detail/sound_rules.hpp"

#include <gtest/gtest.h>

#include "player-kit/text/player_catalog.hpp"

namespace tarvel::player_kit {
namespace {

using player::LocalProgram;

// The label and the patch name are equal, so a test can look a program up by the text it expects
// to see.
LocalProgram factory(const char* name) { return {name, player::FactoryPatch{name}}; }
// The digest identifies the patch and the label does not, so two user programs need different
// first bytes to count as different here.
LocalProgram user(const char* name, std::uint8_t first) {
    player::UserPatch patch;
    patch.digest[0] = first;
    return {name, patch};
}

// A loaded insert of this name, optionally bypassed and captioned.
InsertStatusView loaded_insert(const char* name, bool bypassed = false, std::optional<std::string> caption = {}) {
    InsertStatusView s;
    s.loaded_name = name;
    s.loaded_caption = std::move(caption);
    s.bypassed = bypassed;
    return s;
}

// The role is always Keys; the tests vary only the kind and the insert, which stays empty unless
// one is given.
PlayerView view_of(ViewKind kind, std::optional<InsertStatusView> insert = {}) {
    PlayerView view;
    view.role = player::PartRole::Keys;
    view.kind = kind;
    view.catalog = player_catalog(olvan::Language::en);
    view.insert = std::move(insert);
    return view;
}

TEST(SoundRules, CompanionsByRole) {
    EXPECT_EQ(sound_companion(player::PartRole::Keys).kind, player::CompanionKind::Nemvar);
    EXPECT_EQ(sound_companion(player::PartRole::Keys).nameplate_family, "serif");
    EXPECT_EQ(sound_companion(player::PartRole::Bass).kind, player::CompanionKind::Gralvo);
    EXPECT_EQ(sound_companion(player::PartRole::Guitar).kind, player::CompanionKind::Fennor);
    EXPECT_EQ(sound_companion(player::PartRole::Guitar).nameplate_family, "script");
    // The cast to void discards the nodiscard result, since only the throw matters.
    EXPECT_THROW((void)sound_companion(player::PartRole::Drums), std::exception) << "the drums have no companion";
}

// The inner frame is 15 to 785 by 8 to 192, so a quarter of 770 puts the split 192.5 right of 15.
// The encoder is about 102.3 wide and 172 high; the smaller side less 28 gives 74.3, which is
// clamped to 68.
TEST(SoundRules, ABandOf800By200) {
    const SoundPanelLayout l = sound_panel_layout({{0, 0}, {800, 200}});
    EXPECT_FLOAT_EQ(l.inner_left, 15);
    EXPECT_FLOAT_EQ(l.split, 15 + 192.5f);
    EXPECT_FLOAT_EQ(l.nameplate.width(), 168.5f);
    EXPECT_FLOAT_EQ(l.nameplate.height(), 45);
    EXPECT_FLOAT_EQ(l.nameplate.center().y, 100 - 8) << "8 points above the band's middle";
    EXPECT_EQ(l.strip, (ui::Rect{{211.5f, 8}, {785, 192}}));
    EXPECT_FLOAT_EQ(l.lever.max.x, 765);
    EXPECT_FLOAT_EQ(l.encoder_diameter, 68) << "held at its ceiling";
}

TEST(SoundRules, MatchingProgramsAndPositions) {
    // Felt stands at 0 and 2 to show that the first of equal patches wins.
    const std::vector<LocalProgram> list{factory("Felt"), user("Mine", 7), factory("Felt"), factory("Grand")};
    struct Case {
        const char* name;
        player::SoundPatch patch;
        std::optional<std::size_t> match;
    };
    player::UserPatch mine;
    mine.digest[0] = 7;
    player::UserPatch other;
    other.digest[0] = 8;
    const Case cases[] = {
        {"direct matches nothing", player::DirectPatch{}, std::nullopt},
        {"the first of two equal names", player::FactoryPatch{"Felt"}, 0},
        {"a user program by its digest", mine, 1},
        {"another digest", other, std::nullopt},
        {"names compare byte for byte", player::FactoryPatch{"felt"}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matching_program(list, c.patch), c.match) << c.name;
        // The position follows from the expected match: the user program at index 1 sits at 2, and
        // a patch without a match sits at 0.
        EXPECT_EQ(encoder_position(list, c.patch), c.match ? *c.match + 1 : 0) << c.name;
    }
}

TEST(SoundRules, EncoderSteps) {
    struct Case {
        const char* name;
        std::size_t position;
        EncoderInput input;
        std::size_t expected;
    };
    // Each case runs with five programs, so valid positions are 0 to 5. Upward travel is negative
    // y: 13 points up are 1.44 steps and round to 1, while 4.5 points are exactly half a step and
    // round away from zero. The drag from 1 by 20 down moves -2 and is held at 0, although the
    // position passed in is 4.
    const Case cases[] = {
        {"a click takes the next program", 2, {.click = true}, 3},
        {"after the last program comes direct", 5, {.click = true}, 0},
        {"a double click is direct from anywhere", 3, {.double_click = true}, 0},
        {"13 points up moves one", 2, {.dragged = true, .drag_start = 2, .drag = {0, -13}}, 3},
        {"4.4 points move nothing", 2, {.dragged = true, .drag_start = 2, .drag = {0, -4.4f}}, 2},
        {"4.5 points move one", 2, {.dragged = true, .drag_start = 2, .drag = {4.5f, 0}}, 3},
        {"a drag counts from where it began", 4, {.dragged = true, .drag_start = 1, .drag = {0, 20}}, 0},
        {"a drag stops at the last program", 4, {.dragged = true, .drag_start = 4, .drag = {200, -200}}, 5},
        {"a drag of no number stays", 3, {.dragged = true, .drag_start = 3, .drag = {NAN, 0}}, 3},
        {"a large key step moves one", 1, {.key_delta = 10.0f}, 2},
        {"a key step at the last program stays", 5, {.key_delta = 1.0f}, 5},
        {"a key step down at direct stays", 0, {.key_delta = -1.0f}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(encoder_step(c.position, 5, c.input), c.expected) << c.name;
}

TEST(SoundRules, GroupHeaders) {
    // C at index 2 opens the user group and D joins it without a second header.
    EXPECT_EQ(program_headers(std::vector{factory("A"), factory("B"), user("C", 1), user("D", 2)}),
              (std::vector<ProgramHeader>{{0, false}, {2, true}}));
    EXPECT_EQ(program_headers(std::vector{user("C", 1), factory("A")}), (std::vector<ProgramHeader>{{0, true}}))
        << "a user program first: no factory header above it";
    EXPECT_TRUE(program_headers({}).empty());
}

// Starts from views that satisfy the rule, then breaks one condition at a time: the view kind, the
// default sound, and the presence of an insert.
TEST(SoundRules, InsertOverrideOnlyInAPartScopeWithTheDefaultSound) {
    const InsertStatusView insert = loaded_insert("Comp");
    player::Sound changed;
    changed.bypass = true;
    // The view is a temporary that ends with this statement, so the returned pointer may be
    // compared with null but not kept.
    EXPECT_NE(insert_override(view_of(ViewKind::part_scope_fixed, insert), {}), nullptr);
    EXPECT_NE(insert_override(view_of(ViewKind::part_scope_takes, insert), {}), nullptr);
    EXPECT_EQ(insert_override(view_of(ViewKind::own_performance, insert), {}), nullptr);
    EXPECT_EQ(insert_override(view_of(ViewKind::part_scope_fixed, insert), changed), nullptr);
    EXPECT_EQ(insert_override(view_of(ViewKind::part_scope_fixed), {}), nullptr);
}

TEST(SoundRules, SourceLineAndDisplayTexts) {
    const std::vector<LocalProgram> list{factory("Felt")};
    const PlayerView own = view_of(ViewKind::own_performance);
    const PlayerView scope = view_of(ViewKind::part_scope_fixed, loaded_insert("Comp"));
    const PlayerView captioned = view_of(ViewKind::part_scope_fixed, loaded_insert("Comp", false, "Bus"));
    EXPECT_EQ(track_tone_label(own), "Direct");
    EXPECT_EQ(track_tone_label(scope), "Comp");
    EXPECT_EQ(track_tone_label(captioned), "Bus");
    EXPECT_EQ(track_tone_label(view_of(ViewKind::part_scope_fixed)), "Track sound");
    EXPECT_EQ(sound_source_text(own, player::FactoryPatch{"Felt"}), "Factory presets");
    EXPECT_EQ(sound_source_text(own, player::UserPatch{}), "My presets");
    EXPECT_EQ(sound_source_text(own, player::DirectPatch{}), "Direct");
    // The source line names the kind of sound even though an insert is loaded; the display's
    // value, checked last, gives the insert's name instead.
    EXPECT_EQ(sound_source_text(scope, player::DirectPatch{}), "Track sound");
    EXPECT_EQ(sound_value_text(own, list, player::FactoryPatch{"Felt"}, false), "Felt");
    // With an empty list the same factory patch reads differently depending only on the scanning
    // flag.
    EXPECT_EQ(sound_value_text(own, {}, player::FactoryPatch{"Felt"}, true), "Preparing");
    EXPECT_EQ(sound_value_text(own, {}, player::FactoryPatch{"Felt"}, false), "Unavailable · playing direct");
    EXPECT_EQ(sound_value_text(scope, list, player::DirectPatch{}, false), "Comp");
}

}  // namespace
}  // namespace tarvel::player_kit
