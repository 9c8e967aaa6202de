/*
 * Builds style registry errors and gives them two text forms, one for display and one for
 * debugging. Errors fall into two groups: the schema version kinds fill found and supported and
 * leave text empty, the others fill text and leave both numbers zero. The builders keep to that
 * split, and the formatters rely on it when they choose which fields to print. An error put
 * together by hand must fill the same fields, or its text will show blanks or zeros.
 */
#include "arranger-core/style/id_and_errors/style_registry_error.hpp"

#include <fmt/format.h>

#include <utility>

#include "arranger-core/style/id_and_errors/style_id.hpp"

namespace tarvel::arranger {

namespace {

using Kind = StyleRegistryError::Kind;

// Shared builder for the kinds that carry text. It takes the string by value and moves it, so a
// caller that gives up its string pays for no copy.
StyleRegistryError text_error(Kind kind, std::string text) {
    return StyleRegistryError{.kind = kind, .text = std::move(text), .found = 0, .supported = 0};
}

// Gives the enumerator's name for the debug form; a value outside the enum reads as
// InvalidManifest, as it does in the display form.
std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::InvalidStyleId:
            return "InvalidStyleId";
        case Kind::UnsupportedSchemaVersion:
            return "UnsupportedSchemaVersion";
        case Kind::UnsupportedTimbreSchemaVersion:
            return "UnsupportedTimbreSchemaVersion";
        case Kind::InvalidManifest:
            return "InvalidManifest";
        case Kind::DuplicateStyleId:
            return "DuplicateStyleId";
        case Kind::UnknownStyleId:
            return "UnknownStyleId";
        case Kind::InvalidJson:
            return "InvalidJson";
    }
    return "InvalidManifest";
}

// Rust-style string debug form: quotes, with quote and backslash escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // The backslash is escaped as well as the quote, so a backslash in the text cannot be
        // taken for the start of an escape. For example, a"b comes out as "a\"b". Other
        // characters, line breaks included, pass through unchanged.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

// Keeps a copy of the whole rejected text, which the display form quotes.
StyleRegistryError invalid_style_id_error(std::string_view text) {
    return text_error(Kind::InvalidStyleId, std::string(text));
}

// Stores the supported maximum beside the version found, so the formatters need only the error
// itself. With a maximum of 2, version 3 prints as "schema version 3; maximum supported is 2".
StyleRegistryError unsupported_schema_version_error(std::uint32_t found) {
    return StyleRegistryError{
        .kind = Kind::UnsupportedSchemaVersion, .text = {}, .found = found, .supported = supported_manifest_schema};
}

// Works like the manifest version error but records the timbre schema's own maximum, which is a
// separate constant.
StyleRegistryError unsupported_timbre_schema_version_error(std::uint32_t found) {
    return StyleRegistryError{
        .kind = Kind::UnsupportedTimbreSchemaVersion, .text = {}, .found = found, .supported = supported_timbre_schema};
}

// Takes an owned string because messages are often put together by the caller, and moves it into
// the error.
StyleRegistryError invalid_manifest_error(std::string message) {
    return text_error(Kind::InvalidManifest, std::move(message));
}

StyleRegistryError duplicate_style_id_error(std::string_view id) {
    return text_error(Kind::DuplicateStyleId, std::string(id));
}

StyleRegistryError unknown_style_id_error(std::string_view id) {
    return text_error(Kind::UnknownStyleId, std::string(id));
}

StyleRegistryError invalid_json_error(std::string message) { return text_error(Kind::InvalidJson, std::move(message)); }

std::string format_style_registry_error(const StyleRegistryError& error) {
    switch (error.kind) {
        case Kind::InvalidStyleId:
            // The upper limit in the text comes from the constant that the id check uses, so the
            // message follows if the limit changes.
            return fmt::format(
                "invalid style id `{}`; use 1..={} UTF-8 bytes of lowercase ASCII letters, digits, "
                "'.', '_' or '-'",
                error.text, max_style_id_bytes);
        case Kind::UnsupportedSchemaVersion:
            return fmt::format("unsupported style manifest schema version {}; maximum supported is {}", error.found,
                               error.supported);
        case Kind::UnsupportedTimbreSchemaVersion:
            return fmt::format("unsupported style timbre schema version {}; maximum supported is {}", error.found,
                               error.supported);
        case Kind::InvalidManifest:
            return fmt::format("invalid style manifest: {}", error.text);
        case Kind::DuplicateStyleId:
            return fmt::format("style id `{}` is already registered", error.text);
        case Kind::UnknownStyleId:
            return fmt::format("unknown style id `{}`", error.text);
        case Kind::InvalidJson:
            return fmt::format("style manifest JSON is invalid: {}", error.text);
    }
    // Reached only for a kind outside the enum, since every case above returns.
    return fmt::format("invalid style manifest: {}", error.text);
}

std::string to_string(const StyleRegistryError& error) { return format_style_registry_error(error); }

// Prints the kind's name with its data: named numbers for the two version kinds, one quoted string
// for the rest. A third kind that uses the numbers would have to join this condition, or its debug
// text would show only the quoted text.
std::string debug_text(const StyleRegistryError& error) {
    if (error.kind == Kind::UnsupportedSchemaVersion || error.kind == Kind::UnsupportedTimbreSchemaVersion) {
        // Doubled braces are how fmt writes a literal brace, giving for example
        // "UnsupportedSchemaVersion { found: 3, supported: 2 }".
        return fmt::format("{} {{ found: {}, supported: {} }}", kind_name(error.kind), error.found, error.supported);
    }
    return fmt::format("{}({})", kind_name(error.kind), quoted(error.text));
}

}  // namespace tarvel::arranger
