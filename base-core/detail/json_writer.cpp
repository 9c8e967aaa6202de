/*
 * Builds compact JSON by appending to one string. A single flag, needs_comma_, carries the state
 * between calls: a finished value sets it, and the next value writes the comma and clears it.
 * Nothing here checks nesting, so the caller must match the brackets and follow each key inside an
 * object with one value.
 */
#include "base-core/json_writer.hpp"

#include <charconv>
#include <cmath>

#include "base-core/float_text.hpp"

namespace tarvel::base {

// Clearing the flag here is what leaves the first element after an opening bracket without a
// comma.
void JsonWriter::separate() {
    if (needs_comma_) text_.push_back(',');
    needs_comma_ = false;
}

void JsonWriter::open(char bracket) {
    separate();
    text_.push_back(bracket);
}

// No separate() here, or a comma would stand before the bracket. The closed container is itself a
// finished value, so a sibling after it needs one.
void JsonWriter::close(char bracket) {
    text_.push_back(bracket);
    needs_comma_ = true;
}

// The name is escaped and separated like any string. That sets the flag, which must be cleared
// again or the value would follow as ":,".
void JsonWriter::key(std::string_view name) {
    string(name);
    text_.push_back(':');
    needs_comma_ = false;
}

// The text goes in unescaped, so it must already be a valid JSON token such as a number, true or
// null.
void JsonWriter::token(std::string_view text) {
    separate();
    text_.append(text);
    needs_comma_ = true;
}

void JsonWriter::string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    separate();
    text_.push_back('"');
    for (const char c : text) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would count as below 0x20
        // and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                text_ += "\\\"";
                continue;
            case '\\':
                text_ += "\\\\";
                continue;
            case '\b':
                text_ += "\\b";
                continue;
            case '\f':
                text_ += "\\f";
                continue;
            case '\n':
                text_ += "\\n";
                continue;
            case '\r':
                text_ += "\\r";
                continue;
            case '\t':
                text_ += "\\t";
                continue;
            default:
                break;
        }
        if (byte < 0x20) {
            text_ += "\\u00";
            text_.push_back(hex[byte >> 4]);
            text_.push_back(hex[byte & 15]);
        } else {
            text_.push_back(c);
        }
    }
    text_.push_back('"');
    needs_comma_ = true;
}

std::string json_f32_text(float value) {
    // JSON has no spelling for NaN or the infinities.
    if (!std::isfinite(value)) return "null";
    std::string text = shortest_float_text(value);
    // A whole number keeps a fraction, so 1 is written as 1.0 and still reads as a float.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

void write_json_string(JsonWriter& writer, std::string_view text) { writer.string(text); }
void write_json_f32(JsonWriter& writer, float value) { writer.token(json_f32_text(value)); }
void write_json_bool(JsonWriter& writer, bool value) { writer.token(value ? "true" : "false"); }

void write_json_integer(JsonWriter& writer, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    writer.token(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void write_json_string_field(JsonWriter& writer, std::string_view key, std::string_view value) {
    writer.key(key);
    writer.string(value);
}

void write_json_f32_field(JsonWriter& writer, std::string_view key, float value) {
    writer.key(key);
    write_json_f32(writer, value);
}

void write_json_bool_field(JsonWriter& writer, std::string_view key, bool value) {
    writer.key(key);
    write_json_bool(writer, value);
}

// Widening to 64 bits makes the byte print as a number, not as a character.
void write_json_u8_field(JsonWriter& writer, std::string_view key, std::uint8_t value) {
    write_json_integer_field(writer, key, value);
}

void write_json_integer_field(JsonWriter& writer, std::string_view key, std::int64_t value) {
    writer.key(key);
    write_json_integer(writer, value);
}

}  // namespace tarvel::base
