/*
 * Builds the style record used for generation and decides whether a style can serve a given song.
 * The family comes from the catalogue recipe when that is usable and otherwise from the genre
 * text, with rock as the last resort. The support check is separate and does not run during
 * assembly, so a caller that needs it must call it as well.
 */
#include "arranger-core/strum/generation_style.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "base-core/float_text.hpp"

namespace tarvel::arranger {

namespace {

// Changes only A to Z and leaves other bytes alone, so the result does not depend on the locale
// and UTF-8 text stays intact.
std::string ascii_lowercase(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// Compatibility manifests carry capitalised genre texts ("Blues", "Jazz"); matching them byte for
// byte against the lower-case family names would send every one of them to rock.
StyleFamily family_from_genre(std::string_view genre) {
    const StyleFamily family = genre_family_from_text(ascii_lowercase(genre));
    return family == StyleFamily::None ? StyleFamily::Rock : family;
}

StyleFamily generation_family(const StyleManifest& manifest) {
    const auto& recipe = manifest.engine.catalogRecipe;
    // The range check comes before the lookup; a recipe value outside the built-in styles falls
    // through to the genre.
    if (recipe && static_cast<std::size_t>(*recipe) < builtin_style_count) {
        return builtin_style_family(*recipe);
    }
    return family_from_genre(manifest.metadata.genre);
}

// Tempi in messages carry exactly one decimal ("60.0"); the non-finite values keep their names.
std::string tempo_text(float bpm) {
    if (!std::isfinite(bpm)) return base::shortest_float_text(bpm);
    return fmt::format("{:.1f}", bpm);
}

}  // namespace

// The given id is stored as it is and is not compared with manifest.id.
GenerationStyle assemble_generation_style(const StyleId& id, const StyleManifest& manifest) {
    return GenerationStyle{
        .id = id,
        .manifest = manifest,
        .engine = manifest.engine,
        .timbre = manifest.timbre,
        .family = generation_family(manifest),
    };
}

std::expected<void, GenerationError> check_style_supports_song(const sequencer::Song& song,
                                                               const StyleManifest& manifest) {
    const StyleTempo& range = manifest.tempo;
    // Both limits are inclusive, and NaN or infinity never fits.
    const bool tempo_fits =
        std::isfinite(song.tempo) && song.tempo >= range.minimumBpm && song.tempo <= range.maximumBpm;
    if (!tempo_fits) {
        return std::unexpected(message_error(fmt::format("style `{}` supports {}..={} BPM, not {} BPM",
                                                         manifest.id.text, tempo_text(range.minimumBpm),
                                                         tempo_text(range.maximumBpm), tempo_text(song.tempo))));
    }
    const sequencer::TimeSignature meter = song.time_signature;
    // Reached only with a fitting tempo, so a song that fails on both counts reports just the
    // tempo. Meters must match a listed entry.
    if (std::ranges::find(manifest.supportedTimeSignatures, meter) == manifest.supportedTimeSignatures.end()) {
        return std::unexpected(message_error(
            fmt::format("style `{}` does not support {}/{}", manifest.id.text, meter.numerator, meter.denominator)));
    }
    return {};
}

}  // namespace tarvel::arranger
