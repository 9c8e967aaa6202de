/*
 * Judges a style manifest rule by rule and returns the first broken one as an error whose text
 * names the offending key. validate_style_manifest drives the work: it settles revision, schema
 * and id, then hands metadata, tempo, meters, engine and timbre to their own checks, passing on
 * the first failure unchanged. The order of checks is therefore visible to callers, since it
 * decides which message a manifest with several faults gets. Numeric fields are described in two
 * constant tables that the checks loop over. A separate pair of functions recognises chord marks
 * that mean no chord.
 */
#include "arranger-core/style/assembly/style_manifest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base-core/float_text.hpp"
#include "base-core/text.hpp"

namespace tarvel::arranger {

namespace {

using Result = std::expected<void, StyleRegistryError>;

// Gives the plain message the manifest error kind; in its printed form it reads "invalid style
// manifest: " followed by this text. The returned std::unexpected converts to Result, so callers
// can return it directly.
std::unexpected<StyleRegistryError> manifest_failure(std::string message) {
    return std::unexpected(invalid_manifest_error(std::move(message)));
}

// The limit is inclusive and counts bytes, not characters. With a limit of 128, a text of 128
// bytes passes and one of 129 fails; a common Chinese character takes three bytes in UTF-8, so
// "测试" counts as six.
Result check_byte_limit(std::string_view key, std::string_view text, std::size_t limit) {
    if (text.size() > limit) {
        return manifest_failure(fmt::format("{} cannot exceed {} UTF-8 bytes", key, limit));
    }
    return {};
}

// Blankness is judged on the trimmed text, the byte limit on the text as stored.
Result check_required_text(std::string_view key, std::string_view text, std::size_t limit) {
    // Runs first so that an empty or all-space text is reported as blank. An "x" followed by 128
    // spaces is not blank, but its 129 stored bytes then exceed a limit of 128.
    if (base::is_blank(text)) return manifest_failure(fmt::format("{} cannot be blank", key));
    return check_byte_limit(key, text, limit);
}

// Both ends are allowed. The bounds are printed in their shortest form, so 0.0f and 1.25f read as
// "0..=1.25" in the message.
Result check_float_range(std::string_view key, float value, float min, float max) {
    if (std::isfinite(value) && value >= min && value <= max) return {};
    return manifest_failure(fmt::format("{} must be finite and in {}..={}", key, base::shortest_float_text(min),
                                        base::shortest_float_text(max)));
}

// `tags_key` is the list's key ("metadata.tags"); each element is judged under "<key>[]".
Result check_tags(std::string_view tags_key, const std::vector<std::string>& tags) {
    // The count is judged before the elements, so 17 blank tags are reported as too many, not as
    // blank.
    if (tags.size() > max_tag_count) {
        return manifest_failure(fmt::format("{} cannot contain more than {} values", tags_key, max_tag_count));
    }
    // Built once for the whole list and without an index, so the message says that some tag is
    // wrong but not which one.
    const std::string element_key = fmt::format("{}[]", tags_key);
    for (const std::string& tag : tags) {
        if (auto ok = check_required_text(element_key, tag, max_tag_bytes); !ok) return ok;
    }
    return {};
}

// Plain range tests do not depend on the C locale, and the bytes of multi-byte UTF-8 characters
// fall outside all of these ranges.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_alphanumeric(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes must be compared first: this form of std::equal takes no end for the second range and
// would read past a shorter b.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Splits the text at hyphens and judges each part: the first needs 2 to 8 letters, later ones 1 to
// 8 letters or digits. "zh-Hant-TW" passes as "zh", "Hant" and "TW". In "en_US" the underscore
// does not split, so it lands inside the first part and fails the letter test. Only the shape is
// judged, not whether the language exists.
bool is_locale_tag(std::string_view text) {
    if (text.empty() || text.size() > max_locale_tag_bytes) return false;
    bool first = true;
    std::size_t start = 0;
    // Each round either returns or moves start past a hyphen, so the loop ends. After a trailing
    // hyphen, as in "en-", start equals the size; substr then yields an empty part, which the
    // length test refuses. "en--US" fails the same way in its second round.
    while (true) {
        const std::size_t dash = text.find('-', start);
        const std::string_view subtag =
            text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        const std::size_t min_length = first ? 2 : 1;
        if (subtag.size() < min_length || subtag.size() > 8) return false;
        const bool chars_ok =
            first ? std::ranges::all_of(subtag, is_ascii_letter) : std::ranges::all_of(subtag, is_ascii_alphanumeric);
        if (!chars_ok) return false;
        if (dash == std::string_view::npos) return true;
        first = false;
        start = dash + 1;
    }
}

// Expects metadata.defaultLocale to have been judged already, since the keys are compared with it.
// The entry count comes first, which also keeps the pairwise search below short.
Result check_localizations(const StyleMetadata& metadata) {
    if (metadata.localizations.size() > max_localization_count) {
        return manifest_failure(
            fmt::format("metadata.localizations cannot contain more than {} locales", max_localization_count));
    }
    for (auto entry = metadata.localizations.begin(); entry != metadata.localizations.end(); ++entry) {
        const std::string& locale = entry->first;
        if (auto ok = validate_locale_tag("metadata.localizations locale", locale); !ok) return ok;
        // Ignores case, so "EN" collides with a default of "en". The base fields already hold the
        // default language, and a second copy would leave two texts for one locale.
        if (equal_ignoring_ascii_case(locale, metadata.defaultLocale)) {
            return manifest_failure(
                fmt::format("metadata.localizations.{} duplicates metadata.defaultLocale; put canonical copy in "
                            "the base metadata fields",
                            locale));
        }
        // The container can hold "en-US" and "en-us" as separate keys, so repeats that differ only
        // in case have to be searched for. Looking only at the entries before this one keeps a key
        // from matching itself, and makes the error name the later of the two.
        const bool repeats_earlier = std::any_of(metadata.localizations.begin(), entry, [&](const auto& earlier) {
            return equal_ignoring_ascii_case(earlier.first, locale);
        });
        if (repeats_earlier) {
            return manifest_failure(fmt::format("metadata.localizations contains duplicate locale `{}`", locale));
        }
        if (auto ok = validate_localization(locale, entry->second); !ok) return ok;
    }
    return {};
}

Result check_metadata(const StyleMetadata& metadata) {
    if (auto ok = check_required_text("metadata.displayName", metadata.displayName, max_display_name_bytes); !ok) {
        return ok;
    }
    // The description gets only the byte limit: unlike the display name and genre, it may be empty
    // or blank.
    if (auto ok = check_byte_limit("metadata.description", metadata.description, max_description_bytes); !ok) {
        return ok;
    }
    if (auto ok = check_required_text("metadata.genre", metadata.genre, max_genre_bytes); !ok) return ok;
    if (auto ok = check_tags("metadata.tags", metadata.tags); !ok) return ok;
    // Must stay ahead of check_localizations, which compares its keys with this locale.
    if (auto ok = validate_locale_tag("metadata.defaultLocale", metadata.defaultLocale); !ok) return ok;
    return check_localizations(metadata);
}

Result check_meters(const std::vector<sequencer::TimeSignature>& meters) {
    if (meters.empty()) {
        return manifest_failure("supportedTimeSignatures must contain at least one meter");
    }
    if (meters.size() > max_meter_count) {
        return manifest_failure(
            fmt::format("supportedTimeSignatures cannot contain more than {} meters", max_meter_count));
    }
    // All meters are judged before the search for repeats begins. The list 4/4, 4/4, 0/4 is
    // therefore reported for its numerator 0 and not for the repeated 4/4.
    for (const sequencer::TimeSignature& meter : meters) {
        if (auto valid = sequencer::validate_time_signature(meter.numerator, meter.denominator); !valid) {
            return manifest_failure(
                fmt::format("supportedTimeSignatures contains an invalid meter: {}", valid.error().message));
        }
    }
    for (auto meter = meters.begin(); meter != meters.end(); ++meter) {
        // Searches only the meters before this one. std::find returns its end, here meter itself,
        // when there is no earlier equal, so any other result is a repeat.
        if (std::find(meters.begin(), meter, *meter) != meter) {
            return manifest_failure("supportedTimeSignatures contains a duplicate meter");
        }
    }
    return {};
}

// One range rule for a float of EngineSettings. The pointer to member lets a single loop read
// different fields, and both bounds are inclusive.
struct FloatField {
    std::string_view key;
    float EngineSettings::*field;
    float min;
    float max;
};

// The level fields of the engine block, in the order they are judged.
constexpr FloatField engine_level_fields[] = {
    {"engine.bassIntensity", &EngineSettings::bassIntensity, 0.0f, 1.25f},
    {"engine.drumIntensity", &EngineSettings::drumIntensity, 0.0f, 1.25f},
    {"engine.bassOctaveChance", &EngineSettings::bassOctaveChance, 0.0f, 1.0f},
    {"engine.fillProbability", &EngineSettings::fillProbability, 0.0f, 1.0f},
    {"engine.fillDensity", &EngineSettings::fillDensity, 0.0f, 1.0f},
    {"engine.humanizeScale", &EngineSettings::humanizeScale, 0.0f, 2.0f},
};

// Reads through a function because the values sit inside the nested bass and drums parts, where a
// pointer to a direct member of TimbreProfile cannot reach. The lambdas in the table capture
// nothing, so they convert to plain function pointers. The rows hold no bounds since these fields
// share 0 to 1.
struct TimbreField {
    std::string_view key;
    float (*read)(const TimbreProfile&);
};

// Bass first, then drums: the order in which the profile is judged.
constexpr TimbreField timbre_fields[] = {
    {"timbre.bass.brightness", [](const TimbreProfile& t) { return t.bass.brightness; }},
    {"timbre.bass.sustain", [](const TimbreProfile& t) { return t.bass.sustain; }},
    {"timbre.drums.brightness", [](const TimbreProfile& t) { return t.drums.brightness; }},
    {"timbre.drums.body", [](const TimbreProfile& t) { return t.drums.body; }},
    {"timbre.drums.decay", [](const TimbreProfile& t) { return t.drums.decay; }},
    {"timbre.drums.noise", [](const TimbreProfile& t) { return t.drums.noise; }},
};

constexpr float min_style_bpm = 20.0f;
constexpr float max_style_bpm = 320.0f;
// Inclusive. The error text in validate_engine_settings spells the 64 out, so the two must change
// together.
constexpr std::uint8_t max_velocity_variation = 64;

}  // namespace

// The switch has no default, which lets a compiler point out an enumerator added later. A value
// outside the four gives an empty view.
std::string_view bass_technique_name(BassTechnique technique) {
    switch (technique) {
        case BassTechnique::Acoustic:
            return "Acoustic";
        case BassTechnique::Finger:
            return "Finger";
        case BassTechnique::Pick:
            return "Pick";
        case BassTechnique::Synth:
            return "Synth";
    }
    return {};
}

Result validate_locale_tag(std::string_view key, std::string_view text) {
    if (is_locale_tag(text)) return {};
    return manifest_failure(fmt::format("{} must be a 2..={}-byte BCP-47-style locale tag", key, max_locale_tag_bytes));
}

// A locale must override something, but may override just one field; the unset ones are skipped. A
// field that is set to "" still counts as an override and is then judged, so an empty genre fails
// as blank. An empty tag list that is set passes.
Result validate_localization(std::string_view locale, const StyleLocalization& entry) {
    const std::string prefix = fmt::format("metadata.localizations.{}", locale);
    if (!entry.displayName && !entry.description && !entry.genre && !entry.tags) {
        return manifest_failure(fmt::format("{} must override at least one metadata field", prefix));
    }
    if (entry.displayName) {
        if (auto ok = check_required_text(prefix + ".displayName", *entry.displayName, max_display_name_bytes); !ok) {
            return ok;
        }
    }
    if (entry.description) {
        if (auto ok = check_byte_limit(prefix + ".description", *entry.description, max_description_bytes); !ok) {
            return ok;
        }
    }
    if (entry.genre) {
        if (auto ok = check_required_text(prefix + ".genre", *entry.genre, max_genre_bytes); !ok) {
            return ok;
        }
    }
    if (entry.tags) return check_tags(prefix + ".tags", *entry.tags);
    return {};
}

Result validate_style_tempo(const StyleTempo& tempo) {
    for (float value : {tempo.minimumBpm, tempo.preferredBpm, tempo.maximumBpm}) {
        // The finite test is needed here because the condition rejects instead of accepting: NaN
        // compares false with both limits and would otherwise slip through.
        if (!std::isfinite(value) || value < min_style_bpm || value > max_style_bpm) {
            return manifest_failure(fmt::format("tempo values must be finite and in {}..={} BPM",
                                                base::shortest_float_text(min_style_bpm),
                                                base::shortest_float_text(max_style_bpm)));
        }
    }
    // Equal values are allowed, so 20/20/20 is a valid tempo. 100/90/120 fails since the preferred
    // value lies under the minimum.
    if (tempo.minimumBpm <= tempo.preferredBpm && tempo.preferredBpm <= tempo.maximumBpm) return {};
    return manifest_failure("tempo must satisfy minimumBpm <= preferredBpm <= maximumBpm");
}

Result validate_engine_settings(const EngineSettings& engine) {
    const auto subdivision_ok = [](std::uint8_t value) { return value >= 1 && value <= 8; };
    if (!std::ranges::all_of(engine.subdivisions, subdivision_ok)) {
        return manifest_failure("engine subdivisions must be in 1..=8");
    }
    if (auto ok = check_float_range("engine.swing", engine.swing, 0.0f, 0.45f); !ok) return ok;
    // The ratio is judged only for the Swing kind. A straight feel with ratio 0 passes, and so
    // does a manifest without any groove feel.
    if (engine.grooveFeel && engine.grooveFeel->kind == rhythm::GrooveKind::Swing) {
        const float ratio = engine.grooveFeel->ratio;
        if (!std::isfinite(ratio) || ratio < 1.0f || ratio > 3.0f) {
            return manifest_failure(
                fmt::format("engine.grooveFeel: {}", rhythm::to_string(rhythm::GrooveError::SwingRatio)));
        }
    }
    for (const FloatField& field : engine_level_fields) {
        // The inner field.field is evaluated first and yields the pointer to member, which .* then
        // applies to engine.
        if (auto ok = check_float_range(field.key, engine.*field.field, field.min, field.max); !ok) {
            return ok;
        }
    }
    const auto variation_ok = [](std::uint8_t value) { return value <= max_velocity_variation; };
    if (!std::ranges::all_of(engine.velocityVariation, variation_ok)) {
        return manifest_failure("engine velocity variation must be in 0..=64");
    }
    return {};
}

// The schema comes first and has its own error kind, so a profile of another schema is reported as
// unsupported even when some values are also out of range.
Result validate_timbre_profile(const TimbreProfile& timbre) {
    if (timbre.timbreSchema != supported_timbre_schema) {
        return std::unexpected(unsupported_timbre_schema_version_error(timbre.timbreSchema));
    }
    for (const TimbreField& field : timbre_fields) {
        if (auto ok = check_float_range(field.key, field.read(timbre), 0.0f, 1.0f); !ok) return ok;
    }
    return {};
}

// True only for the exact profile that schema 1 implies: both bass and all four drum values at
// 0.5, voice 0 and the Synth technique. The comparison has no tolerance; 0.5 is exact in binary,
// so even the next float above it is refused, and NaN equals nothing.
bool is_legacy_timbre_profile(const TimbreProfile& timbre) {
    const auto half = [](float value) { return value == 0.5f; };
    return timbre.timbreSchema == 1 &&
           std::ranges::all_of(timbre_fields, [&](const TimbreField& f) { return half(f.read(timbre)); }) &&
           timbre.drumVoice == 0 && timbre.bassTechnique == BassTechnique::Synth;
}

Result validate_style_manifest(const StyleManifest& manifest) {
    if (manifest.recipeRevision == 0) return manifest_failure("recipeRevision must be nonzero");
    // Revision 4 with a catalogRecipe alone passes. Revision 3, or an added phraseRecipe at any
    // revision, is refused, so a manifest names at most one of the two recipes.
    if (manifest.engine.catalogRecipe && (manifest.recipeRevision < 4 || manifest.engine.phraseRecipe)) {
        return manifest_failure("catalogRecipe requires recipeRevision >= 4 and cannot coexist with phraseRecipe");
    }
    if (manifest.schema != 1 && manifest.schema != 2) {
        return std::unexpected(unsupported_schema_version_error(manifest.schema));
    }
    if (auto ok = validate_style_id(manifest.id.text); !ok) return ok;
    if (auto ok = check_metadata(manifest.metadata); !ok) return ok;
    if (auto ok = validate_style_tempo(manifest.tempo); !ok) return ok;
    if (auto ok = check_meters(manifest.supportedTimeSignatures); !ok) return ok;
    if (auto ok = validate_engine_settings(manifest.engine); !ok) return ok;
    // Runs before the range checks, so a schema 1 manifest with a drum brightness of 2.0 is told
    // that it cannot define a timbre, not that the value is out of range.
    if (manifest.schema == 1 && !is_legacy_timbre_profile(manifest.timbre)) {
        return manifest_failure("schema-v1 manifests cannot define a non-legacy timbre profile");
    }
    return validate_timbre_profile(manifest.timbre);
}

// Both the kind and the text must agree: "N.C." stored as a Major chord does not count. Case and
// outer whitespace are ignored, but the dots are required, so "NC" is an ordinary label.
bool is_explicit_no_chord(const sequencer::ChordEvent& chord) {
    return chord.kind == sequencer::ChordKind::FreeLabel &&
           equal_ignoring_ascii_case(base::trim_unicode_whitespace(chord.symbol), "N.C.");
}

// An empty span gives true, as all_of does. Callers that need at least one chord must test for
// that themselves.
bool all_explicit_no_chord(std::span<const sequencer::ChordEvent> chords) {
    return std::ranges::all_of(chords, [](const auto& chord) { return is_explicit_no_chord(chord); });
}

}  // namespace tarvel::arranger
