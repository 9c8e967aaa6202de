/*
 * Checks the JSON form of documents from both sides: exact text on writing, the looser forms
 * accepted on reading, and the texts that must be refused. The table-driven tests derive most of
 * their input from one default text by replacing a piece of it, then compare the parsed document
 * with an edited default document or check the error. The last test draws random valid documents
 * with RandomDocuments, writes and rereads them, and has FormShuffler rewrite the text into its
 * array and object forms, which must parse to the same document.
 */
#include "player-core/document/document_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "player-core/chart/chord_chart.hpp"
#include "test-support/document/test_profiles.hpp"

namespace tarvel::player {
namespace {

using arranger::BuiltinStyle;

constexpr const PartProfile& keys_profile = test_support::keys_test_profile;

// Spelled exactly as the writer prints it, with its key order and float format, because it serves
// both as expected output and as the text that the cases cut pieces from. The pieces they search
// for have to stay in it.
const std::string default_take =
    R"({"chart":"G | D/F# | Em C | D","bpm":106,"scene":0,"density":0.44,"effort":0.7,"hand":"natural",)"
    R"("shaping":{"balance":0.5,"ring":1.0},"take":0})";
const std::string default_json = R"({"version":1,"role":"drums","takes":[)" + default_take + "," + default_take +
                                 R"(],"alternate":false,"level":0.85,"follow":true})";

// The default document's text with the first occurrence of `from` replaced.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // A pattern that is not found fails the test, so a case cannot pass by running on unchanged
    // text.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}
// The default take occurs twice in the text and only the first is replaced, so the second take
// stays at its default and the expected changes go to takes[0].
std::string with_first_take(std::string_view take) { return replaced(default_json, default_take, take); }
std::string zero_list(int count) {
    // Starts with one zero, so count must be at least 1; 3 gives 0,0,0.
    std::string list = "0";
    for (int i = 1; i < count; ++i) list += ",0";
    return list;
}

TEST(DocumentJson, WritesTheDefaultDocumentExactly) {
    const auto json = serialize_document(new_default_document(drum_part_profile), drum_part_profile);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(*json, default_json);
    EXPECT_EQ(json->size(), 369u);
    const auto document = parse_document(*json, drum_part_profile);
    ASSERT_TRUE(document.has_value()) << document.error();
    EXPECT_EQ(*document, new_default_document(drum_part_profile));
}

TEST(DocumentJson, WritesOptionalMembersOnlyWhenSet) {
    Document document = new_default_document(keys_profile);
    Settings& take = document.takes[0];
    take.style = BuiltinStyle::Funk;
    take.sound.bypass = true;
    take.variations = {{{0, 4}, 7}};
    take.take = 4294967295u;
    // The quotes and the backslash must be escaped in the text, while the é goes out as plain
    // UTF-8.
    document.takes[1].sound.patch = FactoryPatch{"Grand \"A\" \\ \u00e9"};
    UserPatch user;
    // The first and last bytes are set to different values so that a reversed or shortened digest
    // would show.
    user.digest[0] = 255;
    user.digest[31] = 7;
    // The keys profile refuses a kit that differs from the default, so this has to stay untouched
    // for the document to be written.
    document.takes[1].sound.kit = {};
    document.level = 1.0f;
    // Copied after the other edits, so the two documents differ only in the patch of the second
    // take.
    Document with_user = document;
    with_user.takes[1].sound.patch = user;

    const auto json = serialize_document(document, keys_profile);
    ASSERT_TRUE(json.has_value()) << json.error();
    EXPECT_NE(json->find(R"("scene":0,"style":"funk","density":0.44)"), std::string::npos);
    const std::string channel = R"({"db":0,"pan":0,"mute":false,"solo":false})";
    std::string channels;
    for (int i = 0; i < 6; ++i) channels += (i ? "," : "") + channel;
    EXPECT_NE(json->find(R"("sound":{"patch":"direct","bypass":true,"kit":{"channels":[)" + channels + "]}}"),
              std::string::npos);
    // The closing brace in the pattern proves that variations is the last member of the take.
    EXPECT_NE(json->find(R"("take":4294967295,"variations":[{"beats":{"first":0,"end":4},"take":7}]})"),
              std::string::npos);
    EXPECT_NE(json->find(R"("patch":{"factory":"Grand \"A\" \\ é"})"), std::string::npos);
    EXPECT_NE(json->find(R"("level":1.0,)"), std::string::npos);
    const auto user_json = serialize_document(with_user, keys_profile);
    ASSERT_TRUE(user_json.has_value());
    EXPECT_NE(
        user_json->find(R"("patch":{"user":[255,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,7]})"),
        std::string::npos);
    // A failed parse would hold an error and compare unequal, so no separate check is needed.
    EXPECT_EQ(parse_document(*json, keys_profile), document);
    EXPECT_EQ(parse_document(*user_json, keys_profile), with_user);
}

TEST(DocumentJson, SerializingValidatesFirst) {
    Document document = new_default_document(drum_part_profile);
    document.takes[1].bpm = 300;
    EXPECT_EQ(serialize_document(document, drum_part_profile).error(), "Invalid controls");
    document = new_default_document(drum_part_profile);
    // Passes settings_valid, as it is short, readable text, and fails when the chart is measured;
    // the message of the chart code comes through unchanged.
    document.takes[0].chart = "C Hm";
    EXPECT_EQ(serialize_document(document, drum_part_profile).error(), "invalid chord: invalid root: Hm");
}

TEST(DocumentJson, ReadsTheWiderForms) {
    // The expected function edits a fresh default document into what the text should parse to; an
    // empty function means the text is only another spelling of the default.
    struct Case {
        const char* name;
        std::string json;
        std::function<void(Document&)> expected;
    };
    // The inner lambda copies change, as it is called long after the parameter of the outer one is
    // gone.
    const auto first = [](std::function<void(Settings&)> change) {
        return [change](Document& d) { change(d.takes[0]); };
    };
    // The long decimal lies just below 0.75 + 1.5 * 2^-24, the midpoint between two floats. Read
    // straight to float it gives 0.75 + 2^-24. Read to double first, it would land on the midpoint
    // and then round to the even neighbour, 0.75 + 2^-23. Likewise 1e-45 is nearer to the smallest
    // subnormal, about 1.4e-45, than to zero, while 1e-4000 is far below it.
    const Case cases[] = {
        {"white space around tokens", " \n" + replaced(replaced(default_json, ",", " ,\t"), ":", " : ") + "\r\n",
         [](Document&) {}},
        {"a chosen style", with_first_take(replaced(default_take, R"("density")", R"("style":"funk","density")")),
         first([](Settings& s) { s.style = BuiltinStyle::Funk; })},
        {"a style as a single-key object",
         with_first_take(replaced(default_take, R"("density")", R"("style":{"world":null},"density")")),
         first([](Settings& s) { s.style = BuiltinStyle::World; })},
        {"style null is automatic",
         with_first_take(replaced(default_take, R"("density")", R"("style":null,"density")")), [](Document&) {}},
        {"an unknown settings key is skipped with its value",
         with_first_take(replaced(default_take, R"("take":0)", R"("comment":{"a":[1,{"b":null}]},"take":0)")),
         [](Document&) {}},
        {"an unknown shaping key is skipped",
         with_first_take(replaced(default_take, R"("ring":1.0)", R"("ring":1.0,"x":[])")), [](Document&) {}},
        {"a channel written as {} is the default channel",
         with_first_take(replaced(default_take, R"("take":0)",
                                  R"("sound":{"bypass":true,"kit":{"channels":[{},{},{},{},{},{"db":-3}]}},"take":0)")),
         first([](Settings& s) {
             s.sound.bypass = true;
             s.sound.kit.channels[5].db = -3;
         })},
        {"an empty sound is the default sound",
         with_first_take(replaced(default_take, R"("take":0)", R"("sound":{},"take":0)")), [](Document&) {}},
        {"patch direct as an object",
         with_first_take(replaced(default_take, R"("take":0)", R"("sound":{"patch":{"direct":null}},"take":0)")),
         [](Document&) {}},
        {"names as objects",
         replaced(replaced(default_json, R"("drums")", R"({"drums":null})"), R"("natural")", R"({"natural":null})"),
         [](Document&) {}},
        {"hand third", with_first_take(replaced(default_take, "natural", "third")),
         first([](Settings& s) { s.hand = HandPosition::Third; })},
        {"an integer density reads as a float", with_first_take(replaced(default_take, "0.44", "1")),
         first([](Settings& s) { s.density = 1.0f; })},
        {"an exponent in a number field", with_first_take(replaced(default_take, "0.44", "44e-2")), [](Document&) {}},
        {"negative zero in an integer field", with_first_take(replaced(default_take, R"("take":0)", R"("take":-0)")),
         [](Document&) {}},
        {"negative zero", with_first_take(replaced(default_take, "0.44", "-0.0")),
         first([](Settings& s) { s.density = -0.0f; })},
        {"a subnormal float", with_first_take(replaced(default_take, "0.44", "1e-45")),
         first([](Settings& s) { s.density = std::numeric_limits<float>::denorm_min(); })},
        {"underflow reads as zero", with_first_take(replaced(default_take, "0.44", "1e-4000")),
         first([](Settings& s) { s.density = 0.0f; })},
        {"one rounding from the text, not two via double",
         with_first_take(replaced(default_take, "0.44", "0.750000089406967163085937499999")),
         first([](Settings& s) { s.density = 0.75f + 0x1p-24f; })},
        {"variations in order",
         with_first_take(replaced(
             default_take, R"("take":0})",
             R"("take":0,"variations":[{"beats":{"first":2,"end":4},"take":1},{"take":2,"beats":{"end":16,"first":0}}]})")),
         first([](Settings& s) {
             // The second region lists its keys in reverse and encloses the first, so this also
             // shows that keys are matched by name and that regions are neither sorted nor merged.
             s.variations = {{{2, 4}, 1}, {{0, 16}, 2}};
         })},
        {"a settings array without variations",
         with_first_take(R"(["G | D/F# | Em C | D", 106, 0, null, 0.44, 0.7, "natural", [0.5, 1.0], {}, 3])"),
         first([](Settings& s) { s.take = 3; })},
        {"a whole document as arrays",
         R"([1,"drums",[[ "G | D/F# | Em C | D",106,0,null,0.44,0.7,"natural",[0.5,1.0],[{"factory":"x"},true],0,[[[0,1],9]]],)" +
             default_take + R"(],false,0.85,true])",
         [](Document& d) {
             // The sound array stops after bypass, which leaves the kit at its default. The second
             // take is still an object, so both forms may be mixed in one text.
             d.takes[0].sound.patch = FactoryPatch{"x"};
             d.takes[0].sound.bypass = true;
             d.takes[0].variations = {{{0, 1}, 9}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document expected = new_default_document(drum_part_profile);
        c.expected(expected);
        // The case with a factory patch cannot use the drum profile, where only the direct patch
        // is valid, so it runs with the keys role in the expected document and the text alike.
        const bool non_drum = std::holds_alternative<FactoryPatch>(expected.takes[0].sound.patch);
        if (non_drum) expected.role = PartRole::Keys;
        const std::string json = non_drum ? replaced(c.json, R"("drums")", R"("keys")") : c.json;
        // The profile only judges the text and fills in nothing, which is why values from the drum
        // profile's defaults can be expected with the keys profile as well.
        const auto document = parse_document(json, non_drum ? keys_profile : drum_part_profile);
        ASSERT_TRUE(document.has_value()) << document.error();
        EXPECT_EQ(*document, expected);
    }
}

TEST(DocumentJson, RefusesWhatTheRulesRefuse) {
    struct Case {
        const char* name;
        std::string json;
        std::optional<std::string> error;  // none: any reader message
    };
    // The document, its takes and the settings are three levels: 125 more reach 128.
    const std::string skipped_nest = std::string(126, '[') + std::string(126, ']');
    // With the three outer levels this makes 128, the deepest accepted text, checked at the end of
    // the test; the 126 brackets above make 129. Both are balanced, so only the depth can be at
    // fault.
    const std::string deep_nest = std::string(125, '[') + std::string(125, ']');
    // Several numbers sit just past their types: 65536 is one past 16 bits, 4294967296 one past 32
    // bits and 128 one past a signed byte, so the reader fails. A tempo of 300 fits its type and
    // gets as far as validation. 1e39 exceeds the largest float, about 3.4e38, becomes infinity
    // and is then refused by the range check. The explicit length 9 keeps the text after the NUL,
    // where a plain C string would end.
    const Case cases[] = {
        {"not JSON", "{", std::nullopt},
        {"text after the value", default_json + " x", std::nullopt},
        {"two values", default_json + default_json, std::nullopt},
        {"a NUL and more after the value", default_json + std::string("\0garbage{", 9), std::nullopt},
        {"a NUL after white space", default_json + std::string(" \0", 2), std::nullopt},
        {"a document key twice", replaced(default_json, R"("follow":true)", R"("follow":true,"follow":true)"),
         std::nullopt},
        {"a skipped settings key twice",
         with_first_take(replaced(default_take, R"("take":0)", R"("x":1,"x":2,"take":0)")), std::nullopt},
        {"an extra document key", replaced(default_json, R"("follow":true)", R"("follow":true,"x":0)"), std::nullopt},
        {"a missing document key", replaced(default_json, R"(,"follow":true)", ""), std::nullopt},
        {"a missing settings key", with_first_take(replaced(default_take, R"("bpm":106,)", "")), std::nullopt},
        {"a missing shaping key", with_first_take(replaced(default_take, R"(,"ring":1.0)", "")), std::nullopt},
        {"bpm 65536", with_first_take(replaced(default_take, "106", "65536")), std::nullopt},
        {"scene -1", with_first_take(replaced(default_take, R"("scene":0)", R"("scene":-1)")), std::nullopt},
        {"take 1.5", with_first_take(replaced(default_take, R"("take":0)", R"("take":1.5)")), std::nullopt},
        {"take 1e0", with_first_take(replaced(default_take, R"("take":0)", R"("take":1e0)")), std::nullopt},
        {"take 2^32", with_first_take(replaced(default_take, R"("take":0)", R"("take":4294967296)")), std::nullopt},
        {"version as a string", replaced(default_json, R"("version":1)", R"("version":"1")"), std::nullopt},
        {"db 128",
         with_first_take(replaced(default_take, R"("take":0)",
                                  R"("sound":{"kit":{"channels":[{"db":128},{},{},{},{},{}]}},"take":0)")),
         std::nullopt},
        {"density as a string", with_first_take(replaced(default_take, "0.44", R"("0.44")")), std::nullopt},
        {"density null", with_first_take(replaced(default_take, "0.44", "null")), std::nullopt},
        {"one take", replaced(default_json, "," + default_take + "]", "]"), std::nullopt},
        {"three takes", replaced(default_json, default_take + "]", default_take + "," + default_take + "]"),
         std::nullopt},
        {"five channels",
         with_first_take(
             replaced(default_take, R"("take":0)", R"("sound":{"kit":{"channels":[{},{},{},{},{}]}},"take":0)")),
         std::nullopt},
        {"an extra channel key",
         with_first_take(replaced(default_take, R"("take":0)",
                                  R"("sound":{"kit":{"channels":[{"x":1},{},{},{},{},{}]}},"take":0)")),
         std::nullopt},
        {"an extra sound key", with_first_take(replaced(default_take, R"("take":0)", R"("sound":{"x":1},"take":0)")),
         std::nullopt},
        {"a user patch of 31 bytes",
         with_first_take(replaced(default_take, R"("take":0)",
                                  R"("sound":{"patch":{"user":[)" + zero_list(31) + R"(]}},"take":0)")),
         std::nullopt},
        {"a plain user name",
         with_first_take(replaced(default_take, R"("take":0)", R"("sound":{"patch":"user"},"take":0)")), std::nullopt},
        {"a plain factory name",
         with_first_take(replaced(default_take, R"("take":0)", R"("sound":{"patch":"factory"},"take":0)")),
         std::nullopt},
        {"a registry id as style",
         with_first_take(replaced(default_take, R"("density")", R"("style":"rock","density")")), std::nullopt},
        {"a style object with a value",
         with_first_take(replaced(default_take, R"("density")", R"("style":{"funk":1},"density")")), std::nullopt},
        {"a style object with two keys",
         with_first_take(replaced(default_take, R"("density")", R"("style":{"funk":null,"soul":null},"density")")),
         std::nullopt},
        {"a role name in the wrong case", replaced(default_json, R"("drums")", R"("Drums")"), std::nullopt},
        {"an extra variation key",
         with_first_take(replaced(default_take, R"("take":0})",
                                  R"("take":0,"variations":[{"beats":{"first":0,"end":1},"take":1,"x":0}]})")),
         std::nullopt},
        {"a settings array without its take",
         with_first_take(R"(["G | D", 100, 0, null, 0.5, 0.5, "natural", [0.5, 1.0], {}])"), std::nullopt},
        {"a shaping array too long",
         with_first_take(replaced(default_take, R"({"balance":0.5,"ring":1.0})", "[0.5,1.0,1.0]")), std::nullopt},
        {"nesting past 128 levels in a skipped value",
         with_first_take(replaced(default_take, R"("take":0)", R"("x":)" + skipped_nest + R"(,"take":0)")),
         std::nullopt},
        {"a role that is not the profile's", replaced(default_json, R"("drums")", R"("bass")"),
         "Incompatible performance"},
        {"version 2", replaced(default_json, R"("version":1)", R"("version":2)"), "Incompatible performance"},
        {"bpm 300", with_first_take(replaced(default_take, "106", "300")), "Invalid controls"},
        {"density overflowing to infinity", with_first_take(replaced(default_take, "0.44", "1e39")),
         "Invalid controls"},
        {"a region outside the chart",
         with_first_take(replaced(default_take, R"("take":0})",
                                  R"("take":0,"variations":[{"beats":{"first":8,"end":20},"take":1}]})")),
         "Region outside the chart"},
        {"more than 32768 bytes", default_json + std::string(32768 - default_json.size() + 1, ' '), "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = parse_document(c.json, drum_part_profile);
        ASSERT_FALSE(document.has_value());
        if (c.error) {
            EXPECT_EQ(document.error(), *c.error);
        } else {
            // A case without a fixed message must still not fail with one of these from
            // validate_document, which shows that the text was refused before validation ran.
            for (const char* validation :
                 {"Incompatible performance", "Invalid controls", "Region outside the chart"}) {
                EXPECT_NE(document.error(), validation);
            }
        }
    }
    // Depth 128 is the last level allowed.
    const auto deepest =
        parse_document(with_first_take(replaced(default_take, R"("take":0)", R"("x":)" + deep_nest + R"(,"take":0)")),
                       drum_part_profile);
    EXPECT_TRUE(deepest.has_value()) << deepest.error();
    // Padded to exactly 32768 bytes, the limit; the case above with one more space is refused for
    // its size.
    const std::string padded = default_json + std::string(32768 - default_json.size(), ' ');
    EXPECT_TRUE(parse_document(padded, drum_part_profile).has_value());
}

TEST(DocumentJson, BuiltinStyleNames) {
    for (const BuiltinStyle style : arranger::all_builtin_styles()) {
        base::JsonWriter writer;
        write_builtin_style(writer, style);
        const std::string name(arranger::builtin_style_document_name(style));
        EXPECT_EQ(writer.text(), "\"" + name + "\"");
        const auto as_string = base::parse_json_tree(writer.text());
        ASSERT_TRUE(as_string.has_value());
        EXPECT_EQ(read_builtin_style(*as_string), style);
        const auto as_object = base::parse_json_tree("{ \"" + name + "\" : null }");
        ASSERT_TRUE(as_object.has_value());
        EXPECT_EQ(read_builtin_style(*as_object), style);
    }
    // Each text is valid JSON, so the refusal comes from read_builtin_style: "rock" is not a
    // document name, case counts, and the object form needs exactly one key with null. Null itself
    // is refused here, although a take's style may be null.
    for (const char* bad : {"\"rock\"", "\"Funk\"", "{\"funk\":0}", "{}", "null", "19", "[\"funk\"]"}) {
        const auto tree = base::parse_json_tree(bad);
        ASSERT_TRUE(tree.has_value()) << bad;
        EXPECT_FALSE(read_builtin_style(*tree).has_value()) << bad;
    }
}

// ---- Round trip over random valid documents -------------------------------------------------

class RandomDocuments {
public:
    // A fixed seed repeats the same engine output on every run, so a failure can be reproduced
    // with the same standard library.
    explicit RandomDocuments(std::uint32_t seed) : random_(seed) {}

    Document document(const PartProfile& profile) {
        Document document = new_default_document(profile);
        for (Settings& take : document.takes) take = settings(profile);
        document.alternate = coin();
        document.follow = coin();
        document.level = unit_float();
        return document;
    }

private:
    bool coin() { return std::uniform_int_distribution<int>(0, 1)(random_) == 1; }
    template <typename T>
    T between(T low, T high) {
        // Draws from low to high, both included. The 64-bit type is used because the standard
        // distribution does not support 8-bit types, and it also holds the full unsigned 32-bit
        // range.
        return static_cast<T>(std::uniform_int_distribution<std::int64_t>(low, high)(random_));
    }

    float unit_float() {
        // Four of the six draws give edge values: 0, 1, a subnormal of at most about 1.4e-42, and
        // the largest float below 1. The other two spread over the range from 0 up to 1.
        switch (between(0, 5)) {
            case 0:
                return 0.0f;
            case 1:
                return 1.0f;
            case 2:
                return std::numeric_limits<float>::denorm_min() * static_cast<float>(between(1, 1000));
            case 3:
                return std::nextafter(1.0f, 0.0f);
            default:
                return std::uniform_real_distribution<float>(0.0f, 1.0f)(random_);
        }
    }

    std::string chart() {
        // Covers roots with accidentals, a slash chord, and a non-ASCII sharp sign, which takes
        // the decoding path in settings_valid.
        static constexpr const char* symbols[] = {"C",      "G",      "D/F#",  "Em", "Am7", "Bb",
                                                  "F#m7b5", "Ebmaj7", "Dsus4", "A7", "C♯m"};
        // Draws again until the text fits the size limit and parses. The tempo of 120 need not
        // match the one settings() draws later, as a tempo within the limits does not change the
        // measured length.
        for (;;) {
            std::string text;
            const int bars = between(1, 32);
            for (int bar = 0; bar < bars; ++bar) {
                if (bar > 0) text += coin() ? " | " : "|";
                const int chords = between(1, 4);
                for (int chord = 0; chord < chords; ++chord) {
                    if (chord > 0) text += " ";
                    text += symbols[between<std::size_t>(0, std::size(symbols) - 1)];
                }
            }
            if (coin()) text = "| " + text + " |";
            if (text.size() <= max_chart_bytes && parse_chord_chart(text, 120)) return text;
        }
    }

    Sound sound(PartRole part) {
        Sound sound;
        sound.bypass = coin();
        if (part == PartRole::Drums) {
            for (Channel& channel : sound.kit.channels) {
                if (coin()) continue;
                channel = Channel{.db = between<std::int8_t>(-60, 12),
                                  .pan = between<std::int8_t>(-100, 100),
                                  .mute = coin(),
                                  .solo = coin()};
            }
            // Returns before the patch is drawn, since drums accept only the direct one.
            return sound;
        }
        switch (between(0, 2)) {
            case 0:
                break;
            case 1:
                // The backslash, the quotes and the é make each drawn name exercise both escaping
                // and multi-byte output.
                sound.patch = FactoryPatch{"Program \\ \"" + std::to_string(between(0, 999)) + "\" \u00e9"};
                break;
            default: {
                UserPatch user;
                for (auto& byte : user.digest) byte = between<std::uint8_t>(0, 255);
                sound.patch = user;
            }
        }
        return sound;
    }

    Settings settings(const PartProfile& profile) {
        Settings settings = new_default_settings(profile);
        settings.chart = chart();
        settings.bpm = between<std::uint16_t>(40, 220);
        settings.scene = between<std::uint8_t>(0, 2);
        // The bound is one past the last style, and that extra value stands for no chosen style.
        // With 3 styles the draws would be 0 to 3, and 3 would mean automatic.
        const auto style = between<std::size_t>(0, arranger::builtin_style_count);
        settings.style = style == arranger::builtin_style_count ? std::nullopt
                                                                : std::optional(arranger::all_builtin_styles()[style]);
        settings.density = unit_float();
        settings.effort = unit_float();
        settings.hand = static_cast<HandPosition>(between(0, 3));
        settings.shaping = Shaping{unit_float(), unit_float()};
        // About half the takes keep the default sound, so the text without a sound member is
        // covered as well.
        settings.sound = coin() ? Sound{} : sound(profile.part);
        settings.take = coin() ? 4294967295u : between<std::uint32_t>(0, 4294967295u);
        // Must give the same beat count as validate_document, so 960 has to equal the chart's
        // ticks_per_quarter.
        const std::uint64_t beats = parse_chord_chart(settings.chart, settings.bpm)->length_ticks / 960;
        const int variations = between(0, 16);
        for (int i = 0; i < variations; ++i) {
            // Keeps each region non-empty and inside the chart: with 4 beats, first is at most 3,
            // and end is at least first + 1 and at most 4. Regions may overlap, which validation
            // allows.
            const auto first = between<std::uint16_t>(0, static_cast<std::uint16_t>(beats - 1));
            const auto end = between<std::uint16_t>(first + 1, static_cast<std::uint16_t>(beats));
            settings.variations.push_back({{first, end}, between<std::uint32_t>(0, 4294967295u)});
        }
        return settings;
    }

    std::mt19937 random_;
};

// Rewrites records as arrays and names as single-key objects, at random, by the format's schema.
class FormShuffler {
public:
    explicit FormShuffler(std::uint32_t seed) : random_(seed) {}

    void document(nlohmann::ordered_json& json) {
        // Members are rewritten by key first and the record is flattened last, because an array no
        // longer has the keys to find them by.
        name(json["role"]);
        for (auto& take : json["takes"]) settings(take);
        maybe_array(json);
    }

private:
    bool coin() { return std::uniform_int_distribution<int>(0, 1)(random_) == 1; }

    void name(nlohmann::ordered_json& value) {
        // Turns "bass" into {"bass":null}, reading the string before the value is overwritten.
        if (coin()) value = nlohmann::ordered_json{{value.get<std::string>(), nullptr}};
    }
    void maybe_array(nlohmann::ordered_json& object) {
        if (!coin()) return;
        // Works for records whose members are all written, in the order the reader expects.
        // ordered_json keeps that order; a sorted object would put mute before pan and swap
        // channel values.
        auto array = nlohmann::ordered_json::array();
        for (auto& member : object.items()) array.push_back(member.value());
        object = array;
    }
    void settings(nlohmann::ordered_json& take) {
        name(take["hand"]);
        if (take.contains("style")) name(take["style"]);
        maybe_array(take["shaping"]);
        if (take.contains("sound")) sound(take["sound"]);
        if (take.contains("variations")) {
            for (auto& variation : take["variations"]) {
                maybe_array(variation["beats"]);
                maybe_array(variation);
            }
        }
        // Settings cannot go through maybe_array, because optional members may be absent and the
        // positions after them would shift. So the array is built from the full key list.
        if (!coin()) return;
        static constexpr const char* keys[] = {"chart", "bpm",     "scene", "style", "density",   "effort",
                                               "hand",  "shaping", "sound", "take",  "variations"};
        auto array = nlohmann::ordered_json::array();
        for (const char* key : keys) {
            if (take.contains(key)) {
                array.push_back(take[key]);
            } else if (std::string_view(key) == "style") {
                // Holds the place of the absent style, as null means automatic; without it density
                // would land in the style slot.
                array.push_back(nullptr);
            } else if (std::string_view(key) == "sound") {
                // An empty object reads as the default sound and keeps take in its slot. Absent
                // variations need no filler, being last.
                array.push_back(nlohmann::ordered_json::object());
            }
        }
        take = array;
    }
    void sound(nlohmann::ordered_json& value) {
        auto& patch = value["patch"];
        // Only "direct" is a string at this point; factory and user patches are already objects
        // with one key.
        if (patch.is_string()) name(patch);
        for (auto& channel : value["kit"]["channels"]) maybe_array(channel);
        maybe_array(value["kit"]);
        maybe_array(value);
    }

    std::mt19937 random_;
};

TEST(DocumentJson, RandomDocumentsRoundTripInEveryForm) {
    RandomDocuments documents(2024);
    FormShuffler shuffler(7);
    for (const PartProfile* profile : {&drum_part_profile, &keys_profile}) {
        for (int i = 0; i < 300; ++i) {
            Document document = documents.document(*profile);
            // Every built-in style and the automatic one, whatever the draws gave.
            const std::size_t style = static_cast<std::size_t>(i) % (arranger::builtin_style_count + 1);
            document.takes[0].style = style == arranger::builtin_style_count
                                          ? std::nullopt
                                          : std::optional(arranger::all_builtin_styles()[style]);
            const auto json = serialize_document(document, *profile);
            ASSERT_TRUE(json.has_value()) << json.error();
            const auto parsed = parse_document(*json, *profile);
            ASSERT_TRUE(parsed.has_value()) << parsed.error() << "\n" << *json;
            ASSERT_EQ(*parsed, document) << *json;
            // Writing the reread document must give the same bytes, so a round trip does not
            // change the text.
            EXPECT_EQ(serialize_document(*parsed, *profile), json);
            // An independent parser confirms that the output is standard JSON and not just
            // something this reader accepts.
            ASSERT_TRUE(nlohmann::json::accept(*json)) << *json;

            // Parsed in the order of the text, since maybe_array depends on it. Numbers pass
            // through double and back to text here, and must still read as the same floats.
            auto shuffled = nlohmann::ordered_json::parse(*json);
            shuffler.document(shuffled);
            const std::string other_form = shuffled.dump();
            const auto reread = parse_document(other_form, *profile);
            ASSERT_TRUE(reread.has_value()) << reread.error() << "\n" << other_form;
            EXPECT_EQ(*reread, document) << other_form;
        }
    }
}

}  // namespace
}  // namespace tarvel::player
