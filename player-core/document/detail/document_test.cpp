/*
 * Pins down the rules of a performance document through its public functions: what counts as
 * valid, which error text wins, how take numbers move on, and how a kit mix turns into stereo
 * gains. Most tests are tables whose rows start from fresh profile defaults, make one change and
 * call one function, so rows share no state and can be reordered. This rests on the defaults being
 * valid themselves, which the first test establishes. Beat regions are half-open throughout, and
 * the error strings are compared exactly, so rewording one breaks these tests.
 */
#include "player-core/document/document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "test-support/document/test_profiles.hpp"

namespace tarvel::player {
namespace {

using arranger::BuiltinStyle;

// A reference, so the shared test profile is used in place; it stands for a part that is not
// drums.
constexpr const PartProfile& keys_profile = test_support::keys_test_profile;

TEST(Document, DefaultsComeFromTheProfile) {
    const Document document = new_default_document(drum_part_profile);
    EXPECT_EQ(document.version, 1);
    EXPECT_EQ(document.role, PartRole::Drums);
    EXPECT_FALSE(document.alternate);
    EXPECT_EQ(document.level, 0.85f);
    EXPECT_TRUE(document.follow);
    for (const Settings& take : document.takes) {
        EXPECT_EQ(take.chart, "G | D/F# | Em C | D");
        EXPECT_EQ(take.bpm, 106);
        EXPECT_EQ(take.scene, 0);
        EXPECT_FALSE(take.style.has_value());
        EXPECT_EQ(take.density, 0.44f);
        EXPECT_EQ(take.effort, 0.70f);
        EXPECT_EQ(take.hand, HandPosition::Natural);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(take.shaping, (Shaping{0.5f, 1.0f}));
        EXPECT_TRUE(is_default_sound(take.sound));
        EXPECT_EQ(take.take, 0u);
        EXPECT_TRUE(take.variations.empty());
    }
    // The tables below depend on this: if the defaults were invalid, rows that expect success
    // would fail for reasons unrelated to their change.
    EXPECT_TRUE(validate_document(document, drum_part_profile).has_value());
}

TEST(Document, SettingsRules) {
    // Comparisons with NaN are false, so a check written as "below 0 or above 1" would let it
    // through; the NaN rows require a check that refuses it.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(Settings&)> change;
        bool valid;
    };
    // Limits are tested in pairs, the last accepted value and the first refused one: tempo 40 to
    // 220, scene up to 2, density up to 1. 1.0000001f rounds to the next float above 1. Chart
    // length counts bytes, so "C" plus 2047 spaces is exactly 2048 and passes. A chart holding
    // just blanks is refused even when one of them is the wide space U+3000, and the byte 0xff
    // can't occur in UTF-8.
    const Case cases[] = {
        {"defaults", [](Settings&) {}, true},
        {"bpm 39", [](Settings& s) { s.bpm = 39; }, false},
        {"bpm 40", [](Settings& s) { s.bpm = 40; }, true},
        {"bpm 220", [](Settings& s) { s.bpm = 220; }, true},
        {"bpm 221", [](Settings& s) { s.bpm = 221; }, false},
        {"scene 2", [](Settings& s) { s.scene = 2; }, true},
        {"scene 3", [](Settings& s) { s.scene = 3; }, false},
        {"density 1", [](Settings& s) { s.density = 1.0f; }, true},
        {"density just above 1", [](Settings& s) { s.density = 1.0000001f; }, false},
        {"density NaN", [=](Settings& s) { s.density = nan; }, false},
        {"effort below 0", [](Settings& s) { s.effort = -0.0001f; }, false},
        {"balance NaN", [=](Settings& s) { s.shaping.balance = nan; }, false},
        {"ring above 1", [](Settings& s) { s.shaping.ring = 1.5f; }, false},
        {"chart of 2048 bytes", [](Settings& s) { s.chart = "C" + std::string(2047, ' '); }, true},
        {"chart of 2049 bytes", [](Settings& s) { s.chart = "C" + std::string(2048, ' '); }, false},
        {"chart of spaces", [](Settings& s) { s.chart = " \u3000 "; }, false},
        {"chart not UTF-8", [](Settings& s) { s.chart = "C \xff"; }, false},
        {"16 variations",
         [](Settings& s) {
             // The sixteen regions are identical, so validity limits their number but doesn't
             // require them to be distinct or apart.
             s.variations.assign(16, Variation{{0, 1}, 1});
         },
         true},
        {"17 variations",
         [](Settings& s) {
             s.variations.assign(17, Variation{{0, 1}, 1});
         },
         false},
        {"factory patch for drums", [](Settings& s) { s.sound.patch = FactoryPatch{"Kit"}; }, false},
        {"hand and take are free",
         [](Settings& s) {
             // The largest 32-bit take number is valid, which matters because a take request can
             // start from it and wrap to 0.
             s.hand = HandPosition::Third;
             s.take = 4294967295u;
         },
         true},
    };
    for (const Case& c : cases) {
        Settings settings = new_default_settings(drum_part_profile);
        c.change(settings);
        EXPECT_EQ(settings_valid(settings, drum_part_profile), c.valid) << c.name;
    }
}

TEST(Document, SoundRulesDependOnThePart) {
    // Changes one channel and leaves the rest at their defaults. Mute and solo are both set, so
    // the accepted drum rows also show that these flags don't make a sound invalid.
    const auto with_channel = [](std::int8_t db, std::int8_t pan) {
        Sound sound;
        sound.kit.channels[3] = Channel{.db = db, .pan = pan, .mute = true, .solo = true};
        return sound;
    };
    // The kit stays at its defaults, so the keys rows turn on the patch alone. Bypass is set in
    // each of them and is accepted for drums and keys alike.
    const auto with_patch = [](SoundPatch patch) {
        Sound sound;
        sound.patch = std::move(patch);
        sound.bypass = true;
        return sound;
    };
    struct Case {
        const char* name;
        Sound sound;
        PartRole part;
        bool valid;
    };
    // For drums, levels run from -60 to 12 dB inclusive and named or user patches are refused. For
    // keys, a factory name needs 1 to 128 bytes without control characters. That covers tab, DEL
    // and U+0085, which is a control character although UTF-8 stores it as two bytes; U+00A0 lies
    // just past that control range and passes.
    const Case cases[] = {
        {"drums at -60 dB", with_channel(-60, 0), PartRole::Drums, true},
        {"drums at -61 dB", with_channel(-61, 0), PartRole::Drums, false},
        {"drums at 12 dB, full left", with_channel(12, -100), PartRole::Drums, true},
        {"drums at 13 dB", with_channel(13, 0), PartRole::Drums, false},
        {"drums panned 101", with_channel(0, 101), PartRole::Drums, false},
        {"drums with a user patch", with_patch(UserPatch{}), PartRole::Drums, false},
        {"drums bypassed", with_patch(DirectPatch{}), PartRole::Drums, true},
        {"keys with a channel at 1 dB", with_channel(1, 0), PartRole::Keys, false},
        {"keys with a user patch", with_patch(UserPatch{}), PartRole::Keys, true},
        {"keys with a factory name", with_patch(FactoryPatch{"Grand"}), PartRole::Keys, true},
        {"keys with 128 bytes of name", with_patch(FactoryPatch{std::string(128, 'a')}), PartRole::Keys, true},
        {"keys with 129 bytes of name", with_patch(FactoryPatch{std::string(129, 'a')}), PartRole::Keys, false},
        {"keys with an empty name", with_patch(FactoryPatch{""}), PartRole::Keys, false},
        {"keys with U+0085 in the name", with_patch(FactoryPatch{"Pad\u0085"}), PartRole::Keys, false},
        {"keys with DEL in the name", with_patch(FactoryPatch{"Pad\x7f"}), PartRole::Keys, false},
        {"keys with a tab in the name", with_patch(FactoryPatch{"Pad\t1"}), PartRole::Keys, false},
        {"keys with U+00A0 in the name", with_patch(FactoryPatch{"Pad\u00a0One"}), PartRole::Keys, true},
    };
    for (const Case& c : cases) EXPECT_EQ(sound_valid_for_part(c.sound, c.part), c.valid) << c.name;
}

TEST(Document, ValidationTextsInOrder) {
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
        const char* error;  // nullptr: valid
    };
    // Checks run from the document inwards: role, version and level first, then each take in turn
    // with its controls, its chart and its regions. With several faults present, the earliest in
    // that order gives the text.
    const Case cases[] = {
        {"role bass", [](Document& d) { d.role = PartRole::Bass; }, "Incompatible performance"},
        {"version 2", [](Document& d) { d.version = 2; }, "Incompatible performance"},
        {"level 1.5", [](Document& d) { d.level = 1.5f; }, "Incompatible performance"},
        {"level NaN", [](Document& d) { d.level = std::nanf(""); }, "Incompatible performance"},
        {"level 1", [](Document& d) { d.level = 1.0f; }, nullptr},
        {"version before controls",
         [](Document& d) {
             // Both values are wrong, and the version's text must win over "Invalid controls".
             d.version = 0;
             d.takes[0].bpm = 0;
         },
         "Incompatible performance"},
        {"second take's controls", [](Document& d) { d.takes[1].scene = 3; }, "Invalid controls"},
        {"first take's chart before the second's controls",
         [](Document& d) {
             // The first take is checked through to its chart before the second is looked at, so
             // the bad chord is reported and the bad scene isn't.
             d.takes[0].chart = "C Hm";
             d.takes[1].scene = 3;
         },
         "invalid chord: invalid root: Hm"},
        {"region [4, 4)",
         [](Document& d) {
             // First and end are equal, so the region holds no beats and is refused although beat
             // 4 is in the chart.
             d.takes[0].variations = {{{4, 4}, 1}};
         },
         "Region outside the chart"},
        {"region [8, 20)",
         [](Document& d) {
             // The default chart has four bars of four beats, 16 in all, so an end of 20 is too
             // far.
             d.takes[1].variations = {{{8, 20}, 1}};
         },
         "Region outside the chart"},
        {"region [0, 16)",
         [](Document& d) {
             // The end is exclusive, so 16 is allowed and the region covers beats 0 to 15.
             d.takes[0].variations = {{{0, 16}, 1}};
         },
         nullptr},
        {"region [15, 16)",
         [](Document& d) {
             d.takes[0].variations = {{{15, 16}, 1}};
         },
         nullptr},
        {"each take's region against its own chart",
         [](Document& d) {
             // Eight bars give this take 32 beats, while the first take keeps its 16-beat default;
             // [16, 32) fits only when measured against its own chart.
             d.takes[1].chart = "G | D | Em | C | G | D | Em | C";
             d.takes[1].variations = {{{16, 32}, 1}};
         },
         nullptr},
        {"the second take's region beyond its own chart",
         [](Document& d) {
             // The mirror of the row above: the long chart belongs to the other take, so it can't
             // make room for this region.
             d.takes[0].chart = "G | D | Em | C | G | D | Em | C";
             d.takes[1].variations = {{{16, 32}, 1}};
         },
         "Region outside the chart"},
    };
    for (const Case& c : cases) {
        Document document = new_default_document(drum_part_profile);
        c.change(document);
        const auto result = validate_document(document, drum_part_profile);
        if (c.error == nullptr) {
            // The streamed message is evaluated only when the expectation fails, so error() isn't
            // read from a result that holds a value.
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
        } else {
            // ASSERT leaves the test here if the result holds a value, since reading error() below
            // would then be undefined.
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name;
        }
    }
    // A chart's own parse text comes back unchanged.
    Document too_long = new_default_document(drum_part_profile);
    // Clearing is needed because the loop appends, and the default chart would otherwise stay in
    // front. The 33 chords have no bar lines between them, yet still exceed the measure limit.
    too_long.takes[1].chart.clear();
    for (int bar = 0; bar < 33; ++bar) too_long.takes[1].chart += "C ";
    EXPECT_EQ(validate_document(too_long, drum_part_profile).error(), "Too many measures");
}

TEST(Document, EffectiveStyleId) {
    struct Case {
        std::uint8_t scene;
        std::optional<BuiltinStyle> style;
        std::optional<std::string_view> id;
    };
    // A style set by hand overrides the one the scene implies: scene 1 alone gives "funk", but
    // with ClassicRock it gives "rock". An out-of-range scene gives no id, even when a style is
    // set.
    const Case cases[] = {
        {0, std::nullopt, "rock"},
        {1, std::nullopt, "funk"},
        {2, std::nullopt, "modern-hip-hop"},
        {3, std::nullopt, std::nullopt},
        {3, BuiltinStyle::Funk, std::nullopt},
        {1, BuiltinStyle::ClassicRock, "rock"},
        {0, BuiltinStyle::ModernHipHop, "modern-hip-hop"},
    };
    for (const Case& c : cases) {
        Settings settings = new_default_settings(drum_part_profile);
        settings.scene = c.scene;
        settings.style = c.style;
        // Braces turn the scene into an int, because a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(effective_style_id(settings, drum_part_profile), c.id) << int{c.scene};
    }
}

// Builds regions from (first, end, take) triples in the order given. Order matters, since the
// results are compared as whole vectors.
std::vector<Variation> regions(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> list) {
    std::vector<Variation> variations;
    for (const auto& [first, end, take] : list) variations.push_back({{first, end}, take});
    return variations;
}

TEST(Document, TakeRequests) {
    std::vector<Variation> sixteen;
    // Makes adjoining two-beat regions [0, 2) to [30, 32) with takes 0 to 15. The casts are
    // required because i * 2 is an int, and braces forbid narrowing it.
    for (std::uint16_t i = 0; i < 16; ++i)
        sixteen.push_back({{static_cast<std::uint16_t>(i * 2), static_cast<std::uint16_t>(i * 2 + 2)}, i});
    const std::vector<Variation> sixteen_with_10_12 = sixteen;  // [10, 12) is the sixth
    struct Case {
        const char* name;
        std::uint32_t take;
        std::vector<Variation> before;
        std::optional<Beats> range;
        std::optional<std::string> error;
        std::uint32_t take_after;
        std::vector<Variation> after;
    };
    std::vector<Variation> replaced = sixteen;
    // The expected result loses [10, 12) from its place and gains the new region at the end,
    // numbered 16, one past the highest take, 15.
    replaced.erase(replaced.begin() + 5);
    replaced.push_back({{10, 12}, 16});
    // Resizing keeps the two listed regions and adds fourteen copies of [9, 11). Against a request
    // for [10, 12), some overlap but none lies wholly inside, so nothing is freed and a
    // seventeenth would be needed.
    std::vector<Variation> none_inside = regions({{0, 3, 1}, {11, 14, 2}});
    none_inside.resize(16, Variation{{9, 11}, 3});
    // Without a range, the base take moves on and the regions are cleared: takes 0, 1, 2 and 5
    // lead to 6. With a range, the base stays and a new region is appended. The number is chosen
    // before covered regions are dropped: [2, 5) removes takes 1 and 3, yet the new one is 4.
    // Ranges are held to beat 128, not to the chart's length, so [0, 128) is accepted on a 16-beat
    // chart.
    const Case cases[] = {
        {"whole chart after takes 1, 2, 5",
         0,
         regions({{0, 4, 1}, {2, 6, 2}, {8, 9, 5}}),
         std::nullopt,
         std::nullopt,
         6,
         {}},
        {"whole chart without variations", 7, {}, std::nullopt, std::nullopt, 8, {}},
        {"whole chart wraps", 4294967295u, {}, std::nullopt, std::nullopt, 0, {}},
        {"a region", 3, {}, Beats{0, 128}, std::nullopt, 3, regions({{0, 128, 4}})},
        {"inside regions go, overlapping ones stay", 0, regions({{2, 4, 1}, {0, 6, 2}, {3, 5, 3}}), Beats{2, 5},
         std::nullopt, 0, regions({{0, 6, 2}, {2, 5, 4}})},
        {"reversed range", 0, {}, Beats{3, 2}, "Select complete beats", 0, {}},
        {"empty range", 0, {}, Beats{3, 3}, "Select complete beats", 0, {}},
        {"past beat 128", 0, {}, Beats{0, 129}, "Select complete beats", 0, {}},
        {"sixteen, none inside", 0, none_inside, Beats{10, 12}, "Too many individual regions", 0, none_inside},
        {"sixteen, one replaced", 0, sixteen_with_10_12, Beats{10, 12}, std::nullopt, 0, replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = new_default_settings(drum_part_profile);
        settings.take = c.take;
        settings.variations = c.before;
        const auto result = apply_take_request(settings, c.range);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
        } else {
            EXPECT_TRUE(result.has_value());
        }
        // Compared after failures too: a refused request must leave both the take and the regions
        // as they were.
        EXPECT_EQ(settings.take, c.take_after);
        EXPECT_EQ(settings.variations, c.after);
    }
}

TEST(Document, ReplacingTheChartDropsRegionsOnlyWhenItChanges) {
    Settings settings = new_default_settings(drum_part_profile);
    settings.variations = regions({{0, 2, 1}});
    // Setting the same text again must count as no change, or regions would be lost without any
    // edit.
    replace_chart_text(settings, settings.chart);
    EXPECT_EQ(settings.variations.size(), 1u);
    replace_chart_text(settings, "C | G");
    EXPECT_EQ(settings.chart, "C | G");
    EXPECT_TRUE(settings.variations.empty());
}

TEST(Document, KitChannelGains) {
    using Channels = std::array<Channel, kit_channel_count>;
    // A centred channel has gain 1 on both sides, and a fully panned one has root 2 on one side
    // and 0 on the other. The summed power is 2 either way, so panning doesn't change loudness in
    // that sense.
    const float root2 = std::sqrt(2.0f);
    const float minus6 = std::pow(10.0f, -6.0f / 20.0f);
    const float plus12 = std::pow(10.0f, 12.0f / 20.0f);
    struct Case {
        const char* name;
        Channels channels;
        std::array<StereoGain, kit_channel_count> gains;
    };
    const StereoGain unity{1.0f, 1.0f};
    const StereoGain silent{0.0f, 0.0f};
    // Channels left out of a row take their defaults. Out-of-range values are limited here rather
    // than refused: pan -128 acts as full left and 127 dB as 12 dB, a gain of about 3.98. Solo is
    // judged before mute takes effect, so a muted solo leaves the whole kit silent.
    const Case cases[] = {
        {"all default", Channels{}, {unity, unity, unity, unity, unity, unity}},
        {"one solo silences the others",
         Channels{Channel{}, Channel{.solo = true}},
         {silent, unity, silent, silent, silent, silent}},
        {"a muted solo is silent and still silences the others",
         Channels{Channel{.mute = true, .solo = true}},
         {silent, silent, silent, silent, silent, silent}},
        {"pan -128 is full left, pan 100 full right",
         Channels{Channel{.pan = -128}, Channel{.pan = 100}},
         {StereoGain{root2, 0.0f}, StereoGain{0.0f, root2}, unity, unity, unity, unity}},
        {"-59 dB plays, -60 dB is silent",
         Channels{Channel{.db = -60}, Channel{.db = -6}, Channel{.db = 127}},
         {silent, StereoGain{minus6, minus6}, StereoGain{plus12, plus12}, unity, unity, unity}},
    };
    for (const Case& c : cases) {
        const auto gains = kit_channel_gains(c.channels);
        for (std::size_t i = 0; i < kit_channel_count; ++i) {
            // The tolerance of a few float steps absorbs rounding in the power and pan
            // calculations. Around an expected 0 it is almost nothing, so silent sides must come
            // out as zero, not as a small remainder.
            EXPECT_FLOAT_EQ(gains[i].left, c.gains[i].left) << c.name << " channel " << i;
            EXPECT_FLOAT_EQ(gains[i].right, c.gains[i].right) << c.name << " channel " << i;
        }
    }
    // -60 dB is a cut-off to silence, not a small gain; one step above it, the gain is about
    // 0.0011 and must survive.
    const auto quiet = kit_channel_gains(Channels{Channel{.db = -59}});
    EXPECT_GT(quiet[0].left, 0.0f);
}

TEST(Document, NonDrumProfilesTakeNoKitMix) {
    Document document = new_default_document(keys_profile);
    EXPECT_TRUE(validate_document(document, keys_profile).has_value());
    document.takes[0].sound.patch = FactoryPatch{"Grand"};
    EXPECT_TRUE(validate_document(document, keys_profile).has_value());
    // The profile mismatch is reported first, although the drum rules would also refuse the
    // factory patch in the first take.
    EXPECT_EQ(validate_document(document, drum_part_profile).error(), "Incompatible performance");
    // A pan of 1 would be fine for drums; for keys, even this small departure from the default kit
    // is refused, and it is reported as a fault in the take's controls.
    document.takes[1].sound.kit.channels[0].pan = 1;
    EXPECT_EQ(validate_document(document, keys_profile).error(), "Invalid controls");
}

}  // namespace
}  // namespace tarvel::player
