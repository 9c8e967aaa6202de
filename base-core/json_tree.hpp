#pragma once
// A small JSON tree, read in one pass of our own (a text it refuses is read again through
// nlohmann-json's event interface, whose message says why), with the rules documents need and
// nlohmann's own tree lacks: a key given twice in one object is an error, number texts are kept so that a
// float is rounded once (text to 32-bit float), and nesting deeper than 128 levels is refused before
// it can exhaust memory, as are texts of more than 65536 values. Used by the document and
// performance-file readers, and by the plug-in probe's reply and bundle-file readers.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::base {

inline constexpr std::size_t max_json_depth = 128;
// A tree node costs about a hundred bytes (an object up to about seven hundred): without a
// budget, 8 MiB of "[{},{},..." would take gigabytes; with it, a tree stays under about 45 MB.
// Valid documents and files hold well under a thousand values.
inline constexpr std::size_t max_json_values = 65536;

struct JsonMember;

// One JSON value; only the fields of its kind are meaningful.
struct JsonValue {
    enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;          // Integer: a negative whole number
    std::uint64_t unsigned_value = 0;  // Unsigned: a non-negative whole number
    std::string text;                  // String: the contents; Float: the number as written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // in written order, keys distinct
};

// One member of an object: its key and value.
struct JsonMember {
    std::string key;
    JsonValue value;
};

// Reads one JSON text (white space around it allowed, nothing else after it).
[[nodiscard]] std::expected<JsonValue, std::string> parse_json_tree(std::string_view bytes);

// The nearest 32-bit float of a JSON number, rounded once from its text (overflow gives infinity,
// underflow zero, as IEEE rounding does).
[[nodiscard]] float json_number_to_f32(const JsonValue& number);

}  // namespace tarvel::base
