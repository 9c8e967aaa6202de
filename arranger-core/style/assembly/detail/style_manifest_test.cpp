/*
 * Pins which manifests the validator accepts and the exact error text for those it refuses. Most
 * cases start from one valid manifest, apply a small change through a callback and compare the
 * printed result, so a row isolates one rule or the order between two. A second table sets values
 * right at their limits to show that the bounds are inclusive. Locale tags, the legacy timbre
 * profile and no-chord marks are tested by calling their functions directly.
 */
#include "arranger-core/style/assembly/style_manifest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {
namespace {

// NaN makes every ordered comparison false, so a check that only asks whether a value is below or
// above a limit would let it pass. The NaN cases guard the explicit finite tests.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The smallest manifest that passes every check.
StyleManifest valid_manifest() {
    StyleManifest manifest;
    manifest.id = StyleId{"test-style"};
    manifest.metadata.displayName = "Test";
    manifest.metadata.description = "A test style.";
    manifest.metadata.genre = "Rock";
    manifest.metadata.tags = {"test"};
    manifest.metadata.defaultLocale = "en";
    // Overrides a single field, so the base manifest also runs through the localization checks.
    // Several cases change this entry, and the case with too many locales adds to it.
    manifest.metadata.localizations["zh-CN"].displayName = "测试";
    manifest.supportedTimeSignatures = {{4, 4}, {3, 4}};
    manifest.engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Straight, 2.0f};
    manifest.engine.subdivisions = {2, 4};
    manifest.engine.velocityVariation = {7, 8};
    // The default profile is also the legacy one. A case can therefore set schema to 1 and stay
    // valid without touching the timbre.
    manifest.timbre = TimbreProfile{};
    manifest.schema = 2;
    // Revision 1 is enough while no catalogRecipe is set. Cases that add one must also set the
    // revision, or they would fail for that reason instead.
    manifest.recipeRevision = 1;
    manifest.tempo = {60.0f, 100.0f, 140.0f};
    return manifest;
}

// One row of a table: a change to the valid manifest and the complete error text it should cause.
// The callbacks are written as generic lambdas, and std::function fixes their parameter to
// StyleManifest&.
struct Case {
    std::string_view name;
    std::function<void(StyleManifest&)> change;
    std::string_view message;  // empty = the manifest passes
};

void expect_cases(std::span<const Case> cases) {
    for (const Case& c : cases) {
        // Built anew for each row, so a change cannot leak into the next case and rows can be
        // added or reordered freely.
        StyleManifest manifest = valid_manifest();
        c.change(manifest);
        auto result = validate_style_manifest(manifest);
        if (c.message.empty()) {
            // The text after << is evaluated only when the expectation fails. That matters here,
            // because error() may be called only on a result that holds an error.
            EXPECT_TRUE(result.has_value()) << c.name << ": " << to_string(result.error());
            continue;
        }
        // Stops the helper when a manifest passes unexpectedly, so error() below is not called on
        // a success. The remaining rows of that table are then skipped. The macro returns without
        // a value, which is why this helper has to return void.
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(to_string(result.error()), c.message) << c.name;
    }
}

// Repeats one text to fill tag lists, for example 17 entries to go one past the limit or a single
// empty one for the blank check.
std::vector<std::string> many(std::size_t count, std::string_view text) {
    return std::vector<std::string>(count, std::string(text));
}

// Rows that break two rules at once pin the order of checks. Revision 0 with the id "Bad Id" must
// report the revision, 17 blank tags must report the count, and a tempo of 400 without any meters
// must report the tempo. When a check is moved inside the validator, these rows show which
// messages change. Messages are compared in full, so rewording one or altering a limit needs an
// edit here as well.
TEST(StyleManifestValidation, ReportsEachBrokenFieldWithItsKey) {
    // clang-format off
    const Case cases[] = {
        {"recipe revision 0 comes before the id",
         [](auto& m) { m.recipeRevision = 0; m.id = StyleId{"Bad Id"}; },
         "invalid style manifest: recipeRevision must be nonzero"},
        {"catalog recipe below revision 4",
         [](auto& m) { m.engine.catalogRecipe = BuiltinStyle::ModernPop; m.recipeRevision = 3; },
         "invalid style manifest: catalogRecipe requires recipeRevision >= 4 and cannot coexist with phraseRecipe"},
        {"catalog recipe beside a phrase recipe",
         [](auto& m) { m.engine.catalogRecipe = BuiltinStyle::ModernPop; m.recipeRevision = 4; m.engine.phraseRecipe = 3; },
         "invalid style manifest: catalogRecipe requires recipeRevision >= 4 and cannot coexist with phraseRecipe"},
        {"schema 3", [](auto& m) { m.schema = 3; },
         "unsupported style manifest schema version 3; maximum supported is 2"},
        {"schema 0 before a bad id", [](auto& m) { m.schema = 0; m.id = StyleId{""}; },
         "unsupported style manifest schema version 0; maximum supported is 2"},
        {"bad id", [](auto& m) { m.id = StyleId{"Abc"}; },
         "invalid style id `Abc`; use 1..=64 UTF-8 bytes of lowercase ASCII letters, digits, '.', '_' or '-'"},
        {"blank display name", [](auto& m) { m.metadata.displayName = "   "; },
         "invalid style manifest: metadata.displayName cannot be blank"},
        {"display name over the limit counts untrimmed bytes",
         [](auto& m) { m.metadata.displayName = "x" + std::string(128, ' '); },
         "invalid style manifest: metadata.displayName cannot exceed 128 UTF-8 bytes"},
        {"description of 2049 bytes", [](auto& m) { m.metadata.description = std::string(2049, 'd'); },
         "invalid style manifest: metadata.description cannot exceed 2048 UTF-8 bytes"},
        {"blank genre", [](auto& m) { m.metadata.genre = ""; },
         "invalid style manifest: metadata.genre cannot be blank"},
        {"genre of 97 bytes", [](auto& m) { m.metadata.genre = std::string(97, 'g'); },
         "invalid style manifest: metadata.genre cannot exceed 96 UTF-8 bytes"},
        {"17 tags are refused before a blank one", [](auto& m) { m.metadata.tags = many(17, " "); },
         "invalid style manifest: metadata.tags cannot contain more than 16 values"},
        {"blank tag", [](auto& m) { m.metadata.tags = {"ok", "\t"}; },
         "invalid style manifest: metadata.tags[] cannot be blank"},
        {"tag of 65 bytes", [](auto& m) { m.metadata.tags = {std::string(65, 't')}; },
         "invalid style manifest: metadata.tags[] cannot exceed 64 UTF-8 bytes"},
        {"one-letter default locale", [](auto& m) { m.metadata.defaultLocale = "e"; },
         "invalid style manifest: metadata.defaultLocale must be a 2..=35-byte BCP-47-style locale tag"},
        {"17 localizations",
         [](auto& m) {
             // Gives each added locale a valid override of its own, so that the number of locales
             // is the only rule broken. emplace(1, 'G') builds the one-letter string "G" inside
             // the optional.
             StyleLocalization genre_only;
             genre_only.genre.emplace(1, 'G');
             // Runs from 'a' to 'q' and adds the keys "xa" to "xq", which are well-formed
             // two-letter tags. Together with the "zh-CN" entry of the base manifest that makes 18
             // locales, over the limit of 16.
             for (char c = 'a'; c < 'a' + 17; ++c) m.metadata.localizations.emplace(std::string{'x', c}, genre_only);
         },
         "invalid style manifest: metadata.localizations cannot contain more than 16 locales"},
        {"localization key with an underscore",
         [](auto& m) { m.metadata.localizations["en_US"].genre = "G"; },
         "invalid style manifest: metadata.localizations locale must be a 2..=35-byte BCP-47-style locale tag"},
        {"localization repeating the default locale in another case",
         [](auto& m) { m.metadata.localizations["EN"].genre = "G"; },
         "invalid style manifest: metadata.localizations.EN duplicates metadata.defaultLocale; put canonical copy in the base metadata fields"},
        {"two keys equal ignoring case name the later one",
         [](auto& m) {
             // Neither key equals the default "en", so the check against the default locale passes
             // and the search for repeats is reached. 'U' comes before 'u' in byte order, so
             // "en-us" is the later key and the one the message names.
             m.metadata.localizations["en-US"].genre = "G";
             m.metadata.localizations["en-us"].genre = "G";
         },
         "invalid style manifest: metadata.localizations contains duplicate locale `en-us`"},
        {"localization without overrides", [](auto& m) { m.metadata.localizations["fr"]; },
         "invalid style manifest: metadata.localizations.fr must override at least one metadata field"},
        {"blank localized display name",
         [](auto& m) { m.metadata.localizations["zh-CN"].displayName = " "; },
         "invalid style manifest: metadata.localizations.zh-CN.displayName cannot be blank"},
        {"long localized description",
         [](auto& m) { m.metadata.localizations["zh-CN"].description = std::string(2049, 'd'); },
         "invalid style manifest: metadata.localizations.zh-CN.description cannot exceed 2048 UTF-8 bytes"},
        {"blank localized genre", [](auto& m) { m.metadata.localizations["zh-CN"].genre = ""; },
         "invalid style manifest: metadata.localizations.zh-CN.genre cannot be blank"},
        {"17 localized tags", [](auto& m) { m.metadata.localizations["zh-CN"].tags = many(17, "t"); },
         "invalid style manifest: metadata.localizations.zh-CN.tags cannot contain more than 16 values"},
        {"blank localized tag", [](auto& m) { m.metadata.localizations["zh-CN"].tags = many(1, ""); },
         "invalid style manifest: metadata.localizations.zh-CN.tags[] cannot be blank"},
        {"tempo below 20", [](auto& m) { m.tempo = {19.9f, 100.0f, 140.0f}; },
         "invalid style manifest: tempo values must be finite and in 20..=320 BPM"},
        {"NaN tempo", [](auto& m) { m.tempo.maximumBpm = nan; },
         "invalid style manifest: tempo values must be finite and in 20..=320 BPM"},
        {"tempo out of order", [](auto& m) { m.tempo = {100.0f, 90.0f, 120.0f}; },
         "invalid style manifest: tempo must satisfy minimumBpm <= preferredBpm <= maximumBpm"},
        {"tempo is judged before meters",
         [](auto& m) { m.tempo.preferredBpm = 400.0f; m.supportedTimeSignatures.clear(); },
         "invalid style manifest: tempo values must be finite and in 20..=320 BPM"},
        {"no meters", [](auto& m) { m.supportedTimeSignatures.clear(); },
         "invalid style manifest: supportedTimeSignatures must contain at least one meter"},
        {"17 meters",
         [](auto& m) {
             // The two base meters are removed first, so the list holds just the 17 made by the
             // loop.
             m.supportedTimeSignatures.clear();
             // The numerators 1 to 17 over 4 are valid and differ from each other, so only the
             // count can be at fault.
             for (std::uint8_t n = 1; n <= 17; ++n) m.supportedTimeSignatures.push_back({n, 4});
         },
         "invalid style manifest: supportedTimeSignatures cannot contain more than 16 meters"},
        {"invalid meter", [](auto& m) { m.supportedTimeSignatures = {{4, 4}, {3, 6}}; },
         "invalid style manifest: supportedTimeSignatures contains an invalid meter: time-signature denominator 6 must be a power of two in 1..=32"},
        {"invalid meter after a duplicate pair",
         [](auto& m) { m.supportedTimeSignatures = {{4, 4}, {4, 4}, {0, 4}}; },
         "invalid style manifest: supportedTimeSignatures contains an invalid meter: time-signature numerator 0 must be in 1..=32"},
        {"duplicate meter", [](auto& m) { m.supportedTimeSignatures = {{4, 4}, {4, 4}}; },
         "invalid style manifest: supportedTimeSignatures contains a duplicate meter"},
        {"subdivision 0", [](auto& m) { m.engine.subdivisions = {0, 2}; },
         "invalid style manifest: engine subdivisions must be in 1..=8"},
        {"subdivision 9", [](auto& m) { m.engine.subdivisions = {1, 9}; },
         "invalid style manifest: engine subdivisions must be in 1..=8"},
        {"swing 0.4501", [](auto& m) { m.engine.swing = 0.4501f; },
         "invalid style manifest: engine.swing must be finite and in 0..=0.45"},
        {"swing feel with ratio 3.5",
         [](auto& m) { m.engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 3.5f}; },
         "invalid style manifest: engine.grooveFeel: swing ratio must be finite and in 1..=3"},
        {"swing feel with a NaN ratio",
         [](auto& m) { m.engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, nan}; },
         "invalid style manifest: engine.grooveFeel: swing ratio must be finite and in 1..=3"},
        {"bass intensity 1.3", [](auto& m) { m.engine.bassIntensity = 1.3f; },
         "invalid style manifest: engine.bassIntensity must be finite and in 0..=1.25"},
        {"drum intensity below 0", [](auto& m) { m.engine.drumIntensity = -0.01f; },
         "invalid style manifest: engine.drumIntensity must be finite and in 0..=1.25"},
        {"octave chance above 1", [](auto& m) { m.engine.bassOctaveChance = 1.01f; },
         "invalid style manifest: engine.bassOctaveChance must be finite and in 0..=1"},
        {"fill probability NaN", [](auto& m) { m.engine.fillProbability = nan; },
         "invalid style manifest: engine.fillProbability must be finite and in 0..=1"},
        {"fill density below 0", [](auto& m) { m.engine.fillDensity = -0.1f; },
         "invalid style manifest: engine.fillDensity must be finite and in 0..=1"},
        {"humanize scale infinite",
         [](auto& m) { m.engine.humanizeScale = std::numeric_limits<float>::infinity(); },
         "invalid style manifest: engine.humanizeScale must be finite and in 0..=2"},
        {"velocity variation 65", [](auto& m) { m.engine.velocityVariation = {0, 65}; },
         "invalid style manifest: engine velocity variation must be in 0..=64"},
        {"schema 1 with a non-legacy timbre",
         [](auto& m) { m.schema = 1; m.timbre.drums.brightness = 0.6f; },
         "invalid style manifest: schema-v1 manifests cannot define a non-legacy timbre profile"},
        {"timbre schema 2", [](auto& m) { m.timbre.timbreSchema = 2; },
         "unsupported style timbre schema version 2; maximum supported is 1"},
        {"bass is judged before drums",
         [](auto& m) { m.timbre.drums.brightness = 2.0f; m.timbre.bass.sustain = 1.5f; },
         "invalid style manifest: timbre.bass.sustain must be finite and in 0..=1"},
        {"drum noise NaN", [](auto& m) { m.timbre.drums.noise = nan; },
         "invalid style manifest: timbre.drums.noise must be finite and in 0..=1"},
    };
    // clang-format on
    expect_cases(cases);
}

// Counterpart to the table above, with values placed on the last allowed step: 2048 description
// bytes against 2049, 16 tags of 64 bytes against 17 tags or 65 bytes, swing 0.45 against 0.4501.
// Other rows show what is left unjudged, such as the ratio of a straight feel or a blank
// description. The empty message tells expect_cases that the manifest must pass.
TEST(StyleManifestValidation, AcceptsValuesAtTheirLimits) {
    // clang-format off
    const Case cases[] = {
        {"the base manifest", [](auto&) {}, ""},
        {"description of exactly 2048 bytes",
         [](auto& m) { m.metadata.description = std::string(2048, 'd'); }, ""},
        {"blank description", [](auto& m) { m.metadata.description = "  "; }, ""},
        {"16 tags of 64 bytes", [](auto& m) { m.metadata.tags = many(16, std::string(64, 't')); }, ""},
        {"tempo 20/20/20", [](auto& m) { m.tempo = {20.0f, 20.0f, 20.0f}; }, ""},
        {"tempo 20/100/320", [](auto& m) { m.tempo = {20.0f, 100.0f, 320.0f}; }, ""},
        {"swing 0.45", [](auto& m) { m.engine.swing = 0.45f; }, ""},
        {"swing feel with ratio 3",
         [](auto& m) { m.engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 3.0f}; }, ""},
        {"straight feel with ratio 0",
         [](auto& m) { m.engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Straight, 0.0f}; }, ""},
        {"no groove feel", [](auto& m) { m.engine.grooveFeel.reset(); }, ""},
        {"schema 1 with the legacy timbre", [](auto& m) { m.schema = 1; }, ""},
        {"schema 2 with a non-legacy timbre", [](auto& m) { m.timbre.drums.brightness = 0.6f; }, ""},
        {"catalog recipe at revision 4",
         [](auto& m) { m.engine.catalogRecipe = BuiltinStyle::World; m.recipeRevision = 4; }, ""},
        {"16 meters", [](auto& m) {
             // Clearing matters here: with the two base meters kept, the 16 new ones would make 18
             // and break the limit.
             m.supportedTimeSignatures.clear();
             // Gives 1/8 up to 16/8, sixteen different meters and so exactly the permitted number.
             for (std::uint8_t n = 1; n <= 16; ++n) m.supportedTimeSignatures.push_back({n, 8});
         }, ""},
        {"upper-case default locale", [](auto& m) { m.metadata.defaultLocale = "EN"; }, ""},
    };
    // clang-format on
    expect_cases(cases);
}

// Calls the tag check without a manifest. The key argument only appears in the message and has no
// influence on the verdict.
TEST(StyleManifestValidation, LocaleTags) {
    struct LocaleCase {
        std::string_view tag;
        bool valid;
    };
    // The rows separate the length rules. Four parts of 8 letters and three hyphens make 35 bytes
    // and pass; the 36-byte tag has parts of allowed length and fails on its total alone.
    // "en-123456789" is short enough overall but has a part of nine. A single character is
    // accepted in a later part, as in "en-1", but not as the first, as in "e", and "1en" fails
    // because the first part takes letters only.
    const LocaleCase cases[] = {
        {"en", true},
        {"zh-CN", true},
        {"zh-Hant-TW", true},
        {"EN", true},
        {"abcdefgh-abcdefgh-abcdefgh-abcdefgh", true},  // 35 bytes
        {"en-1", true},
        {"", false},
        {"e", false},
        {"abcdefghijklmnop", false},
        {"en--US", false},
        {"en-", false},
        {"en_US", false},
        {"1en", false},
        {"en-123456789", false},
        {"abcdefgh-abcdefgh-abcdefgh-abcde-abc", false},  // 36 bytes
    };
    for (const LocaleCase& c : cases) {
        auto result = validate_locale_tag("metadata.defaultLocale", c.tag);
        EXPECT_EQ(result.has_value(), c.valid) << c.tag;
        if (!c.valid) {
            EXPECT_EQ(to_string(result.error()),
                      "invalid style manifest: metadata.defaultLocale must be a 2..=35-byte "
                      "BCP-47-style locale tag");
        }
    }
}

// A default TimbreProfile must count as legacy, which valid_manifest relies on. Each row then
// moves one field away from that profile, so dropping any of these comparisons from the function
// would let its row through.
TEST(TimbreProfile, LegacyProfileIsExact) {
    EXPECT_TRUE(is_legacy_timbre_profile(TimbreProfile{}));
    struct LegacyCase {
        std::string_view name;
        std::function<void(TimbreProfile&)> change;
    };
    // nextafter gives the closest float above 0.5, which shows that the values are compared
    // exactly and not within a tolerance. The NaN row shows that an unordered value is not taken
    // for a match.
    const LegacyCase not_legacy[] = {
        {"NaN body", [](auto& t) { t.drums.body = nan; }},
        {"bass sustain 0.5000001", [](auto& t) { t.bass.sustain = std::nextafter(0.5f, 1.0f); }},
        {"drum voice 1", [](auto& t) { t.drumVoice = 1; }},
        {"finger bass", [](auto& t) { t.bassTechnique = BassTechnique::Finger; }},
        {"timbre schema 2", [](auto& t) { t.timbreSchema = 2; }},
    };
    for (const LegacyCase& c : not_legacy) {
        // Starts from the default again for each row, so the field changed by the callback is the
        // only difference from the legacy profile.
        TimbreProfile timbre;
        c.change(timbre);
        EXPECT_FALSE(is_legacy_timbre_profile(timbre)) << c.name;
    }
    EXPECT_EQ(bass_technique_name(BassTechnique::Acoustic), "Acoustic");
    EXPECT_EQ(bass_technique_name(BassTechnique::Synth), "Synth");
}

// Varies text and kind separately. "N.C." with the Major kind is refused because of its kind,
// while "NC" and "N.C.7" are free labels refused because of their text. The row with spaces and a
// tab shows that trimming happens before the comparison.
TEST(NoChord, RecognisesOnlyFreeLabelNoChordMarks) {
    struct ChordCase {
        std::string_view symbol;
        sequencer::ChordKind kind;
        bool no_chord;
    };
    const ChordCase cases[] = {
        {"N.C.", sequencer::ChordKind::FreeLabel, true},      {"n.c.", sequencer::ChordKind::FreeLabel, true},
        {"  N.c. \t", sequencer::ChordKind::FreeLabel, true}, {"N.C.", sequencer::ChordKind::Major, false},
        {"NC", sequencer::ChordKind::FreeLabel, false},       {"N.C.7", sequencer::ChordKind::FreeLabel, false},
    };
    // Gathers the chords from the rows marked as no chord, three in all, to serve as input for the
    // list check below.
    std::vector<sequencer::ChordEvent> all;
    for (const ChordCase& c : cases) {
        sequencer::ChordEvent chord;
        chord.symbol = c.symbol;
        chord.kind = c.kind;
        EXPECT_EQ(is_explicit_no_chord(chord), c.no_chord) << c.symbol;
        if (c.no_chord) all.push_back(chord);
    }
    // An empty list counts as all no chord, since there is no chord to contradict it.
    EXPECT_TRUE(all_explicit_no_chord({}));
    EXPECT_TRUE(all_explicit_no_chord(all));
    // Only the symbol is set. "C" can never match "N.C.", so the result does not hang on the
    // default kind, and this one chord among four must turn the answer for the whole list to
    // false.
    sequencer::ChordEvent chord;
    chord.symbol = "C";
    all.push_back(chord);
    EXPECT_FALSE(all_explicit_no_chord(all));
}

}  // namespace
}  // namespace tarvel::arranger
