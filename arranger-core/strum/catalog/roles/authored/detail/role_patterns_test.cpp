/*
 * Checks the role layer at three levels: which strings a role sounds on a small hand-built
 * voicing, which pattern a source gets from its playing mode, and how one role is rewritten for
 * the mode's texture class. Table rows carry a name that is printed on failure. Where the authored
 * row should survive, the expected value is read from style_role_pattern, so no second copy of the
 * row is kept here.
 */
#include "arranger-core/strum/catalog/roles/authored/detail/role_patterns.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "arranger-core/strum/catalog/roles/authored/role_items.hpp"

#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using planner_test::source_for;

// A span sounding the given (string, MIDI pitch) pairs, all open.
HarmonicSpan span_of(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> strings) {
    // Strings left out keep the defaults of HarmonicSpan, which the cases below expect to count as
    // not sounding. The bass cases need the pitches as well as the voicing.
    HarmonicSpan span;
    for (auto [s, pitch] : strings) {
        span.voicing.strings[s] = {fret::StringKind::Open, 0};
        span.pitches[s] = {1, pitch};
    }
    return span;
}

// Drops the frets but keeps the order, so comparing the result also checks the sweep direction.
std::vector<std::uint8_t> strings_of(const std::vector<StringFret>& strings) {
    std::vector<std::uint8_t> out;
    for (const StringFret& s : strings) out.push_back(s.string);
    return out;
}

TEST(RoleStrings, EachRoleChoosesItsStringsOnTheVoicing) {
    const HarmonicSpan six = span_of({{0, 40}, {1, 45}, {2, 50}, {3, 55}, {4, 59}, {5, 64}});
    struct Case {
        std::string_view name;
        HarmonicSpan span;
        RoleRequest request;
        std::vector<std::uint8_t> strings;
    };
    // The bass cases start from pitch 40: 47 is 7 semitones up, a fifth, and wins over the octave
    // at 52 because it comes first; 44 is only 4 up and is passed over; with no match the lowest
    // string is used. When just two strings sound, the top role takes one of them.
    const Case cases[] = {
        {"all strings", six, {0, 0, 0}, {0, 1, 2, 3, 4, 5}},
        {"all strings reversed", six, {0, 0, 1}, {5, 4, 3, 2, 1, 0}},
        {"top pair", six, {1, 0, 0}, {4, 5}},
        {"top of two sounding strings", span_of({{2, 50}, {3, 55}}), {1, 0, 0}, {3}},
        {"middle pair", six, {2, 0, 0}, {2, 3}},
        {"one string by argument 3", six, {3, 3, 0}, {3}},
        {"highest by argument 5", six, {3, 5, 0}, {5}},
        {"bass on the fifth above", span_of({{0, 40}, {1, 47}, {2, 52}}), {4, 0, 0}, {1}},
        {"bass on the octave", span_of({{0, 40}, {1, 44}, {2, 52}}), {4, 0, 0}, {2}},
        {"bass alone", span_of({{0, 40}, {1, 44}}), {4, 0, 0}, {0}},
        {"unknown role strums all", span_of({{1, 45}, {2, 50}}), {9, 0, 0}, {1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strings_of(role_strings(c.span, c.request)), c.strings) << c.name;
    }
}

TEST(RolePattern, PlayingModeChoosesAuthoredArpeggiatedOrPickedPatterns) {
    using enum BuiltinStyle;
    // Class 3 arpeggiates pop with its position table, keeping positions and directions.
    const RoleItems pop = role_pattern(source_for(ModernPop, 0, 3));
    // Must stop the test on failure, since args below has six entries and is indexed by the
    // pattern's count.
    ASSERT_EQ(pop.count, 6);
    const std::uint8_t args[] = {0, 3, 2, 1, 5, 3};
    for (std::size_t i = 0; i < pop.count; ++i) {
        EXPECT_EQ(pop.items[i].role, 3);
        EXPECT_EQ(pop.items[i].role_arg, args[i]);
        EXPECT_EQ(pop.items[i].position, style_role_pattern(ModernPop).items[i].position);
        EXPECT_EQ(pop.items[i].upstroke, style_role_pattern(ModernPop).items[i].upstroke);
    }
    // Mode 8 and the strummed classes keep the authored row; folk moves beat three to the bass.
    EXPECT_EQ(role_pattern(source_for(ModernPop, 0, 8)), style_role_pattern(ModernPop));
    EXPECT_EQ(role_pattern(source_for(ClassicRock, 1, 4)), style_role_pattern(ClassicRock));
    // Position 8 is pulse 2, sixteenth 0, the third beat counted from one; role 3 with argument 0
    // is the lowest string. The item before it must stay as authored.
    const RoleItems folk = role_pattern(source_for(Folk, 5, 2));
    EXPECT_EQ(folk.items[2], (RoleItem{0, 1, 1, 3, 0, 8}));
    EXPECT_EQ(folk.items[1], style_role_pattern(Folk).items[1]);
    // Mode 1 picks by texture code: P1 for funk's texture, P5 for pop's.
    EXPECT_EQ(role_pattern(source_for(Funk, 3, 1)).items[0], (RoleItem{0, 1, 1, 3, 0, 2}));
    // Eight items, against six in the arpeggiated pop row above, show that mode 1 brings in
    // another pattern.
    EXPECT_EQ(role_pattern(source_for(ModernPop, 0, 1)).count, 8);
    // Without a catalogue recipe the texture pattern serves; house plays reggae's items.
    EXPECT_EQ(role_pattern(source_for(std::nullopt, 10, 8)), style_role_pattern(Reggae));
    EXPECT_EQ(texture_pattern(8), style_role_pattern(Cinematic));
}

TEST(RolePattern, RolesAdjustToTheTextureClass) {
    struct Case {
        std::string_view name;
        GuitarSourceRecord source;
        std::uint8_t role;
        std::uint8_t arg;
        std::pair<std::uint8_t, std::uint8_t> adjusted;
    };
    using enum BuiltinStyle;
    // Modes 6 and 7 fold to classes 4 and 5: 7 gives (7 AND 1) OR 4 = 5. In the strummed classes
    // 0, 2 and 4 a single string becomes a strum, argument 4 leading to role 1 and argument 2 to
    // role 0, with the argument kept. In class 5 the top role becomes argument 5 and the middle
    // pair argument 2.
    const Case cases[] = {
        {"mode 8 keeps everything", source_for(ModernPop, 0, 8), 3, 0, {3, 0}},
        {"all strings to one in class 1", source_for(ModernPop, 0, 1), 0, 0, {3, 0}},
        {"top strings to the highest in class 5", source_for(ModernPop, 0, 7), 1, 0, {3, 5}},
        {"middle pair in class 5", source_for(ModernPop, 0, 5), 2, 0, {3, 2}},
        {"middle pair stays in class 3", source_for(ModernPop, 0, 3), 2, 0, {2, 0}},
        {"high single string strums the top in class 0", source_for(ModernPop, 0, 0), 3, 4, {1, 4}},
        {"low single string strums all in class 2", source_for(ModernPop, 0, 2), 3, 2, {0, 2}},
        {"bass start strums in class 0", source_for(ClassicRock, 1, 0), 3, 0, {0, 0}},
        {"bass start stays for blues in class 4", source_for(TraditionalBlues, 2, 4), 3, 0, {3, 0}},
        {"bass start stays for garage rock", source_for(GarageRock, 1, 6), 3, 0, {3, 0}},
        {"bass start strums for pop in class 4", source_for(ModernPop, 0, 4), 3, 0, {0, 0}},
        {"single strings stay in class 3", source_for(ModernPop, 0, 3), 3, 4, {3, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(adjust_role_for_texture(c.source, c.role, c.arg), c.adjusted) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
