#pragma once
// The performance document: everything the user chose for one performance (chart, tempo, scene,
// style, controls, shaping, sound with its kit mix, take numbers), held as two takes of Settings.
// It is the player's state, the body of a performance file and the plug-in's state, and every
// operation measures it against the product's constant PartProfile.
//
// Contents: the records (field order = JSON key order), the profile, defaults, the validity rules
// with their texts, the composer's style id, the two edits the player applies, the kit gains.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::player {

// The part of the band a document performs; the same byte selects the part everywhere.
enum class PartRole : std::uint8_t { Keys = 0, Bass = 1, Drums = 2, Guitar = 3 };

// The hand position the composer is asked to play in.
enum class HandPosition : std::uint8_t { Natural = 0, First = 1, Second = 2, Third = 3 };

// A half-open range of beats of the chart (beat 0 = the chart's first beat).
struct Beats {
    std::uint16_t first = 0;
    std::uint16_t end = 0;

    bool operator==(const Beats&) const = default;
};

// A region of the chart that plays another take than the whole chart.
struct Variation {
    Beats beats;
    std::uint32_t take = 0;

    bool operator==(const Variation&) const = default;
};

// How the session worker shapes the composed score.
struct Shaping {
    float balance = 0.5f;
    float ring = 1.0f;

    bool operator==(const Shaping&) const = default;
};

// One mixer channel of the drum kit; db -60 and below is silent.
struct Channel {
    std::int8_t db = 0;
    std::int8_t pan = 0;  // -100 left .. 100 right
    bool mute = false;
    bool solo = false;

    bool operator==(const Channel&) const = default;
};

inline constexpr std::size_t kit_channel_count = 6;

// The six kit channels in the drum kit's channel order.
struct KitMix {
    std::array<Channel, kit_channel_count> channels{};

    bool operator==(const KitMix&) const = default;
};

// The built-in instrument itself, with no further program.
struct DirectPatch {
    bool operator==(const DirectPatch&) const = default;
};
// A named factory program.
struct FactoryPatch {
    std::string name;
    bool operator==(const FactoryPatch&) const = default;
};
// A user program, identified by its 32-byte digest.
struct UserPatch {
    std::array<std::uint8_t, 32> digest{};
    bool operator==(const UserPatch&) const = default;
};
// Which program the part's instrument plays; the instrument builder resolves it.
using SoundPatch = std::variant<DirectPatch, FactoryPatch, UserPatch>;

// The part's instrument sound; a bypassed sound plays the direct patch with a neutral kit.
struct Sound {
    SoundPatch patch = DirectPatch{};
    bool bypass = false;
    KitMix kit;

    bool operator==(const Sound&) const = default;
};

// One take's choices. An absent style is the automatic style: the scene preset's style.
struct Settings {
    std::string chart;
    std::uint16_t bpm = 0;
    std::uint8_t scene = 0;
    std::optional<arranger::BuiltinStyle> style;
    float density = 0.0f;
    float effort = 0.0f;
    HandPosition hand = HandPosition::Natural;
    Shaping shaping;
    Sound sound;
    std::uint32_t take = 0;             // the take of the whole chart; selects the composition seed
    std::vector<Variation> variations;  // in the order added, which is their precedence

    bool operator==(const Settings&) const = default;
};

inline constexpr std::size_t document_take_count = 2;

// Two takes, which of them is current, the output level, host-tempo following and the part.
struct Document {
    std::uint16_t version = 1;
    PartRole role = PartRole::Drums;
    std::array<Settings, document_take_count> takes;
    bool alternate = false;  // true when the second take is current
    float level = 0.0f;
    bool follow = false;

    bool operator==(const Document&) const = default;
};

// One of the profile's scenes: the automatic style and its starting density and effort.
struct ScenePreset {
    std::string_view style_id;
    float density = 0.0f;
    float effort = 0.0f;
    std::uint8_t preset_code = 0;  // carried with the preset; no document operation reads it
};

// The product's constant profile that every document operation is measured against.
struct PartProfile {
    std::array<ScenePreset, 3> scenes;
    std::string_view default_chart;
    std::uint16_t default_bpm = 0;
    PartRole part = PartRole::Drums;
};

// The drum product's profile.
inline constexpr PartProfile drum_part_profile{
    .scenes = {{
        {"rock", 0.44f, 0.70f, 2},
        {"funk", 0.70f, 0.45f, 1},
        {"modern-hip-hop", 0.27f, 0.38f, 0},
    }},
    .default_chart = "G | D/F# | Em C | D",
    .default_bpm = 106,
    .part = PartRole::Drums,
};

inline constexpr std::size_t max_variations = 16;
inline constexpr std::uint16_t max_take_request_beat = 128;

// Settings of a new session: the profile's chart and tempo with scene 0's preset.
[[nodiscard]] Settings new_default_settings(const PartProfile& profile);
// The start-up document: two default takes, level 0.85, following the host's tempo.
[[nodiscard]] Document new_default_document(const PartProfile& profile);

// The settings rules: variations, chart, tempo, scene, control ranges and the sound.
[[nodiscard]] bool settings_valid(const Settings& settings, const PartProfile& profile);
// Drums take only the direct patch with channels in range; other parts take no kit mix.
[[nodiscard]] bool sound_valid_for_part(const Sound& sound, PartRole part);
// Direct, not bypassed, six default channels: the sound a document leaves unwritten.
[[nodiscard]] bool is_default_sound(const Sound& sound);
// Direct and user programs always; a factory program needs a displayable name.
[[nodiscard]] bool is_valid_program_name(const SoundPatch& patch);

// The document rules in order, first failure returned: "Incompatible performance",
// "Invalid controls", the chart's own parse text, "Region outside the chart".
[[nodiscard]] std::expected<void, std::string> validate_document(const Document& document, const PartProfile& profile);

// The style registry id the composer is asked for; none for a scene above 2.
[[nodiscard]] std::optional<std::string_view> effective_style_id(const Settings& settings, const PartProfile& profile);

// Asks for a new take of the whole chart (no range) or of a beat region; unchanged on error
// ("Select complete beats", "Too many individual regions").
[[nodiscard]] std::expected<void, std::string> apply_take_request(Settings& settings, std::optional<Beats> range);

// Sets the chart text; a different text drops the variations, whose beats refer to the old chart.
void replace_chart_text(Settings& settings, std::string_view text);

// The linear stereo gains of one kit channel.
struct StereoGain {
    float left = 0.0f;
    float right = 0.0f;

    bool operator==(const StereoGain&) const = default;
};

// The kit mixer's gains: mute, solo and silence first, then the level and a square-root pan law
// whose centre keeps the full gain on both sides.
[[nodiscard]] std::array<StereoGain, kit_channel_count> kit_channel_gains(
    const std::array<Channel, kit_channel_count>& channels);

}  // namespace tarvel::player
