#pragma once
// The document's JSON: the exact compact text that is written (keys in field order, shortest
// floats, default members left out) and the wider set of texts that is read (records as objects or
// arrays, names as strings or single-key objects). Both entry points validate against the profile.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base-core/json_tree.hpp"
#include "base-core/json_writer.hpp"
#include "player-core/document/document.hpp"

namespace tarvel::player {

inline constexpr std::size_t max_document_json_bytes = 32768;

// Validates, then writes the document. No size limit here: check_performance_limits applies it.
[[nodiscard]] std::expected<std::string, std::string> serialize_document(const Document& document,
                                                                         const PartProfile& profile);

// "File too large" above 32768 bytes, the reader's message for bad JSON, else the validation text.
[[nodiscard]] std::expected<Document, std::string> parse_document(std::string_view bytes, const PartProfile& profile);

// The style as a JSON string holding its document name ("classic_rock").
void write_builtin_style(base::JsonWriter& writer, arranger::BuiltinStyle style);
// The style given by document name, as "name" or {"name": null}.
[[nodiscard]] std::expected<arranger::BuiltinStyle, std::string> read_builtin_style(const base::JsonValue& value);

// The members of each record (the caller opens and closes the object).
void write_document_fields(base::JsonWriter& writer, const Document& document);
void write_settings_fields(base::JsonWriter& writer, const Settings& settings);
void write_variation_fields(base::JsonWriter& writer, const Variation& variation);
void write_beats_fields(base::JsonWriter& writer, const Beats& beats);
void write_shaping_fields(base::JsonWriter& writer, const Shaping& shaping);
void write_sound_fields(base::JsonWriter& writer, const Sound& sound);
void write_kit_mix_fields(base::JsonWriter& writer, const KitMix& kit);
void write_channel_fields(base::JsonWriter& writer, const Channel& channel);
// Values written as names or small objects.
void write_sound_patch(base::JsonWriter& writer, const SoundPatch& patch);
void write_hand_position(base::JsonWriter& writer, HandPosition hand);
void write_part_role(base::JsonWriter& writer, PartRole role);

namespace detail {
class RecordReader;
// The document read from a tree, unvalidated; the reader records the first error.
[[nodiscard]] Document read_document(RecordReader& reader, const base::JsonValue& value);
}  // namespace detail

}  // namespace tarvel::player
