#include "base-core/json_tree.hpp"

#include "base-core/json_scanner.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

namespace tarvel::base {
namespace {

// Builds the tree from the parser's events; every open container sits on `open_`.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    JsonValue root;
    std::string error;

    bool null() override { return add(of(JsonValue::Kind::Null)) != nullptr; }
    bool boolean(bool value) override {
        JsonValue* added = add(of(JsonValue::Kind::Bool));
        if (added) added->boolean = value;
        return added != nullptr;
    }
    bool number_integer(number_integer_t value) override {
        JsonValue* added = add(of(JsonValue::Kind::Integer));
        if (added) added->integer = value;
        return added != nullptr;
    }
    bool number_unsigned(number_unsigned_t value) override {
        JsonValue* added = add(of(JsonValue::Kind::Unsigned));
        if (added) added->unsigned_value = value;
        return added != nullptr;
    }
    bool number_float(number_float_t, const string_t& text) override {
        JsonValue* added = add(of(JsonValue::Kind::Float));
        if (added) added->text = text;
        return added != nullptr;
    }
    bool string(string_t& value) override {
        JsonValue* added = add(of(JsonValue::Kind::String));
        // Taking the parser's buffer makes it grow again from nothing for the next string; only a
        // long text (an insert state) is worth taking rather than copying.
        if (added) added->text = value.size() < 65536 ? value : std::move(value);
        return added != nullptr;
    }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
    bool key(string_t& name) override {
        pending_key_ = std::move(name);
        return true;
    }
    bool end_object() override {
        if (detail::has_duplicate_key(open_.back()->members)) return fail("duplicate key");
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(JsonValue::Kind::Array); }
    bool end_array() override {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override {
        return fail(failure.what());
    }

private:
    static JsonValue of(JsonValue::Kind kind) {
        JsonValue value;
        value.kind = kind;
        return value;
    }

    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // The new value's place in the tree, or nullptr once the value budget is spent.
    JsonValue* add(JsonValue value) {
        if (++values_ > max_json_values) {
            fail("too many values");
            return nullptr;
        }
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        JsonValue& parent = *open_.back();
        if (parent.kind == JsonValue::Kind::Array) return &parent.items.emplace_back(std::move(value));
        return &parent.members.emplace_back(JsonMember{std::move(pending_key_), std::move(value)}).value;
    }

    bool open(JsonValue::Kind kind) {
        if (open_.size() >= max_json_depth) return fail("nesting too deep");
        JsonValue* added = add(of(kind));
        if (!added) return false;
        // Most records hold two to four members: one allocation instead of three growth steps.
        if (kind == JsonValue::Kind::Object) added->members.reserve(4);
        open_.push_back(added);
        return true;
    }

    std::vector<JsonValue*> open_;
    std::string pending_key_;
    std::size_t values_ = 0;
};

}  // namespace

std::expected<JsonValue, std::string> parse_json_tree(std::string_view bytes) {
    if (auto tree = detail::scan_json_tree(bytes)) return std::move(*tree);
    // Only a refused text comes here, and the scanner's refusal stands: nlohmann's parser reads it
    // again only to word the reason. nlohmann takes a NUL byte for the end of the text, so it accepts
    // a value that a NUL and anything at all follow; no byte but white space may follow the value.
    TreeBuilder builder;
    const bool parsed = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder,
                                                  nlohmann::json::input_format_t::json, true, false);
    if (parsed) return std::unexpected(std::string("a NUL byte after the value"));
    return std::unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
}

float json_number_to_f32(const JsonValue& number) {
    switch (number.kind) {
        case JsonValue::Kind::Integer:
            return static_cast<float>(number.integer);
        case JsonValue::Kind::Unsigned:
            return static_cast<float>(number.unsigned_value);
        case JsonValue::Kind::Float:
            break;
        default:
            return std::numeric_limits<float>::quiet_NaN();
    }
    const std::string_view text = number.text;
    float value = 0.0f;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure == std::errc{}) return value;
    const bool negative = text.starts_with('-');
    const float magnitude = detail::magnitude_at_least_one(text) ? std::numeric_limits<float>::infinity() : 0.0f;
    return negative ? -magnitude : magnitude;
}

}  // namespace tarvel::base
