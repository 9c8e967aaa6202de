#pragma once
// A style as data: display texts in a default locale with per-locale overrides, the meters and tempo
// range it supports, the engine knobs that steer drums and bass, its timbre, and the codes that tie
// it to the catalogue. Manifests are built by code and validated before they are registered; the
// field names are the manifest keys that validation messages quote ("engine.swing").

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arranger-core/style/id_and_errors/style_id.hpp"
#include "arranger-core/style/id_and_errors/style_registry_error.hpp"
#include "rhythm-core/feel/groove_feel.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Index of a built-in style, 0..=53 (see builtin_style.hpp for the names and lookups).
enum class BuiltinStyle : std::uint8_t;

// The phrase recipe code of a family or compatibility style, 0..=16.
using PhraseRecipe = std::uint8_t;

// The bass sound's playing technique; the byte may hold any value, only 0..=3 have names.
enum class BassTechnique : std::uint8_t { Acoustic = 0, Finger = 1, Pick = 2, Synth = 3 };

// "Acoustic", "Finger", "Pick", "Synth"; an unnamed byte gives an empty text.
[[nodiscard]] std::string_view bass_technique_name(BassTechnique technique);

// Overrides of the base metadata for one locale; at least one field is present.
struct StyleLocalization {
    std::optional<std::string> displayName;
    std::optional<std::string> description;
    std::optional<std::string> genre;
    std::optional<std::vector<std::string>> tags;

    bool operator==(const StyleLocalization&) const = default;
};

// The texts a style menu shows, in the default locale, with overrides per locale.
struct StyleMetadata {
    std::string displayName;
    std::string description;
    std::string genre;
    std::vector<std::string> tags;
    std::string defaultLocale;
    std::map<std::string, StyleLocalization> localizations;  // ordered by the key's bytes

    bool operator==(const StyleMetadata&) const = default;
};

// The tempo range a style plays in, BPM; minimum <= preferred <= maximum, each in 20..=320.
struct StyleTempo {
    float minimumBpm = 0.0f;
    float preferredBpm = 0.0f;
    float maximumBpm = 0.0f;

    bool operator==(const StyleTempo&) const = default;
};

// The generator's knobs. styleCodeA/B come from the family defaults and are carried unvalidated;
// a style has a phrase recipe (family and compatibility styles) or a catalog recipe (built-ins).
struct EngineSettings {
    std::optional<rhythm::GrooveFeel> grooveFeel;
    float swing = 0.0f;
    float bassIntensity = 0.0f;
    float drumIntensity = 0.0f;
    float bassOctaveChance = 0.0f;
    float fillProbability = 0.0f;
    float fillDensity = 0.0f;
    float humanizeScale = 0.0f;
    std::uint8_t styleCodeA = 0;
    std::uint8_t styleCodeB = 0;
    std::optional<PhraseRecipe> phraseRecipe;
    std::optional<BuiltinStyle> catalogRecipe;
    std::array<std::uint8_t, 2> subdivisions{1, 1};
    std::array<std::uint8_t, 2> velocityVariation{0, 0};

    bool operator==(const EngineSettings&) const = default;
};

// The colour of the drum kit, each 0..=1.
struct DrumTimbre {
    float brightness = 0.5f;
    float body = 0.5f;
    float decay = 0.5f;
    float noise = 0.5f;

    bool operator==(const DrumTimbre&) const = default;
};

// The colour of the bass sound, each 0..=1.
struct BassTimbre {
    float brightness = 0.5f;
    float sustain = 0.5f;

    bool operator==(const BassTimbre&) const = default;
};

// How the drum kit and the bass sound are coloured. The defaults are the legacy profile.
struct TimbreProfile {
    std::uint32_t timbreSchema = 1;
    DrumTimbre drums;
    std::uint8_t drumVoice = 0;
    BassTimbre bass;
    BassTechnique bassTechnique = BassTechnique::Synth;

    bool operator==(const TimbreProfile&) const = default;
};

// One style, as registered and as copied into a generation style or a plan.
struct StyleManifest {
    StyleId id;
    StyleMetadata metadata;
    std::vector<sequencer::TimeSignature> supportedTimeSignatures;
    EngineSettings engine;
    TimbreProfile timbre;
    std::uint32_t schema = 2;
    std::uint32_t recipeRevision = 1;
    StyleTempo tempo;
    std::uint8_t genreGroup = 0;  // GenreGroup code; 3, 4, 6 are older codes, 14 = derive from the id

    bool operator==(const StyleManifest&) const = default;
};

// The limits that manifest validation applies.
inline constexpr std::size_t max_display_name_bytes = 128;
inline constexpr std::size_t max_description_bytes = 2048;
inline constexpr std::size_t max_genre_bytes = 96;
inline constexpr std::size_t max_tag_count = 16;
inline constexpr std::size_t max_tag_bytes = 64;
inline constexpr std::size_t max_localization_count = 16;
inline constexpr std::size_t max_locale_tag_bytes = 35;
inline constexpr std::size_t max_meter_count = 16;

// The whole manifest check; the first failure is returned and nothing is changed.
[[nodiscard]] std::expected<void, StyleRegistryError> validate_style_manifest(const StyleManifest& manifest);

// Subdivisions, swing, groove feel, the six levels and the velocity variation, in that order.
[[nodiscard]] std::expected<void, StyleRegistryError> validate_engine_settings(const EngineSettings& engine);

// Also called on its own by plan validation for a plan's captured timbre.
[[nodiscard]] std::expected<void, StyleRegistryError> validate_timbre_profile(const TimbreProfile& timbre);

// Each value finite and in 20..=320 BPM, then minimum <= preferred <= maximum.
[[nodiscard]] std::expected<void, StyleRegistryError> validate_style_tempo(const StyleTempo& tempo);

// A BCP-47-style tag: a 2..=8-letter first subtag, then 1..=8 letters or digits per subtag,
// at most 35 bytes; `key` names the field in the message.
[[nodiscard]] std::expected<void, StyleRegistryError> validate_locale_tag(std::string_view key, std::string_view text);

// The overrides of one locale: at least one present, each within its base field's limits.
[[nodiscard]] std::expected<void, StyleRegistryError> validate_localization(std::string_view locale,
                                                                            const StyleLocalization& entry);

// True exactly for timbre schema 1, all six floats 0.5, drum voice 0 and the Synth bass.
[[nodiscard]] bool is_legacy_timbre_profile(const TimbreProfile& timbre);

// The no-chord mark: a FreeLabel chord whose trimmed symbol is "N.C." in any ASCII case.
[[nodiscard]] bool is_explicit_no_chord(const sequencer::ChordEvent& chord);

// True when every chord is an explicit no-chord (and for no chords at all).
[[nodiscard]] bool all_explicit_no_chord(std::span<const sequencer::ChordEvent> chords);

}  // namespace tarvel::arranger
