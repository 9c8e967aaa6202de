/*
 * Loads and saves a performance file in its two forms: the bare document JSON, or a version 2
 * envelope that holds the document and an insert state. Loading tries the bare form first and
 * reads the bytes as an envelope only when that fails. Envelopes being loaded and all saves pass
 * through `check_performance_limits`, which validates the document by serializing it and then
 * judges the insert. The readers here check only the shape of the records.
 */
#include "player-core/document/performance_file.hpp"

#include <algorithm>
#include <array>

#include "base-core/base64.hpp"
#include "base-core/text.hpp"
#include "player-core/document/document_json.hpp"
#include "player-core/document/json_records.hpp"

namespace tarvel::player {
namespace {

using detail::ExtraKeys;
using detail::JsonValue;
using detail::RecordReader;

// The order is part of the format: `read_insert_state` picks fields by these positions, and an
// insert given as an array supplies its values in the same order.
constexpr std::array<std::string_view, 6> insert_keys = {
    "uid", "name", "vendor", "bypassed", "componentBase64", "controllerBase64"};
constexpr std::array<std::string_view, 3> envelope_keys = {"version", "performance", "insert"};
constexpr std::size_t max_insert_text_bytes = 256;

InsertState read_insert_state(RecordReader& reader, const JsonValue& value) {
    const auto fields = reader.fields(value, insert_keys, ExtraKeys::Refuse);
    return InsertState{
        .uid = reader.string(fields[0], "uid"),
        .name = reader.string(fields[1], "name"),
        .vendor = reader.string(fields[2], "vendor"),
        .bypassed = reader.boolean(fields[3], "bypassed"),
        .component_base64 = reader.string(fields[4], "componentBase64"),
        .controller_base64 = reader.string(fields[5], "controllerBase64"),
    };
}

Envelope read_envelope(RecordReader& reader, const JsonValue& value) {
    const auto fields = reader.fields(value, envelope_keys, ExtraKeys::Refuse);
    Envelope envelope;
    envelope.version = reader.integer<std::uint16_t>(fields[0], "version");
    // When this value is missing, the envelope keeps a default document and the error stays in the
    // reader, so the caller must check `ok()` before using the result.
    if (const JsonValue* document = reader.required(fields[1], "performance")) {
        envelope.performance = detail::read_document(reader, *document);
    }
    if (const JsonValue* insert = reader.required(fields[2], "insert")) {
        envelope.insert = read_insert_state(reader, *insert);
    }
    return envelope;
}

bool is_lowercase_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_display_text(std::string_view text) {
    return text.size() <= max_insert_text_bytes && base::is_valid_utf8(text) && !base::contains_control_character(text);
}

}  // namespace

bool insert_state_valid(const InsertState& insert, std::size_t limit_bytes) {
    // The order of the size tests matters: once the component text is known to fit, the
    // subtraction cannot wrap below zero. With a limit of 16 and 8 component bytes, 8 remain for
    // the controller text. The Base64 checks come last, so they only run on texts within the
    // limit.
    return insert.uid.size() == 32 && std::ranges::all_of(insert.uid, is_lowercase_hex) &&
           is_display_text(insert.name) && !base::is_blank(insert.name) && is_display_text(insert.vendor) &&
           insert.component_base64.size() <= limit_bytes &&
           insert.controller_base64.size() <= limit_bytes - insert.component_base64.size() &&
           base::check_base64(insert.component_base64).has_value() &&
           base::check_base64(insert.controller_base64).has_value();
}

// Returns the document's JSON alone even when there is an insert, so a caller that saves must
// still build the envelope. Document errors are reported before the size limit, and both before
// insert errors.
std::expected<std::string, std::string> check_performance_limits(const LoadedFile& file, const PartProfile& profile) {
    auto json = serialize_document(file.document, profile);
    if (!json) return json;
    if (json->size() > max_document_json_bytes) return std::unexpected("Performance too large");
    if (!file.insert) return json;
    // The drum product hosts no insert: a drum performance file is always a bare document.
    if (profile.part == PartRole::Drums || !insert_state_valid(*file.insert, max_insert_state_text_bytes)) {
        return std::unexpected("Invalid processor data");
    }
    return json;
}

std::expected<LoadedFile, std::string> load_performance_file(std::string_view bytes, const PartProfile& profile) {
    if (bytes.size() > max_performance_file_bytes) return std::unexpected("File too large");
    // The error of a failed bare parse is dropped. A bare document that was refused then fails as
    // an envelope too, because its other keys are unknown there, and ends with the general
    // message.
    if (auto document = parse_document(bytes, profile)) return LoadedFile{*std::move(document), std::nullopt};

    const auto tree = detail::parse_json_tree(bytes);
    if (!tree) return std::unexpected("Invalid performance file");
    RecordReader reader;
    Envelope envelope = read_envelope(reader, *tree);
    // Shape errors win over the version: an envelope of version 1 is reported as incompatible only
    // if the rest of it could be read.
    if (!reader.ok()) return std::unexpected("Invalid performance file");
    if (envelope.version != 2) return std::unexpected("Incompatible performance file");

    LoadedFile file{std::move(envelope.performance), std::move(envelope.insert)};
    if (auto checked = check_performance_limits(file, profile); !checked) return std::unexpected(checked.error());
    return file;
}

std::expected<std::string, std::string> save_performance_file(const LoadedFile& file, const PartProfile& profile) {
    auto json = check_performance_limits(file, profile);
    // Passes on either the error or, without an insert, the bare document JSON, which is already
    // the whole file.
    if (!json || !file.insert) return json;
    base::JsonWriter writer;
    writer.begin_object();
    write_envelope_fields(writer, Envelope{.version = 2, .performance = file.document, .insert = *file.insert});
    writer.end_object();
    // Applies the same limit as loading, so a file that was saved is not refused later for its
    // size.
    if (writer.text().size() > max_performance_file_bytes) return std::unexpected("File too large");
    return writer.take();
}

void write_insert_state_fields(base::JsonWriter& writer, const InsertState& insert) {
    base::write_json_string_field(writer, "uid", insert.uid);
    base::write_json_string_field(writer, "name", insert.name);
    base::write_json_string_field(writer, "vendor", insert.vendor);
    base::write_json_bool_field(writer, "bypassed", insert.bypassed);
    base::write_json_string_field(writer, "componentBase64", insert.component_base64);
    base::write_json_string_field(writer, "controllerBase64", insert.controller_base64);
}

// Opens and closes the two nested objects itself but leaves the outer one to the caller. The key
// names must match `envelope_keys`, since reading refuses unknown keys.
void write_envelope_fields(base::JsonWriter& writer, const Envelope& envelope) {
    base::write_json_integer_field(writer, "version", envelope.version);
    writer.key("performance");
    writer.begin_object();
    write_document_fields(writer, envelope.performance);
    writer.end_object();
    writer.key("insert");
    writer.begin_object();
    write_insert_state_fields(writer, envelope.insert);
    writer.end_object();
}

}  // namespace tarvel::player
