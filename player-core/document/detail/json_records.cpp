/*
 * Turns JSON text into a tree and reads typed values out of it, keeping at most one error. A
 * reader method takes the pointer that `fields` found for a key, passes it through `required`,
 * then checks the value's kind. Because a stored error makes `required` return nullptr, later
 * reads fall through to neutral values, so a caller can read a whole record and test `ok()` once
 * before using the result.
 */
#include "player-core/document/json_records.hpp"

#include <cmath>

namespace tarvel::player::detail {

std::expected<JsonValue, std::string> parse_json_tree(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::unexpected("byte-order mark before the JSON text");
    return base::parse_json_tree(bytes);
}

void RecordReader::fail(std::string message) {
    // An empty `error_` means success, so an empty message is replaced; otherwise the failure
    // would go unnoticed.
    if (ok()) error_ = message.empty() ? std::string("invalid record") : std::move(message);
}

const JsonValue* RecordReader::required(const JsonValue* value, std::string_view key) {
    if (!ok()) return nullptr;
    if (value == nullptr) fail("missing key \"" + std::string(key) + "\"");
    return value;
}

float RecordReader::number(const JsonValue* value, std::string_view key) {
    if (!required(value, key)) return 0.0f;
    const float result = json_number_to_f32(*value);
    if (std::isnan(result)) fail(std::string(key) + ": expected a number");
    return result;
}

bool RecordReader::boolean(const JsonValue* value, std::string_view key) {
    if (!required(value, key)) return false;
    if (value->kind != JsonValue::Kind::Bool) fail(std::string(key) + ": expected true or false");
    return value->boolean;
}

std::string RecordReader::string(const JsonValue* value, std::string_view key) {
    if (!required(value, key)) return {};
    if (value->kind != JsonValue::Kind::String) fail(std::string(key) + ": expected a string");
    return value->text;
}

std::span<const JsonValue> RecordReader::array(const JsonValue* value, std::string_view key) {
    if (!required(value, key)) return {};
    if (value->kind != JsonValue::Kind::Array) {
        fail(std::string(key) + ": expected an array");
        return {};
    }
    return value->items;
}

std::size_t RecordReader::name(const JsonValue* value, std::string_view key, std::span<const std::string_view> names) {
    if (!required(value, key)) return names.size();
    // Stays null for a value of another shape, which skips the loop and fails. With the names "a"
    // and "b", both "b" and {"b": null} give 1, while {"b": 0} fails.
    const std::string* text = nullptr;
    if (value->kind == JsonValue::Kind::String) {
        text = &value->text;
    } else if (value->kind == JsonValue::Kind::Object && value->members.size() == 1 &&
               value->members.front().value.kind == JsonValue::Kind::Null) {
        text = &value->members.front().key;
    }
    for (std::size_t i = 0; text != nullptr && i < names.size(); ++i) {
        if (names[i] == *text) return i;
    }
    fail(std::string(key) + ": unknown name");
    return names.size();
}

}  // namespace tarvel::player::detail
