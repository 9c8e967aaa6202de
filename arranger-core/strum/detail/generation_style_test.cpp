/*
 * Checks how a manifest becomes a generation style and which songs a style accepts. The family
 * tests cover both routes, a built-in manifest with a recipe and a compatibility manifest that
 * relies on its genre text. The support tests compare complete error values, so they fix the
 * wording and number format of the messages as well as the decision.
 */
#include "arranger-core/strum/generation_style.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

namespace tarvel::arranger {
namespace {

// Looks a style up by exact id text and records a test failure naming the id if there is none.
const StyleManifest& compatibility(std::string_view id) {
    const auto manifests = compatibility_style_manifests();
    const auto found =
        std::ranges::find_if(manifests, [id](const StyleManifest& manifest) { return manifest.id.text == id; });
    if (found == manifests.end()) ADD_FAILURE() << "no compatibility style " << id;
    return *found;
}

TEST(AssembleGenerationStyle, CopiesTheManifestAndTakesTheRecipeFamily) {
    // latin-pop is of the funk family although its genre text is a menu group name.
    const StyleManifest manifest = builtin_style_manifest(BuiltinStyle::LatinPop);
    const GenerationStyle style = assemble_generation_style(manifest.id, manifest);
    EXPECT_EQ(style.id, manifest.id);
    EXPECT_EQ(style.manifest, manifest);
    EXPECT_EQ(style.engine, manifest.engine);
    EXPECT_EQ(style.timbre, manifest.timbre);
    EXPECT_EQ(style.family, StyleFamily::Funk);

    // The catalogue recipe decides even when the genre text names another family.
    StyleManifest renamed = builtin_style_manifest(BuiltinStyle::ModernPop);
    // The recipe is left in place while the genre changes, so a result of Jazz would mean that the
    // text had been consulted first.
    renamed.metadata.genre = "jazz";
    EXPECT_EQ(assemble_generation_style(renamed.id, renamed).family, StyleFamily::Pop);
}

struct GenreCase {
    std::string_view genre;
    StyleFamily family;
};

TEST(AssembleGenerationStyle, WithoutARecipeTheGenreNamesTheFamilyInAnyCase) {
    const StyleManifest& slow_blues = compatibility("slow-blues");
    // Guards the premise: the stored genre must really be capitalised, or the next check would not
    // exercise the case folding.
    ASSERT_EQ(slow_blues.metadata.genre, "Blues");
    EXPECT_EQ(assemble_generation_style(slow_blues.id, slow_blues).family, StyleFamily::Blues);
    const StyleManifest& jazz_ballad = compatibility("jazz-ballad");
    EXPECT_EQ(assemble_generation_style(jazz_ballad.id, jazz_ballad).family, StyleFamily::Jazz);

    // Case is ignored, but the whole text must match. The leading space in " Blues" and the extra
    // words in "Blues & Soul" are not stripped, so both end up as rock.
    const GenreCase cases[] = {
        {"blues", StyleFamily::Blues},       {"ALTERNATIVE", StyleFamily::Alternative},
        {"cOuNtRy", StyleFamily::Country},   {"Pop", StyleFamily::Pop},
        {"Blues & Soul", StyleFamily::Rock}, {" Blues", StyleFamily::Rock},
        {"Other styles", StyleFamily::Rock},
    };
    // Starts from a compatibility manifest because its family follows the genre; with a built-in
    // recipe the edited text would have no effect.
    StyleManifest manifest = slow_blues;
    for (const GenreCase& c : cases) {
        SCOPED_TRACE(c.genre);
        manifest.metadata.genre = std::string(c.genre);
        EXPECT_EQ(assemble_generation_style(manifest.id, manifest).family, c.family);
    }
}

struct TempoCase {
    std::string_view name;
    float tempo;
    sequencer::TimeSignature meter;
    std::string_view error;  // empty = supported
};

TEST(CheckStyleSupportsSong, RefusesTempoOutsideTheRangeThenUnlistedMeters) {
    StyleManifest manifest = builtin_style_manifest(BuiltinStyle::ModernPop);
    // Sets its own limits, 60 and 140, so the cases and messages do not depend on the tempo range
    // stored in the catalogue.
    manifest.tempo = {60.0f, 100.0f, 140.0f};
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The half-BPM cases sit close outside each limit and also show the single decimal in the
    // message. At 200 BPM in 2/2 both checks would fail, and the expected text shows that the
    // tempo is reported first.
    const TempoCase cases[] = {
        {"minimum", 60.0f, {4, 4}, ""},
        {"maximum", 140.0f, {4, 4}, ""},
        {"listed meter 12/8", 100.0f, {12, 8}, ""},
        {"just below", 59.5f, {4, 4}, "style `pop` supports 60.0..=140.0 BPM, not 59.5 BPM"},
        {"just above", 140.5f, {4, 4}, "style `pop` supports 60.0..=140.0 BPM, not 140.5 BPM"},
        {"NaN", nan, {4, 4}, "style `pop` supports 60.0..=140.0 BPM, not NaN BPM"},
        {"tempo before meter", 200.0f, {2, 2}, "style `pop` supports 60.0..=140.0 BPM, not 200.0 BPM"},
        {"unlisted meter", 100.0f, {2, 2}, "style `pop` does not support 2/2"},
        {"unlisted meter 13/16", 100.0f, {13, 16}, "style `pop` does not support 13/16"},
    };
    for (const TempoCase& c : cases) {
        SCOPED_TRACE(c.name);
        sequencer::Song song;
        song.tempo = c.tempo;
        song.time_signature = c.meter;
        const auto result = check_style_supports_song(song, manifest);
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value());
            // A supported song has no error to read, so the case ends before result.error() is
            // touched.
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), (GenerationError{GenerationError::InvalidOptions{std::string(c.error)}}));
    }
}

}  // namespace
}  // namespace tarvel::arranger
