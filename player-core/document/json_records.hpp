#pragma once
// Reading records from a JSON tree by the document format's rules: a record is an object or an
// array of its values in key order; absent values take their defaults or fail; integers must be
// whole and in range; names are exact strings or single-key objects. The first error is kept and
// every later read gives a neutral value, so a record reader reads straight through and checks once.

#include <array>
#include <concepts>
#include <cstddef>
#include <expected>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base-core/json_tree.hpp"

namespace tarvel::player::detail {

using base::json_number_to_f32;
using base::JsonMember;
using base::JsonValue;

// The JSON tree of a document's text. Only white space may stand around the text: a leading UTF-8
// byte-order mark, which the JSON reader itself would pass over, is refused.
[[nodiscard]] std::expected<JsonValue, std::string> parse_json_tree(std::string_view bytes);

// What a record does with keys it does not have.
enum class ExtraKeys : bool { Refuse, Skip };

// Reads the values of one document's records, keeping the first error it meets.
class RecordReader {
public:
    [[nodiscard]] bool ok() const { return error_.empty(); }
    [[nodiscard]] const std::string& error() const { return error_; }
    void fail(std::string message);

    // The values of a record's keys in key order; nullptr where absent.
    template <std::size_t N>
    std::array<const JsonValue*, N> fields(const JsonValue& record, const std::array<std::string_view, N>& keys,
                                           ExtraKeys extra) {
        std::array<const JsonValue*, N> values{};
        if (!ok()) return values;
        if (record.kind == JsonValue::Kind::Array) {
            if (record.items.size() > N) fail("too many values in a record array");
            for (std::size_t i = 0; i < record.items.size() && i < N; ++i) values[i] = &record.items[i];
        } else if (record.kind == JsonValue::Kind::Object) {
            for (const JsonMember& member : record.members) {
                const auto at = index_of(keys, member.key);
                if (at < N) {
                    values[at] = &member.value;
                } else if (extra == ExtraKeys::Refuse) {
                    fail("unknown key \"" + member.key + "\"");
                }
            }
        } else {
            fail("expected an object or an array");
        }
        return values;
    }

    // The value, or a "missing" error and nullptr.
    const JsonValue* required(const JsonValue* value, std::string_view key);

    // A required whole number in the range of T (no fraction, no exponent).
    template <std::integral T>
    T integer(const JsonValue* value, std::string_view key) {
        if (!required(value, key)) return T{};
        // Negative texts come as Integer, "-0" among them, which is a zero like any other.
        if (value->kind == JsonValue::Kind::Unsigned && std::in_range<T>(value->unsigned_value)) {
            return static_cast<T>(value->unsigned_value);
        }
        if (value->kind == JsonValue::Kind::Integer && std::in_range<T>(value->integer)) {
            return static_cast<T>(value->integer);
        }
        fail(std::string(key) + ": expected a whole number in range");
        return T{};
    }

    // A required number (its nearest float), boolean or string.
    float number(const JsonValue* value, std::string_view key);
    bool boolean(const JsonValue* value, std::string_view key);
    std::string string(const JsonValue* value, std::string_view key);
    // An array's items (empty on error).
    std::span<const JsonValue> array(const JsonValue* value, std::string_view key);
    // The index of a name given as "name" or {"name": null}; names.size() on error.
    std::size_t name(const JsonValue* value, std::string_view key, std::span<const std::string_view> names);

    // The position of `key` among `keys`, N when absent.
    template <std::size_t N>
    static std::size_t index_of(const std::array<std::string_view, N>& keys, std::string_view key) {
        for (std::size_t i = 0; i < N; ++i) {
            if (keys[i] == key) return i;
        }
        return N;
    }

private:
    std::string error_;
};

}  // namespace tarvel::player::detail
