/*
 * Turns a Document into JSON text and back. Writing validates first and then walks the records
 * from document to takes to their nested parts, with the field writers adding members to an object
 * their caller has opened. Reading checks the size, parses the bytes into a tree, and fills the
 * records through one RecordReader that carries the failure state; the read functions return a
 * value even after a failure, so the result counts only once ok() has been checked. Ranges and
 * cross-field rules are left to validate_document, which runs last when reading.
 */
#include "player-core/document/document_json.hpp"

#include <array>

#include "base-core/invariant.hpp"
#include "player-core/document/json_records.hpp"

namespace tarvel::player {
namespace {

using base::JsonWriter;
using detail::ExtraKeys;
using detail::JsonValue;
using detail::RecordReader;

// The position of a name is the enumerator's value: name_of indexes with the value when writing,
// and read_document casts the position back when reading. Reordering this list alone would pair
// names with the wrong enumerators.
constexpr std::array<std::string_view, 4> role_names = {"keys", "bass", "drums", "guitar"};
constexpr std::array<std::string_view, 4> hand_names = {"natural", "first", "second", "third"};

constexpr std::array<std::string_view, 6> document_keys = {"version", "role", "takes", "alternate", "level", "follow"};
// The order matters: read_settings picks its fields by these positions, so a key added or moved
// here shifts the indices there. Settings given as an array are matched in the same order.
constexpr std::array<std::string_view, 11> settings_keys = {"chart", "bpm",     "scene", "style", "density",   "effort",
                                                            "hand",  "shaping", "sound", "take",  "variations"};
constexpr std::array<std::string_view, 2> shaping_keys = {"balance", "ring"};
constexpr std::array<std::string_view, 2> variation_keys = {"beats", "take"};
constexpr std::array<std::string_view, 2> beats_keys = {"first", "end"};
constexpr std::array<std::string_view, 3> sound_keys = {"patch", "bypass", "kit"};
constexpr std::array<std::string_view, 1> kit_keys = {"channels"};
constexpr std::array<std::string_view, 4> channel_keys = {"db", "pan", "mute", "solo"};

// The name of an enumerated byte; a value outside the names cannot come from a reader.
template <typename Enum, std::size_t N>
std::string_view name_of(Enum value, const std::array<std::string_view, N>& names) {
    const auto index = static_cast<std::size_t>(value);
    if (index >= N) base::invariant_failure("an enumerated document value has a name");
    return names[index];
}

// Opens an object under `key`, writes its members, closes it.
template <typename Fields>
void write_object_field(JsonWriter& writer, std::string_view key, Fields&& fields) {
    // The callback runs at once, between the opening and closing brace, so the lambdas passed in
    // may capture local objects by reference.
    writer.key(key);
    writer.begin_object();
    fields();
    writer.end_object();
}

Shaping read_shaping(RecordReader& reader, const JsonValue& value) {
    // Unknown keys are skipped here and in read_settings, but refused in the other records.
    const auto fields = reader.fields(value, shaping_keys, ExtraKeys::Skip);
    return Shaping{.balance = reader.number(fields[0], "balance"), .ring = reader.number(fields[1], "ring")};
}

// Accepts an empty or reversed range; validate_document refuses it later, when the length of the
// chart is known.
Beats read_beats(RecordReader& reader, const JsonValue& value) {
    const auto fields = reader.fields(value, beats_keys, ExtraKeys::Refuse);
    return Beats{.first = reader.integer<std::uint16_t>(fields[0], "first"),
                 .end = reader.integer<std::uint16_t>(fields[1], "end")};
}

Variation read_variation(RecordReader& reader, const JsonValue& value) {
    const auto fields = reader.fields(value, variation_keys, ExtraKeys::Refuse);
    Variation variation;
    if (const JsonValue* beats = reader.required(fields[0], "beats")) variation.beats = read_beats(reader, *beats);
    variation.take = reader.integer<std::uint32_t>(fields[1], "take");
    return variation;
}

Channel read_channel(RecordReader& reader, const JsonValue& value) {
    const auto fields = reader.fields(value, channel_keys, ExtraKeys::Refuse);
    Channel channel;
    // An absent member keeps the Channel default, so {"db":-3} changes the level and nothing else.
    if (fields[0]) channel.db = reader.integer<std::int8_t>(fields[0], "db");
    if (fields[1]) channel.pan = reader.integer<std::int8_t>(fields[1], "pan");
    if (fields[2]) channel.mute = reader.boolean(fields[2], "mute");
    if (fields[3]) channel.solo = reader.boolean(fields[3], "solo");
    return channel;
}

KitMix read_kit_mix(RecordReader& reader, const JsonValue& value) {
    const auto fields = reader.fields(value, kit_keys, ExtraKeys::Refuse);
    KitMix kit;
    if (!fields[0]) return kit;
    const auto channels = reader.array(fields[0], "channels");
    // The count is checked before the loop indexes the array. A call to fail() makes ok() false,
    // so a wrong count skips the loop altogether.
    if (reader.ok() && channels.size() != kit_channel_count) reader.fail("channels: expected six channels");
    for (std::size_t i = 0; reader.ok() && i < kit_channel_count; ++i) {
        kit.channels[i] = read_channel(reader, channels[i]);
    }
    return kit;
}

// Two patches are written as objects with one member, {"factory":name} and {"user":[bytes]}.
// Everything else falls through to the check for "direct", which takes the plain string or
// {"direct":null} and makes the reader fail on other values, such as a plain "user".
SoundPatch read_sound_patch(RecordReader& reader, const JsonValue& value) {
    if (value.kind == JsonValue::Kind::Object && value.members.size() == 1) {
        const detail::JsonMember& member = value.members.front();
        if (member.key == "factory") return FactoryPatch{reader.string(&member.value, "factory")};
        if (member.key == "user") {
            UserPatch user;
            const auto bytes = reader.array(&member.value, "user");
            // As with the channels, a digest of 31 numbers fails here before any element is
            // touched.
            if (reader.ok() && bytes.size() != user.digest.size()) reader.fail("user: expected 32 bytes");
            for (std::size_t i = 0; reader.ok() && i < user.digest.size(); ++i) {
                user.digest[i] = reader.integer<std::uint8_t>(&bytes[i], "user");
            }
            return user;
        }
    }
    constexpr std::array<std::string_view, 1> direct = {"direct"};
    // The returned position is of no use with a single name; the call is made for the failure it
    // records in the reader.
    reader.name(&value, "patch", direct);
    return DirectPatch{};
}

Sound read_sound(RecordReader& reader, const JsonValue& value) {
    const auto fields = reader.fields(value, sound_keys, ExtraKeys::Refuse);
    Sound sound;
    if (fields[0]) sound.patch = read_sound_patch(reader, *fields[0]);
    if (fields[1]) sound.bypass = reader.boolean(fields[1], "bypass");
    if (fields[2]) sound.kit = read_kit_mix(reader, *fields[2]);
    return sound;
}

std::optional<arranger::BuiltinStyle> read_style(RecordReader& reader, const JsonValue* value) {
    // Absent and null both mean that no style was chosen, which leaves the choice to the scene in
    // effective_style_id.
    if (value == nullptr || value->kind == JsonValue::Kind::Null) return std::nullopt;
    // The position found among the names is used as an index into the styles, so the two lists
    // must share one order. The ok() check comes first because a failed lookup gives no usable
    // position.
    const std::size_t at = reader.name(value, "style", arranger::builtin_style_document_names());
    if (!reader.ok()) return std::nullopt;
    return arranger::all_builtin_styles()[at];
}

Settings read_settings(RecordReader& reader, const JsonValue& value) {
    const auto fields = reader.fields(value, settings_keys, ExtraKeys::Skip);
    Settings settings;
    settings.chart = reader.string(fields[0], "chart");
    settings.bpm = reader.integer<std::uint16_t>(fields[1], "bpm");
    settings.scene = reader.integer<std::uint8_t>(fields[2], "scene");
    settings.style = read_style(reader, fields[3]);
    settings.density = reader.number(fields[4], "density");
    settings.effort = reader.number(fields[5], "effort");
    // The cast may follow a failed lookup; parse_document then drops the whole document, so the
    // value is not used.
    settings.hand = static_cast<HandPosition>(reader.name(fields[6], "hand", hand_names));
    if (fields[7]) settings.shaping = read_shaping(reader, *fields[7]);
    if (fields[8]) settings.sound = read_sound(reader, *fields[8]);
    settings.take = reader.integer<std::uint32_t>(fields[9], "take");
    if (fields[10]) {
        for (const JsonValue& variation : reader.array(fields[10], "variations")) {
            // Stops at the first bad entry. The number of entries is not limited here;
            // settings_valid does that afterwards.
            if (!reader.ok()) break;
            settings.variations.push_back(read_variation(reader, variation));
        }
    }
    return settings;
}

}  // namespace

namespace detail {

// Later fields are still read after a failure, but the loop over the takes is skipped, as indexing
// needs exactly two of them. The version is only read here; validate_document compares it with 1.
Document read_document(RecordReader& reader, const JsonValue& value) {
    const auto fields = reader.fields(value, document_keys, ExtraKeys::Refuse);
    Document document;
    document.version = reader.integer<std::uint16_t>(fields[0], "version");
    document.role = static_cast<PartRole>(reader.name(fields[1], "role", role_names));
    const auto takes = reader.array(fields[2], "takes");
    if (reader.ok() && takes.size() != document_take_count) reader.fail("takes: expected two takes");
    for (std::size_t i = 0; reader.ok() && i < document_take_count; ++i) {
        document.takes[i] = read_settings(reader, takes[i]);
    }
    document.alternate = reader.boolean(fields[3], "alternate");
    document.level = reader.number(fields[4], "level");
    document.follow = reader.boolean(fields[5], "follow");
    return document;
}

}  // namespace detail

void write_part_role(JsonWriter& writer, PartRole role) { base::write_json_string(writer, name_of(role, role_names)); }

void write_hand_position(JsonWriter& writer, HandPosition hand) {
    base::write_json_string(writer, name_of(hand, hand_names));
}

void write_builtin_style(JsonWriter& writer, arranger::BuiltinStyle style) {
    base::write_json_string(writer, arranger::builtin_style_document_name(style));
}

// Reads one style outside a document with a reader of its own. Unlike read_style it refuses null,
// since the value goes straight to name().
std::expected<arranger::BuiltinStyle, std::string> read_builtin_style(const JsonValue& value) {
    RecordReader reader;
    const std::size_t at = reader.name(&value, "style", arranger::builtin_style_document_names());
    if (!reader.ok()) return std::unexpected(reader.error());
    return arranger::all_builtin_styles()[at];
}

// Mirrors read_sound_patch: a digest becomes 32 plain integers, and the patch that carries no data
// is the bare string "direct".
void write_sound_patch(JsonWriter& writer, const SoundPatch& patch) {
    if (const auto* factory = std::get_if<FactoryPatch>(&patch)) {
        writer.begin_object();
        base::write_json_string_field(writer, "factory", factory->name);
        writer.end_object();
    } else if (const auto* user = std::get_if<UserPatch>(&patch)) {
        writer.begin_object();
        writer.key("user");
        writer.begin_array();
        for (const std::uint8_t byte : user->digest) base::write_json_integer(writer, byte);
        writer.end_array();
        writer.end_object();
    } else {
        base::write_json_string(writer, "direct");
    }
}

// Writes all four members even at their defaults, although read_channel would fill them in.
void write_channel_fields(JsonWriter& writer, const Channel& channel) {
    base::write_json_integer_field(writer, "db", channel.db);
    base::write_json_integer_field(writer, "pan", channel.pan);
    base::write_json_bool_field(writer, "mute", channel.mute);
    base::write_json_bool_field(writer, "solo", channel.solo);
}

// The channels have no names in the text, so their order in the array is what identifies them.
void write_kit_mix_fields(JsonWriter& writer, const KitMix& kit) {
    writer.key("channels");
    writer.begin_array();
    for (const Channel& channel : kit.channels) {
        writer.begin_object();
        write_channel_fields(writer, channel);
        writer.end_object();
    }
    writer.end_array();
}

void write_sound_fields(JsonWriter& writer, const Sound& sound) {
    writer.key("patch");
    write_sound_patch(writer, sound.patch);
    base::write_json_bool_field(writer, "bypass", sound.bypass);
    write_object_field(writer, "kit", [&] { write_kit_mix_fields(writer, sound.kit); });
}

void write_shaping_fields(JsonWriter& writer, const Shaping& shaping) {
    base::write_json_f32_field(writer, "balance", shaping.balance);
    base::write_json_f32_field(writer, "ring", shaping.ring);
}

void write_beats_fields(JsonWriter& writer, const Beats& beats) {
    base::write_json_integer_field(writer, "first", beats.first);
    base::write_json_integer_field(writer, "end", beats.end);
}

void write_variation_fields(JsonWriter& writer, const Variation& variation) {
    write_object_field(writer, "beats", [&] { write_beats_fields(writer, variation.beats); });
    base::write_json_integer_field(writer, "take", variation.take);
}

// Leaves out three members where absence reads back as the same value: style when none is chosen,
// sound when it is the default, variations when there are none. The members that are written
// follow the order of settings_keys.
void write_settings_fields(JsonWriter& writer, const Settings& settings) {
    base::write_json_string_field(writer, "chart", settings.chart);
    base::write_json_integer_field(writer, "bpm", settings.bpm);
    base::write_json_u8_field(writer, "scene", settings.scene);
    if (settings.style) {
        writer.key("style");
        write_builtin_style(writer, *settings.style);
    }
    base::write_json_f32_field(writer, "density", settings.density);
    base::write_json_f32_field(writer, "effort", settings.effort);
    writer.key("hand");
    write_hand_position(writer, settings.hand);
    write_object_field(writer, "shaping", [&] { write_shaping_fields(writer, settings.shaping); });
    // One change is enough to write the whole sound: with only bypass set, the patch and all six
    // channels appear too.
    if (!is_default_sound(settings.sound)) {
        write_object_field(writer, "sound", [&] { write_sound_fields(writer, settings.sound); });
    }
    base::write_json_integer_field(writer, "take", settings.take);
    if (!settings.variations.empty()) {
        writer.key("variations");
        writer.begin_array();
        for (const Variation& variation : settings.variations) {
            writer.begin_object();
            write_variation_fields(writer, variation);
            writer.end_object();
        }
        writer.end_array();
    }
}

void write_document_fields(JsonWriter& writer, const Document& document) {
    base::write_json_integer_field(writer, "version", document.version);
    writer.key("role");
    write_part_role(writer, document.role);
    writer.key("takes");
    writer.begin_array();
    for (const Settings& take : document.takes) {
        writer.begin_object();
        write_settings_fields(writer, take);
        writer.end_object();
    }
    writer.end_array();
    base::write_json_bool_field(writer, "alternate", document.alternate);
    base::write_json_f32_field(writer, "level", document.level);
    base::write_json_bool_field(writer, "follow", document.follow);
}

std::expected<std::string, std::string> serialize_document(const Document& document, const PartProfile& profile) {
    // Nothing is written for a document that fails, and the caller gets the validation message
    // unchanged.
    if (auto valid = validate_document(document, profile); !valid) return std::unexpected(valid.error());
    JsonWriter writer;
    writer.begin_object();
    write_document_fields(writer, document);
    writer.end_object();
    return writer.take();
}

std::expected<Document, std::string> parse_document(std::string_view bytes, const PartProfile& profile) {
    // Checked before parsing, so the work on oversized input stays small. Text of exactly the
    // maximum size passes.
    if (bytes.size() > max_document_json_bytes) return std::unexpected("File too large");
    const auto tree = detail::parse_json_tree(bytes);
    if (!tree) return std::unexpected(tree.error());
    RecordReader reader;
    Document document = detail::read_document(reader, *tree);
    // This must come before validation: a failed read leaves a partly filled document, and
    // validating it could replace the reader's message with a misleading one.
    if (!reader.ok()) return std::unexpected(reader.error());
    if (auto valid = validate_document(document, profile); !valid) return std::unexpected(valid.error());
    return document;
}

}  // namespace tarvel::player
