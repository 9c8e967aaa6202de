/*
 * Tests saving, loading and the insert rules of performance files by comparing exact bytes and
 * exact error texts. Small helpers build a valid insert, a document's JSON and an envelope's text
 * by hand, so the writer is measured against text it did not produce for the envelope. The two
 * large tests run tables of cases, each of which spoils a valid input in one way and names itself
 * in the failure output.
 */
#include "player-core/document/performance_file.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base-core/base64.hpp"
#include "player-core/document/document_json.hpp"
#include "test-support/document/test_profiles.hpp"

namespace tarvel::player {
namespace {

constexpr const PartProfile& keys_profile = test_support::keys_test_profile;

// The four component bytes encode to "AQIDBA==", 8 characters, which the limit cases in
// `InsertStateRules` count on. The controller text is empty, which is valid.
InsertState sample_insert() {
    return InsertState{
        .uid = "0123456789abcdef0123456789abcdef",
        .name = "Organ",
        .vendor = "Maker",
        .bypassed = true,
        .component_base64 = base::encode_base64(std::vector<std::uint8_t>{1, 2, 3, 4}),
        .controller_base64 = "",
    };
}

std::string document_json(const PartProfile& profile) {
    // The dereference relies on the profile's default document being valid, since serializing
    // validates it first.
    return *serialize_document(new_default_document(profile), profile);
}

// Joins the parts without checking or escaping them, so a case can pass in broken members. The
// final braces close the insert and then the envelope.
std::string envelope_text(std::string_view version, std::string_view document, std::string_view insert_members) {
    return std::string(R"({"version":)") + std::string(version) + R"(,"performance":)" + std::string(document) +
           R"(,"insert":{)" + std::string(insert_members) + "}}";
}

// Must describe the same insert as `sample_insert`, in the writer's key order and without spaces,
// because the saved bytes are compared with it. Index 7 is the first digit of the uid, which one
// loading case overwrites.
const std::string insert_members =
    R"("uid":"0123456789abcdef0123456789abcdef","name":"Organ","vendor":"Maker","bypassed":true,)"
    R"("componentBase64":"AQIDBA==","controllerBase64":"")";

TEST(PerformanceFile, ABareDocumentIsItsJson) {
    const LoadedFile file{new_default_document(drum_part_profile), std::nullopt};
    const auto bytes = save_performance_file(file, drum_part_profile);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, document_json(drum_part_profile));
    EXPECT_EQ(load_performance_file(*bytes, drum_part_profile), file);
}

TEST(PerformanceFile, AnEnvelopeCarriesTheInsert) {
    const LoadedFile file{new_default_document(keys_profile), sample_insert()};
    const auto bytes = save_performance_file(file, keys_profile);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(*bytes, envelope_text("2", document_json(keys_profile), insert_members));
    // A result that holds an error never equals a file, so this comparison also shows that loading
    // succeeded.
    EXPECT_EQ(load_performance_file(*bytes, keys_profile), file);

    // The records may also come as arrays of their values.
    const std::string as_arrays = R"([2,)" + document_json(keys_profile) +
                                  R"(,["0123456789abcdef0123456789abcdef","Organ","Maker",true,"AQIDBA==",""]])";
    // The two forms can be mixed: here the envelope and the insert are arrays while the document
    // inside stays an object.
    EXPECT_EQ(load_performance_file(as_arrays, keys_profile), file);
}

TEST(PerformanceFile, LoadingTexts) {
    const std::string drums = document_json(drum_part_profile);
    const std::string keys = document_json(keys_profile);
    // Works on its own copy and changes only the first "106", the tempo of the first take. The
    // text must contain it, because `replace` throws when `find` gives npos.
    const auto bad_take = [](std::string json) { return json.replace(json.find("106"), 3, "300"); };
    std::string eight_mebibytes = drums;
    // Trailing spaces are legal JSON, so only the length differs from a good document. At exactly
    // the file limit the size check passes, but the text is far above the 32768 bytes that
    // `parse_document` accepts, and it fails as an envelope as well.
    eight_mebibytes.resize(max_performance_file_bytes, ' ');
    struct Case {
        const char* name;
        // Holds its own length, so the cases with a NUL in the middle keep the bytes after it.
        std::string bytes;
        const PartProfile* profile;
        std::string error;
    };
    // The expected text shows how far loading got. A tempo of 300 in a bare document gives only
    // the general message, while the same take inside an envelope gives "Invalid controls" from
    // the document rules. For the version 2 case, the 12 characters replaced are exactly
    // {"version":1 at the start of the text.
    const Case cases[] = {
        {"one byte past 8 MiB", eight_mebibytes + " ", &drum_part_profile, "File too large"},
        {"exactly 8 MiB is examined", eight_mebibytes, &drum_part_profile, "Invalid performance file"},
        {"a bare document with bpm 300", bad_take(drums), &drum_part_profile, "Invalid performance file"},
        {"a bare document of version 2", std::string(drums).replace(0, 12, R"({"version":2)"), &drum_part_profile,
         "Invalid performance file"},
        {"a bare document of 40,000 bytes", drums + std::string(40000 - drums.size(), ' '), &drum_part_profile,
         "Invalid performance file"},
        {"not JSON", "hello", &drum_part_profile, "Invalid performance file"},
        {"a document followed by a NUL and more", drums + std::string("\0garbage{", 9), &drum_part_profile,
         "Invalid performance file"},
        {"an envelope followed by a NUL and more", envelope_text("2", keys, insert_members) + std::string("\0x", 2),
         &keys_profile, "Invalid performance file"},
        {"a byte-order mark before a valid document", "\xEF\xBB\xBF" + drums, &drum_part_profile,
         "Invalid performance file"},
        {"a byte-order mark before a valid envelope", "\xEF\xBB\xBF" + envelope_text("2", keys, insert_members),
         &keys_profile, "Invalid performance file"},
        {"an envelope of version 1", envelope_text("1", keys, insert_members), &keys_profile,
         "Incompatible performance file"},
        {"an envelope without its insert", R"({"version":2,"performance":)" + keys + "}", &keys_profile,
         "Invalid performance file"},
        {"an envelope with an extra key", envelope_text("2", keys, insert_members).insert(1, R"("x":0,)"),
         &keys_profile, "Invalid performance file"},
        {"an insert with an extra key", envelope_text("2", keys, insert_members + R"(,"x":0)"), &keys_profile,
         "Invalid performance file"},
        {"an insert missing a key", envelope_text("2", keys, R"("uid":"0123456789abcdef0123456789abcdef")"),
         &keys_profile, "Invalid performance file"},
        {"an envelope with an invalid take", envelope_text("2", bad_take(keys), insert_members), &keys_profile,
         "Invalid controls"},
        {"an envelope whose document has another role", envelope_text("2", drums, insert_members), &keys_profile,
         "Incompatible performance"},
        {"any envelope for drums", envelope_text("2", drums, insert_members), &drum_part_profile,
         "Invalid processor data"},
        {"an invalid insert state", envelope_text("2", keys, std::string(insert_members).replace(7, 1, "A")),
         &keys_profile, "Invalid processor data"},
    };
    for (const Case& c : cases) {
        const auto loaded = load_performance_file(c.bytes, *c.profile);
        // Stops the test here on an unexpected success, because the next line may read the error
        // only when there is one.
        ASSERT_FALSE(loaded.has_value()) << c.name;
        EXPECT_EQ(loaded.error(), c.error) << c.name;
    }
    // White space may surround an envelope.
    EXPECT_TRUE(load_performance_file(" " + envelope_text("2", keys, insert_members) + "\n", keys_profile));
}

TEST(PerformanceFile, SavingChecksTheDocumentAndTheInsert) {
    EXPECT_EQ(
        save_performance_file(LoadedFile{new_default_document(drum_part_profile), sample_insert()}, drum_part_profile)
            .error(),
        "Invalid processor data");
    LoadedFile invalid{new_default_document(keys_profile), sample_insert()};
    // Valid scenes are 0 to 2, so 3 is the first one refused. The second take is not the current
    // one in a default document, yet it is checked too.
    invalid.document.takes[1].scene = 3;
    EXPECT_EQ(save_performance_file(invalid, keys_profile).error(), "Invalid controls");
    // Starts again from a valid file, as the bad scene would otherwise be reported before the
    // vendor.
    invalid = LoadedFile{new_default_document(keys_profile), sample_insert()};
    invalid.insert->vendor = "Tab\tVendor";
    EXPECT_EQ(save_performance_file(invalid, keys_profile).error(), "Invalid processor data");
    EXPECT_EQ(check_performance_limits(LoadedFile{new_default_document(keys_profile), sample_insert()}, keys_profile),
              document_json(keys_profile));
}

TEST(PerformanceFile, InsertStateRules) {
    struct Case {
        const char* name;
        std::function<void(InsertState&)> change;
        bool valid;
    };
    // Lengths are tried on both sides of their limits: 31 and 33 uid digits around 32, and 256 and
    // 257 bytes of name. U+009F is a control character outside ASCII. In "AQIDBB==" the last B
    // leaves a set bit beyond the final whole byte, which is what makes the bits stray.
    const Case cases[] = {
        {"sample", [](InsertState&) {}, true},
        {"an upper-case uid digit", [](InsertState& s) { s.uid[5] = 'A'; }, false},
        {"a uid of 31 digits", [](InsertState& s) { s.uid.pop_back(); }, false},
        {"a uid of 33 digits", [](InsertState& s) { s.uid += "0"; }, false},
        {"a name of spaces", [](InsertState& s) { s.name = "   "; }, false},
        {"an empty name", [](InsertState& s) { s.name = ""; }, false},
        {"a name of 256 bytes", [](InsertState& s) { s.name = std::string(256, 'n'); }, true},
        {"a name of 257 bytes", [](InsertState& s) { s.name = std::string(257, 'n'); }, false},
        {"a name with U+009F", [](InsertState& s) { s.name = "Organ\u009f"; }, false},
        {"a vendor with a tab", [](InsertState& s) { s.vendor = "Ma\tker"; }, false},
        {"an empty vendor", [](InsertState& s) { s.vendor = ""; }, true},
        {"a vendor of 257 bytes", [](InsertState& s) { s.vendor = std::string(257, 'v'); }, false},
        {"Base64 missing its padding", [](InsertState& s) { s.component_base64 = "AQIDBA="; }, false},
        {"Base64 with stray bits", [](InsertState& s) { s.controller_base64 = "AQIDBB=="; }, false},
        {"Base64 URL alphabet", [](InsertState& s) { s.controller_base64 = "-_-_"; }, false},
        {"texts at the limit together", [](InsertState& s) { s.controller_base64 = std::string(8, 'A'); }, true},
        {"texts past the limit together", [](InsertState& s) { s.controller_base64 = std::string(12, 'A'); }, false},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case keeps one change from affecting the next.
        InsertState insert = sample_insert();
        c.change(insert);
        // The limit of 16 covers both texts together: 8 component bytes plus 8 controller bytes
        // just fit, while 8 plus 12 make 20 and fail. Runs of 8 or 12 letters A are both valid
        // Base64, so only the length decides.
        EXPECT_EQ(insert_state_valid(insert, 16), c.valid) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::player
