/*
 * Checks the display and debug text of registry errors made by the builder functions. One table
 * gives both expected texts for each error, so the two forms can be compared side by side.
 */
#include "arranger-core/style/id_and_errors/style_registry_error.hpp"

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

TEST(StyleRegistryError, DisplaysTheFixedTexts) {
    struct Case {
        StyleRegistryError error;
        std::string_view display;
        std::string_view debug;
    };
    // The version rows spell out the supported maximum, 2 for the manifest and 1 for timbre, so
    // raising either constant means updating these texts. The other rows expect the same text
    // twice, after a prefix or within a sentence for display and in quotes for debug.
    const Case cases[] = {
        {unsupported_schema_version_error(3), "unsupported style manifest schema version 3; maximum supported is 2",
         "UnsupportedSchemaVersion { found: 3, supported: 2 }"},
        {unsupported_timbre_schema_version_error(2),
         "unsupported style timbre schema version 2; maximum supported is 1",
         "UnsupportedTimbreSchemaVersion { found: 2, supported: 1 }"},
        {invalid_manifest_error("engine.swing must be finite and in 0..=0.45"),
         "invalid style manifest: engine.swing must be finite and in 0..=0.45",
         "InvalidManifest(\"engine.swing must be finite and in 0..=0.45\")"},
        {duplicate_style_id_error("britpop"), "style id `britpop` is already registered",
         "DuplicateStyleId(\"britpop\")"},
        {unknown_style_id_error("polka"), "unknown style id `polka`", "UnknownStyleId(\"polka\")"},
        {invalid_json_error("expected value"), "style manifest JSON is invalid: expected value",
         "InvalidJson(\"expected value\")"},
    };
    // Display text is checked through both function names, debug text through its one function.
    for (const Case& c : cases) {
        EXPECT_EQ(to_string(c.error), c.display);
        EXPECT_EQ(format_style_registry_error(c.error), c.display);
        EXPECT_EQ(debug_text(c.error), c.debug);
    }
}

}  // namespace
}  // namespace tarvel::arranger
