/*
 * Writes and reads the JSON text that carries a probe's result from the child to the parent. The
 * three writers share write_reply, which supplies the envelope and leaves the payload to a
 * callback. In the other direction parse_probe_reply first has decode_probe_reply check the shape,
 * then applies the rules on version, reported error and class count, and last builds the
 * descriptors. The inner readers report plain strings, which decode_probe_reply wraps as
 * InvalidReply, while an error the child itself sent becomes InspectionFailed.
 */
#include "vst3-host-core/discovery/detail/probe_reply.hpp"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include "base-core/json_tree.hpp"
#include "base-core/json_writer.hpp"

namespace tarvel::vst3host {
namespace {

using base::JsonMember;
using base::JsonValue;
using Kind = JsonValue::Kind;

// Writes {"version":1,"result":{"<variant>": then the payload, and closes both objects.
template <class Payload>
std::string write_reply(std::string_view variant, Payload&& payload) {
    base::JsonWriter writer;
    writer.begin_object();
    base::write_json_u8_field(writer, "version", probe_reply_version);
    writer.key("result");
    writer.begin_object();
    writer.key(variant);
    // The key has just been written, so the callback must write exactly one JSON value, and close
    // whatever it opens.
    payload(writer);
    writer.end_object();
    writer.end_object();
    return writer.take();
}

// The object's members by key, after checking that every key is known and each required one is
// there (repeats are refused by the tree reader).
template <std::size_t N>
std::expected<std::array<const JsonValue*, N>, std::string> object_fields(const JsonValue& value, std::string_view what,
                                                                          const std::array<std::string_view, N>& keys,
                                                                          std::size_t required) {
    if (value.kind != Kind::Object) return std::unexpected(fmt::format("{} must be an object", what));
    // The pointers lead into value, which must outlive the result. A slot left null means that the
    // key was absent.
    std::array<const JsonValue*, N> fields{};
    for (const JsonMember& member : value.members) {
        // A key's place in keys decides its slot, so members may come in any order: "vendor"
        // stands third in class_keys and lands in slot 2.
        const auto known = std::ranges::find(keys, member.key);
        if (known == keys.end()) return std::unexpected(fmt::format("unknown key \"{}\" in {}", member.key, what));
        fields[static_cast<std::size_t>(known - keys.begin())] = &member.value;
    }
    // Only the first entries of keys are required, so optional ones must be listed last, and
    // callers must test those for null.
    for (std::size_t i = 0; i < required; ++i) {
        if (fields[i] == nullptr) return std::unexpected(fmt::format("missing key \"{}\" in {}", keys[i], what));
    }
    return fields;
}

// Does not test for null: callers pass a required field, or an optional one they have already
// checked.
std::expected<std::string, std::string> text_of(const JsonValue* value, std::string_view key) {
    if (value->kind != Kind::String) return std::unexpected(fmt::format("\"{}\" must be a string", key));
    return value->text;
}

// The order is relied on below: the first five are required and follow the members of
// FactoryClass, and index 5 is the optional product id.
constexpr std::array<std::string_view, 6> class_keys{"uid",     "name",           "vendor",
                                                     "version", "sub_categories", "morvek_product_id"};

std::expected<FactoryClass, std::string> read_class(const JsonValue& value) {
    auto fields = object_fields(value, "a class", class_keys, 5);
    if (!fields) return std::unexpected(fields.error());
    std::array<std::string, 5> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto text = text_of((*fields)[i], class_keys[i]);
        if (!text) return std::unexpected(text.error());
        texts[i] = std::move(*text);
    }
    // Filled by position, so the members of FactoryClass and class_keys must stay in the same
    // order.
    FactoryClass entry{std::move(texts[0]), std::move(texts[1]), std::move(texts[2]),
                       std::move(texts[3]), std::move(texts[4]), std::nullopt};
    // An absent key and an explicit null both leave the product id unset; any other value must be
    // a string, and an empty one is kept as a value.
    if (const JsonValue* product = (*fields)[5]; product != nullptr && product->kind != Kind::Null) {
        auto text = text_of(product, class_keys[5]);
        if (!text) return std::unexpected(text.error());
        entry.morvek_product_id = std::move(*text);
    }
    return entry;
}

// Two layers of error: the outer one means that the reply is malformed, the inner one carries the
// message of a child that reported a failure in good form.
std::expected<std::expected<std::vector<FactoryClass>, std::string>, std::string> read_result(const JsonValue& value) {
    // Exactly one member, so a result with both "Ok" and "Err" is refused, and front() below has
    // something to return.
    if (value.kind != Kind::Object || value.members.size() != 1) {
        return std::unexpected(std::string("\"result\" must be an object with one key, \"Ok\" or \"Err\""));
    }
    const JsonMember& variant = value.members.front();
    if (variant.key == "Err") {
        auto text = text_of(&variant.value, "Err");
        if (!text) return std::unexpected(text.error());
        // Built in place as the inner layer; returning a plain std::unexpected here would make it
        // the outer error, and the child's message would pass for a malformed reply.
        return std::expected<std::vector<FactoryClass>, std::string>(std::unexpect, std::move(*text));
    }
    if (variant.key != "Ok") return std::unexpected(fmt::format("unknown result variant \"{}\"", variant.key));
    if (variant.value.kind != Kind::Array) return std::unexpected(std::string("\"Ok\" must be an array"));
    std::vector<FactoryClass> classes;
    classes.reserve(variant.value.items.size());
    for (const JsonValue& item : variant.value.items) {
        auto entry = read_class(item);
        // One bad class fails the whole reply, so a shortened list is never returned.
        if (!entry) return std::unexpected(entry.error());
        classes.push_back(std::move(*entry));
    }
    return classes;
}

std::expected<ProbeReply, std::string> read_reply(std::string_view bytes) {
    // The fields below point into this tree, so it has to live until the result has been copied
    // out.
    auto tree = base::parse_json_tree(bytes);
    if (!tree) return std::unexpected(tree.error());
    auto fields = object_fields(*tree, "the reply", std::array<std::string_view, 2>{"version", "result"}, 2);
    if (!fields) return std::unexpected(fields.error());
    const JsonValue& version = *(*fields)[0];
    // The range is checked before the cast, which would otherwise turn 257 into 1 and let it pass
    // as the supported version. A 2 gets through here and is refused in parse_probe_reply.
    if (version.kind != Kind::Unsigned || version.unsigned_value > 255) {
        return std::unexpected(std::string("\"version\" must be an unsigned 8-bit integer"));
    }
    auto result = read_result(*(*fields)[1]);
    if (!result) return std::unexpected(result.error());
    return ProbeReply{static_cast<std::uint8_t>(version.unsigned_value), std::move(*result)};
}

}  // namespace

std::vector<FactoryClass> to_factory_classes(const std::vector<PluginDescriptor>& descriptors) {
    std::vector<FactoryClass> classes;
    classes.reserve(descriptors.size());
    for (const PluginDescriptor& d : descriptors) {
        // Filled by position in the order of FactoryClass; the category and the two paths are left
        // out, as descriptors_from_classes puts them back.
        classes.push_back({d.uid, d.name, d.vendor, d.version, d.sub_categories, d.morvek_product_id});
    }
    return classes;
}

std::string write_probe_reply(const std::vector<FactoryClass>& classes) {
    return write_reply("Ok", [&](base::JsonWriter& writer) {
        writer.begin_array();
        for (const FactoryClass& entry : classes) {
            writer.begin_object();
            base::write_json_string_field(writer, "uid", entry.uid);
            base::write_json_string_field(writer, "name", entry.name);
            base::write_json_string_field(writer, "vendor", entry.vendor);
            base::write_json_string_field(writer, "version", entry.version);
            base::write_json_string_field(writer, "sub_categories", entry.sub_categories);
            // Written even when there is no product id, so each class has all six keys.
            writer.key("morvek_product_id");
            if (entry.morvek_product_id) {
                writer.string(*entry.morvek_product_id);
            } else {
                writer.token("null");
            }
            writer.end_object();
        }
        writer.end_array();
    });
}

std::string write_presets_reply(const std::vector<PresetEntry>& presets) {
    return write_reply("Ok", [&](base::JsonWriter& writer) {
        writer.begin_object();
        writer.key("presets");
        // The list is already JSON text, so it goes in as a raw token; string() would turn it into
        // one quoted string. Since "Ok" then holds an object, decode_probe_reply does not accept
        // this reply: it wants an array there.
        writer.token(write_preset_list(presets));
        writer.end_object();
    });
}

std::string write_error_reply(std::string_view message) {
    return write_reply("Err", [&](base::JsonWriter& writer) { writer.string(message); });
}

std::expected<ProbeReply, ScanError> decode_probe_reply(std::string_view bytes) {
    auto reply = read_reply(bytes);
    if (!reply) return std::unexpected(scan_error::InvalidReply{std::move(reply.error())});
    return std::move(*reply);
}

std::expected<std::vector<PluginDescriptor>, ScanError> descriptors_from_classes(
    const std::vector<FactoryClass>& classes, const std::filesystem::path& bundle,
    const std::filesystem::path& module) {
    std::vector<PluginDescriptor> descriptors;
    descriptors.reserve(classes.size());
    for (const FactoryClass& entry : classes) {
        // The parsed uid serves only as a check; the descriptor keeps the spelling the child sent.
        // The first bad one drops the descriptors built so far.
        if (auto uid = parse_class_uid(entry.uid); !uid) {
            return std::unexpected(scan_error::InvalidReply{uid.error().display()});
        }
        // Category and paths are the parent's own values, so a child cannot change which file a
        // descriptor points to.
        descriptors.push_back({
            .uid = entry.uid,
            .name = entry.name,
            .vendor = entry.vendor,
            .version = entry.version,
            .category = std::string(audio_module_class),
            .sub_categories = entry.sub_categories,
            .bundle_path = bundle,
            .module_path = module,
            .morvek_product_id = entry.morvek_product_id,
        });
    }
    return descriptors;
}

std::expected<std::vector<PluginDescriptor>, ScanError> parse_probe_reply(std::string_view bytes,
                                                                          const std::filesystem::path& bundle,
                                                                          const std::filesystem::path& module) {
    auto reply = decode_probe_reply(bytes);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // Tested only after the shape has been checked, so a reply of another version gets this text
    // only if it also fits the present layout; otherwise the error names the first mismatch.
    if (reply->version != probe_reply_version) {
        return std::unexpected(scan_error::InvalidReply{fmt::format("unsupported version {}", reply->version)});
    }
    // Must come before the size check, which reads the class list that an error reply does not
    // have.
    if (!reply->result) return std::unexpected(scan_error::InspectionFailed{std::move(reply->result.error())});
    // A list of exactly max_probe_classes is accepted. The parent keeps this limit itself and does
    // not rely on the child having counted.
    if (reply->result->size() > max_probe_classes) {
        return std::unexpected(scan_error::InvalidReply{"too many classes"});
    }
    return descriptors_from_classes(*reply->result, bundle, module);
}

}  // namespace tarvel::vst3host
