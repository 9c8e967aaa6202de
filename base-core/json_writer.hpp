#pragma once
// A compact JSON writer for texts whose exact bytes matter (documents, plug-in states, presets):
// no white space, keys in the caller's order, 32-bit floats in their shortest round-trip form.
// Members are written by the write_json_*_field functions; the writer places the commas.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel::base {

// A growing byte buffer with the comma state of the value being written.
class JsonWriter {
public:
    explicit JsonWriter(std::size_t reserved_bytes = 128) { text_.reserve(reserved_bytes); }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    // The key of the next member ("," unless it is the first, the key, ":").
    void key(std::string_view name);
    // A raw token (a number, true, false, null) as the next value.
    void token(std::string_view text);
    // A JSON string with the standard escapes as the next value.
    void string(std::string_view text);

    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] std::string take() { return std::move(text_); }

private:
    void separate();
    void open(char bracket);
    void close(char bracket);

    std::string text_;
    bool needs_comma_ = false;
};

// The text of a 32-bit float as documents write it: shortest round-trip digits, ".0" on whole
// numbers, "null" when not finite.
[[nodiscard]] std::string json_f32_text(float value);

// One value: a string with the standard escapes, a float as json_f32_text, true/false, a decimal.
void write_json_string(JsonWriter& writer, std::string_view text);
void write_json_f32(JsonWriter& writer, float value);
void write_json_bool(JsonWriter& writer, bool value);
void write_json_integer(JsonWriter& writer, std::int64_t value);

// One member of the object being written: "," unless first, the key, ":", the value.
void write_json_string_field(JsonWriter& writer, std::string_view key, std::string_view value);
void write_json_f32_field(JsonWriter& writer, std::string_view key, float value);
void write_json_bool_field(JsonWriter& writer, std::string_view key, bool value);
void write_json_u8_field(JsonWriter& writer, std::string_view key, std::uint8_t value);
void write_json_integer_field(JsonWriter& writer, std::string_view key, std::int64_t value);

}  // namespace tarvel::base
