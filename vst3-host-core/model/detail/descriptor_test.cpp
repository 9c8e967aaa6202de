/*
 * Checks the descriptor functions and the text field conversions they rely on, mostly through
 * tables of cases whose SCOPED_TRACE names the failing row. UID, classification and JSON tests
 * work on plain values. The active-preset test needs a plug-in, so two fakes stand in:
 * UnitsController answers a query for IUnitInfo with its ActivePresetUnits, and the test changes
 * that object's text between rows. One controller therefore serves the whole table, and
 * read_active_preset runs its real path from interface query to number parsing. The last test
 * covers truncation, surrogate pairs and malformed input in both directions.
 */
#include "vst3-host-core/model/descriptor.hpp"

#include <gtest/gtest.h>

#include <map>

#include "vst3-host-core/com/text_fields.hpp"

namespace tarvel::vst3host {
namespace {

TEST(ClassUid, ParsesThirtyTwoDigitsOfEitherCase) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The invalid rows hold 31 digits, 32 characters ending in a "g", 33 digits and nothing, so
    // both the length check and the digit check are reached.
    const Case cases[] = {
        {"0123456789abcdefABCDEF0123456789", true},   {"  0123456789abcdefABCDEF0123456789\t", true},
        {"0123456789abcdefABCDEF012345678", false},   {"0123456789abcdefABCDEF012345678g", false},
        {"0123456789abcdefABCDEF01234567890", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto uid = parse_class_uid(c.text);
        EXPECT_EQ(uid.has_value(), c.valid);
        if (!uid) {
            // Compares against the text as given, which pins that the error reports the input and
            // not its trimmed form.
            EXPECT_EQ(uid.error().display(), "invalid VST3 UID string: " + c.text);
        }
    }
    // Mixed case goes in and lowercase comes out, so formatting normalises a UID instead of
    // echoing it.
    EXPECT_EQ(format_class_uid(parse_class_uid("0123456789abcdefABCDEF0123456789").value()),
              "0123456789abcdefabcdef0123456789");
}

TEST(PluginDescriptor, ClassifiesBySubCategories) {
    struct Case {
        std::string sub_categories;
        bool instrument;
        bool effect;
    };
    // The two answers are not opposites: "Fx|Instrument" is both, and an empty string is an effect
    // by default.
    const Case cases[] = {
        {"Instrument|Synth", true, false}, {"Fx|Delay", false, true}, {"Fx|Instrument", true, true}, {"", false, true},
        {"INSTRUMENT", true, false},       {"FX", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub_categories);
        const PluginDescriptor descriptor{.sub_categories = c.sub_categories};
        EXPECT_EQ(is_instrument_class(descriptor), c.instrument);
        EXPECT_EQ(is_effect_class(descriptor), c.effect);
    }
}

TEST(PresetEntry, WritesTheCompactJsonForm) {
    const PresetEntry user{.name = "Pad", .category = "User", .index = 3, .listId = 0, .isUser = true};
    EXPECT_EQ(write_preset_entry(user),
              R"({"index":3,"listId":0,"name":"Pad","category":"User","isUser":true,"locked":false})");
    // Leaves category unset to show that the key is omitted, and uses quotes and a newline in the
    // name to exercise escaping. The expected text is a raw string, so its \n is a backslash and a
    // letter, not a line break.
    const PresetEntry plain{.name = "Say \"hi\"\n", .index = 1, .listId = -4, .locked = true};
    EXPECT_EQ(write_preset_list({plain, user}),
              R"([{"index":1,"listId":-4,"name":"Say \"hi\"\n","isUser":false,"locked":true},)"
              R"({"index":3,"listId":0,"name":"Pad","category":"User","isUser":true,"locked":false}])");
    EXPECT_EQ(write_preset_list({}), "[]");
}

// A program interface that answers one active-preset attribute text (or none).
class ActivePresetUnits final : public HostObject<ActivePresetUnits, vst3::IUnitInfo> {
public:
    // An empty optional makes getProgramInfo refuse the attribute, which differs from an empty
    // string that is delivered successfully.
    std::optional<std::string> text;
    std::int32_t getUnitCount() override { return 0; }
    vst3::tresult getUnitInfo(std::int32_t, vst3::UnitInfo&) override { return vst3::kResultFalse; }
    // Reporting no lists while still answering the attribute shows that read_active_preset does
    // not depend on the list count.
    std::int32_t getProgramListCount() override { return 0; }
    vst3::tresult getProgramListInfo(std::int32_t, vst3::ProgramListInfo&) override { return vst3::kResultFalse; }
    vst3::tresult getProgramName(vst3::ProgramListID, std::int32_t, vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::tresult getProgramInfo(vst3::ProgramListID list, std::int32_t program, vst3::CString attribute,
                                 vst3::String128 value) override {
        // Refusing any other list, program or attribute name means a row with a number passes only
        // if the reader asks for exactly this combination.
        if (!text || list != 0 || program != 0 || std::string_view(attribute) != "MorvekActivePreset") {
            return vst3::kResultFalse;
        }
        // The array parameter has decayed to a pointer, so the cast restores the 128-unit array
        // type that string128_from_text takes. That function fills all 128 units, so the caller's
        // buffer must be a full String128.
        string128_from_text(*text, *reinterpret_cast<vst3::String128*>(value));
        return vst3::kResultOk;
    }
    vst3::tresult hasProgramPitchNames(vst3::ProgramListID, std::int32_t) override { return vst3::kResultFalse; }
    vst3::tresult getProgramPitchName(vst3::ProgramListID, std::int32_t, std::int16_t, vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::UnitID getSelectedUnit() override { return 0; }
    vst3::tresult selectUnit(vst3::UnitID) override { return vst3::kResultFalse; }
    vst3::tresult getUnitByBus(vst3::MediaType, vst3::BusDirection, std::int32_t, std::int32_t,
                               vst3::UnitID&) override {
        return vst3::kResultFalse;
    }
    vst3::tresult setUnitProgramData(std::int32_t, std::int32_t, vst3::IBStream*) override {
        return vst3::kResultFalse;
    }
};

// The attribute is read through the controller's IUnitInfo, so a fake controller hands it out.
class UnitsController final : public HostObject<UnitsController, vst3::IEditController> {
public:
    ComPtr<ActivePresetUnits> units = ComPtr<ActivePresetUnits>::adopt(new ActivePresetUnits());
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override {
        if (vst3::IUnitInfo::iid.matches(iid)) {
            // The caller receives a reference of its own and its ComPtr releases it later. Without
            // this addRef, that release would use up the reference held by units, and later rows
            // would touch a destroyed object.
            units->addRef();
            *obj = static_cast<vst3::IUnitInfo*>(units.get());
            return vst3::kResultOk;
        }
        // Other interfaces go to the base, so the fake still behaves as an ordinary edit
        // controller object.
        return HostObject::queryInterface(iid, obj);
    }
    vst3::tresult initialize(vst3::FUnknown*) override { return vst3::kResultOk; }
    vst3::tresult terminate() override { return vst3::kResultOk; }
    vst3::tresult setComponentState(vst3::IBStream*) override { return vst3::kResultOk; }
    vst3::tresult setState(vst3::IBStream*) override { return vst3::kResultOk; }
    vst3::tresult getState(vst3::IBStream*) override { return vst3::kResultOk; }
    std::int32_t getParameterCount() override { return 0; }
    vst3::tresult getParameterInfo(std::int32_t, vst3::ParameterInfo&) override { return vst3::kResultFalse; }
    vst3::tresult getParamStringByValue(vst3::ParamID, vst3::ParamValue, vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::tresult getParamValueByString(vst3::ParamID, vst3::TChar*, vst3::ParamValue&) override {
        return vst3::kResultFalse;
    }
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID, vst3::ParamValue v) override { return v; }
    vst3::ParamValue plainParamToNormalized(vst3::ParamID, vst3::ParamValue v) override { return v; }
    vst3::ParamValue getParamNormalized(vst3::ParamID) override { return 0; }
    vst3::tresult setParamNormalized(vst3::ParamID, vst3::ParamValue) override { return vst3::kResultOk; }
    vst3::tresult setComponentHandler(vst3::IComponentHandler*) override { return vst3::kResultOk; }
    vst3::IPlugView* createView(vst3::FIDString) override { return nullptr; }
};

TEST(ActivePreset, ReadsTheMakersAttribute) {
    struct Case {
        std::optional<std::string> text;
        ActivePreset expected;
    };
    // The rows cover each outcome of the parser and range check: "+12" loses its sign, "+-1" fails
    // because one sign is removed and a "-" is left, and "99999999999" fits 64 bits but exceeds
    // the 32-bit limit.
    const Case cases[] = {
        {"-1", ActivePresetNone{}},
        {"+12", std::uint32_t{12}},
        {"8191", std::uint32_t{8191}},
        {"0", std::uint32_t{0}},
        {"8192", ActivePresetAbsent{}},
        {"-2", ActivePresetAbsent{}},
        {"", ActivePresetAbsent{}},
        {"+", ActivePresetAbsent{}},
        {"7a", ActivePresetAbsent{}},
        {"+-1", ActivePresetAbsent{}},
        {"99999999999", ActivePresetAbsent{}},
        {std::nullopt, ActivePresetAbsent{}},
    };
    auto controller = ComPtr<UnitsController>::adopt(new UnitsController());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        controller->units->text = c.text;
        EXPECT_EQ(read_active_preset(nullptr, controller.get()), c.expected);
    }
    // With neither interface there is nothing to query, and the result is absent instead of a
    // crash.
    EXPECT_EQ(read_active_preset(nullptr, nullptr), ActivePreset(ActivePresetAbsent{}));
}

TEST(TextFields, String128KeepsAZeroAndWholeSurrogatePairs) {
    struct Case {
        std::string name;
        std::string text;
        std::size_t units;
    };
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, two UTF-16 units
    // The field holds 127 units plus the terminator. After 126 letters a pair would need unit 128,
    // so it is dropped whole and the length is 126; after 125 letters it ends exactly at 127.
    const Case cases[] = {
        {"short", "Tarvel", 6},
        {"cut at 127", std::string(200, 'a'), 127},
        {"pair would straddle the cut", std::string(126, 'a') + clef, 126},
        {"pair fits", std::string(125, 'a') + clef, 127},
        {"malformed byte",
         "a\xFF"
         "b",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vst3::String128 field;
        // Filling with a non-zero unit first proves that the terminator is written by the function
        // and was not there by chance.
        std::fill(std::begin(field), std::end(field), u'x');
        string128_from_text(c.text, field);
        // If no zero is found the length becomes 128, so a missing terminator fails the comparison
        // without reading past the field.
        const auto length = static_cast<std::size_t>(std::find(std::begin(field), std::end(field), u'\0') - field);
        EXPECT_EQ(length, c.units);
        EXPECT_EQ(field[127], u'\0');
    }
    // A high surrogate followed by "b" has no partner, so it becomes U+FFFD, the bytes EF BF BD,
    // and "b" is kept.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(text_from_utf16(lone),
              "a\xEF\xBF\xBD"
              "b");
    // 0xC3 announces a two-byte sequence that the terminator cuts off, giving one replacement
    // character; the "x" after the zero must not appear.
    const char bytes[] = {'o', 'k', '\xC3', '\0', 'x'};
    EXPECT_EQ(text_from_char8(bytes), "ok\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tarvel::vst3host
