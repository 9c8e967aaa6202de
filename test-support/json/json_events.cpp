/*
 * Turns JSON into a plain list of events, one after another, by two routes: nlohmann's streaming
 * parser over the raw text, and a walk over an already parsed base::JsonValue tree. Both use the
 * same tags and answer "refused" for a rejected document, so their strings can be compared
 * directly. A tag changed on one side must change on the other.
 */
#include "test-support/json/json_events.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace tarvel::test_support {
namespace {

// A handler that returns false stops the parse and makes sax_parse return false; this is how the
// recorder refuses input the parser itself would accept.
class EventRecorder final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::string events;

    bool null() override { return add("null"); }
    bool boolean(bool value) override { return add(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return add("i " + std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add("u " + std::to_string(value)); }
    // Records the number as written, not the double, so 1.50 stays "f 1.50" and rounding cannot
    // cause a difference. Integers too large for 64 bits arrive here as well.
    bool number_float(number_float_t, const string_t& text) override { return add("f " + text); }
    bool string(string_t& value) override { return add("s " + value); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        keys_.emplace_back();
        return add("{");
    }
    // A name already in the innermost set refuses the document: {"a":1,"a":2} fails, while
    // {"a":{"a":1}} passes because the inner object has its own set.
    bool key(string_t& name) override { return keys_.back().insert(name).second && add("k " + name); }
    bool end_object() override {
        keys_.pop_back();
        return add("}");
    }
    bool start_array(std::size_t) override { return add("["); }
    bool end_array() override { return add("]"); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool add(const std::string& event) {
        events += event + "\n";
        return true;
    }
    // One set of names per open object, innermost last; start_object pushes and end_object pops.
    std::vector<std::set<std::string>> keys_;
};

// Appends in document order, a container's opening mark before its contents, so an array of
// unsigned 1 and integer -2 gives "[", "u 1", "i -2", "]".
void write_events(const base::JsonValue& value, std::string& out) {
    using Kind = base::JsonValue::Kind;
    switch (value.kind) {
        case Kind::Null:
            out += "null\n";
            return;
        case Kind::Bool:
            out += value.boolean ? "true\n" : "false\n";
            return;
        case Kind::Integer:
            out += "i " + std::to_string(value.integer) + "\n";
            return;
        case Kind::Unsigned:
            out += "u " + std::to_string(value.unsigned_value) + "\n";
            return;
        case Kind::Float:
            out += "f " + value.text + "\n";
            return;
        case Kind::String:
            out += "s " + value.text + "\n";
            return;
        case Kind::Array:
            out += "[\n";
            for (const base::JsonValue& item : value.items) write_events(item, out);
            out += "]\n";
            return;
        case Kind::Object:
            out += "{\n";
            for (const base::JsonMember& member : value.members) {
                out += "k " + member.key + "\n";
                write_events(member.value, out);
            }
            out += "}\n";
            return;
    }
}

}  // namespace

std::string nlohmann_json_events(std::string_view text) {
    EventRecorder recorder;
    // The last two arguments make the parser demand that nothing follows the value and treat
    // comments as errors.
    const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &recorder,
                                                  nlohmann::json::input_format_t::json, true, false);
    // Events gathered before a failure are dropped, so where the parse stopped does not affect the
    // result.
    return parsed ? recorder.events : "refused";
}

std::string json_tree_events(const std::optional<base::JsonValue>& tree) {
    if (!tree) return "refused";
    std::string out;
    write_events(*tree, out);
    return out;
}

}  // namespace tarvel::test_support
