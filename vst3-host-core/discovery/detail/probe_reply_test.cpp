/*
 * Pins down the JSON text a probe child and its parent exchange, from both ends. The small
 * builders assemble reply text by hand, so the reader is tested against bytes that do not come
 * from the writer, and `parse_text` folds success and failure into one comparable string. The
 * later tests turn class records into descriptors and check the writers' exact output, then decode
 * the class reply again to show that nothing is lost on the way.
 */
#include "vst3-host-core/discovery/detail/probe_reply.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

namespace tarvel::vst3host {
namespace {

// 32 lower-case hex digits, a well-formed uid; the malformed uids below are this text one digit
// short or with a "g" in it.
constexpr const char* uid_a = "0123456789abcdef0123456789abcdef";

// `extra` is pasted right before the closing brace, so it must bring its own leading comma. That
// lets a case add an unknown key, repeat a key already written, or drop the product id by passing
// "". The doubled braces are fmt's escape for literal ones.
std::string class_json(std::string_view uid, std::string_view extra = R"(,"morvek_product_id":null)") {
    return fmt::format(R"({{"uid":"{}","name":"N","vendor":"V","version":"1","sub_categories":"Fx"{}}})", uid, extra);
}

// `classes` goes in verbatim: already comma-joined objects, or "" for an empty list.
std::string ok_reply(const std::string& classes, int version = 1) {
    return fmt::format(R"({{"version":{},"result":{{"Ok":[{}]}}}})", version, classes);
}

// Each uid is the index in hex, padded to 32 digits, so no two classes share one: index 255
// becomes thirty zeros and "ff".
std::string many_classes(std::size_t count) {
    std::string classes;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) classes += ',';
        classes += class_json(fmt::format("{:032x}", i), "");
    }
    return ok_reply(classes);
}

// Only the number of classes is shown on success; their contents are checked by the descriptor and
// round-trip tests.
std::string parse_text(std::string_view bytes) {
    auto parsed = parse_probe_reply(bytes, "/b/X.vst3", "/b/X.vst3/Contents/x86_64-linux/X.so");
    return parsed ? fmt::format("{} classes", parsed->size()) : parsed.error().display();
}

// Whole texts are compared, so rewording a reason or its prefix in `ScanError::display` fails
// here.
TEST(ProbeReply, StrictReadingGivesItsExactTexts) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;  // "<n> classes" when accepted, else the error text
    };
    // The rows come in pairs around each limit. 4096 classes equal `max_probe_classes` and pass,
    // 4097 do not. Version 2 fits in 8 bits and is called unsupported, while 256 is already
    // refused as a number. A missing product id is accepted, a missing "sub_categories" is not. An
    // "Err" reply is well formed, so it shows as a failed inspection and not as an invalid reply.
    const Case cases[] = {
        {"empty list", R"({"version":1,"result":{"Ok":[]}})", "0 classes"},
        {"keys in any order, white space",
         R"( { "result" : { "Ok" : [ {"sub_categories":"","version":"","vendor":"","name":"","uid":")" +
             std::string(uid_a) + R"("} ] } , "version" : 1 } )",
         "1 classes"},
        {"product id missing", ok_reply(class_json(uid_a, "")), "1 classes"},
        {"product id a text", ok_reply(class_json(uid_a, R"(,"morvek_product_id":"fennor")")), "1 classes"},
        {"4096 classes", many_classes(4096), "4096 classes"},
        {"4097 classes", many_classes(4097), "invalid VST3 scanner reply: too many classes"},
        {"version 2", ok_reply("", 2), "invalid VST3 scanner reply: unsupported version 2"},
        {"child error", R"({"version":1,"result":{"Err":"VST3 bundle not found at /x"}})",
         "VST3 factory inspection failed: VST3 bundle not found at /x"},
        {"extra class key", ok_reply(class_json(uid_a, R"(,"colour":"red")")),
         R"(invalid VST3 scanner reply: unknown key "colour" in a class)"},
        {"missing sub-categories",
         ok_reply(R"({"uid":"0123456789abcdef0123456789abcdef","name":"N","vendor":"V","version":"1"})"),
         R"(invalid VST3 scanner reply: missing key "sub_categories" in a class)"},
        {"name not a text",
         ok_reply(
             R"({"uid":"0123456789abcdef0123456789abcdef","name":5,"vendor":"V","version":"1","sub_categories":"Fx"})"),
         R"(invalid VST3 scanner reply: "name" must be a string)"},
        {"extra top-level key", R"({"version":1,"result":{"Ok":[]},"more":0})",
         R"(invalid VST3 scanner reply: unknown key "more" in the reply)"},
        {"missing version", R"({"result":{"Ok":[]}})",
         R"(invalid VST3 scanner reply: missing key "version" in the reply)"},
        {"version out of range", R"({"version":256,"result":{"Ok":[]}})",
         R"(invalid VST3 scanner reply: "version" must be an unsigned 8-bit integer)"},
        {"both variants", R"({"version":1,"result":{"Ok":[],"Err":"x"}})",
         R"(invalid VST3 scanner reply: "result" must be an object with one key, "Ok" or "Err")"},
        {"unknown variant", R"({"version":1,"result":{"ok":[]}})",
         R"(invalid VST3 scanner reply: unknown result variant "ok")"},
        {"31-digit uid", ok_reply(class_json("0123456789abcdef0123456789abcde")),
         "invalid VST3 scanner reply: invalid VST3 UID string: 0123456789abcdef0123456789abcde"},
        {"uid with g", ok_reply(class_json("0123456789abcdefg123456789abcdef")),
         "invalid VST3 scanner reply: invalid VST3 UID string: 0123456789abcdefg123456789abcdef"},
    };
    for (const Case& c : cases) {
        // The row's name is the only hint which case failed, since the loop goes on after a
        // mismatch.
        EXPECT_EQ(parse_text(c.bytes), c.text) << c.name;
    }
}

// The last duplicate must not silently win, and a deep document must not reach the decoder.
TEST(ProbeReply, RepeatsNestingAndBrokenBytesAreInvalid) {
    // The brackets balance, so this is well-formed JSON; with the two objects and the "Ok" list
    // around them it nests 203 levels deep.
    const std::string deep = R"({"version":1,"result":{"Ok":[)" + std::string(200, '[') + std::string(200, ']') + "]}}";
    // In order: a repeated top-level key, a repeated class key ("name" is "N" and then "M"), the
    // deep document, no bytes at all, and text after the end of the document.
    const std::string cases[] = {
        R"({"version":1,"version":1,"result":{"Ok":[]}})", ok_reply(class_json(uid_a, R"(,"name":"M")")), deep, "",
        R"({"version":1,"result":{"Ok":[]}} x)",
    };
    for (const std::string& bytes : cases) {
        const std::string text = parse_text(bytes);
        // Only the prefix is compared, which leaves the reason's wording open. The message shows
        // at most 60 bytes of the input to keep the deep case readable.
        EXPECT_TRUE(text.starts_with("invalid VST3 scanner reply: ")) << bytes.substr(0, 60) << " gave " << text;
    }
}

// The mixed-case uid must come out digit for digit, not normalised, and both rows get the same
// bundle and module path. The category is not part of `FactoryClass`; the conversion supplies it.
TEST(ProbeReply, DescriptorsKeepTheTextsAndTakeTheirPaths) {
    const std::vector<FactoryClass> classes{
        {"0123456789ABCDEFabcdef0123456789", "Verb", "Maker", "2.1", "Fx|Reverb", "fennor"},
        {"00000000000000000000000000000001", "Other", "", "", "", std::nullopt},
    };
    const auto descriptors = descriptors_from_classes(classes, "/b/X.vst3", "/b/X.so").value();
    // Fatal on purpose: the lines below index both elements.
    ASSERT_EQ(descriptors.size(), 2u);
    EXPECT_EQ(descriptors[0], (PluginDescriptor{"0123456789ABCDEFabcdef0123456789", "Verb", "Maker", "2.1",
                                                "Audio Module Class", "Fx|Reverb", "/b/X.vst3", "/b/X.so", "fennor"}));
    EXPECT_EQ(descriptors[1].uid, "00000000000000000000000000000001");
    // An absent product id stays absent and does not turn into an empty text.
    EXPECT_EQ(descriptors[1].morvek_product_id, std::nullopt);
}

// The text is compared byte for byte, which fixes the key order and the lack of white space as
// well as the escapes.
TEST(ProbeReply, WriterIsCompactEscapedAndReadsBack) {
    // Both rows carry the same uid, and both must survive: writing and decoding do not drop
    // repeats. The first row mixes characters that need an escape (quote, backslash, tab, line
    // feed, 0x01) with two that pass through raw, 0x7f and a non-ASCII letter.
    const std::vector<FactoryClass> classes{
        {uid_a, "Q\"uo\\te", "tab\tline\nnul\x01",
         "\x7f"
         "é",
         "Fx", std::nullopt},
        {uid_a, "B", "V", "1", "", "fennor"},
    };
    const std::string text = write_probe_reply(classes);
    EXPECT_EQ(text, R"({"version":1,"result":{"Ok":[{"uid":"0123456789abcdef0123456789abcdef","name":"Q\"uo\\te",)"
                    R"("vendor":"tab\tline\nnul\u0001","version":")"
                    "\x7f"
                    "é"
                    R"(","sub_categories":"Fx",)"
                    R"("morvek_product_id":null},{"uid":"0123456789abcdef0123456789abcdef","name":"B","vendor":"V",)"
                    R"("version":"1","sub_categories":"","morvek_product_id":"fennor"}]}})");
    // `value()` throws if the decoding failed, which ends the test as a failure.
    const auto reply = decode_probe_reply(text).value();
    EXPECT_EQ(reply.result.value(), classes);
    EXPECT_EQ(write_error_reply("bad \"x\""), R"({"version":1,"result":{"Err":"bad \"x\""}})");
    // Here "Ok" holds an object with a "presets" list, not a bare list as for classes. The keys
    // also follow another order than the initialiser: 3 and 0 are written first, as "index" and
    // "listId", ahead of the name and category.
    EXPECT_EQ(write_presets_reply({{"Pad", "User", 3, 0, true, false}}),
              R"({"version":1,"result":{"Ok":{"presets":[{"index":3,"listId":0,"name":"Pad","category":"User",)"
              R"("isUser":true,"locked":false}]}}})");
}

}  // namespace
}  // namespace tarvel::vst3host
