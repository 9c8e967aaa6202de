#pragma once
// Performance files: a bare document (no hosted insert) or an envelope that wraps the document with
// the hosted insert's saved state, and the limits both forms obey. Pure functions of their inputs;
// reading and writing the file itself is the file jobs' work.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base-core/json_writer.hpp"
#include "player-core/document/document.hpp"

namespace tarvel::player {

inline constexpr std::size_t max_performance_file_bytes = 8'388'608;
inline constexpr std::size_t max_insert_state_text_bytes = 8'388'608;

// A hosted insert instrument (its VST3 class) and its saved state texts.
struct InsertState {
    std::string uid;  // 32 lowercase hexadecimal digits
    std::string name;
    std::string vendor;
    bool bypassed = false;
    std::string component_base64;
    std::string controller_base64;

    bool operator==(const InsertState&) const = default;
};

// The file form with an insert (version 2).
struct Envelope {
    std::uint16_t version = 2;
    Document performance;
    InsertState insert;

    bool operator==(const Envelope&) const = default;
};

// What opening gives and saving takes.
struct LoadedFile {
    Document document;
    std::optional<InsertState> insert;

    bool operator==(const LoadedFile&) const = default;
};

// A bare document, else an envelope; "File too large", "Invalid performance file",
// "Incompatible performance file" or the limits' text.
[[nodiscard]] std::expected<LoadedFile, std::string> load_performance_file(std::string_view bytes,
                                                                           const PartProfile& profile);

// The file's bytes: the document's JSON alone, or the envelope when an insert is carried.
[[nodiscard]] std::expected<std::string, std::string> save_performance_file(const LoadedFile& file,
                                                                            const PartProfile& profile);

// The check every saved or opened performance passes (and the one to call for the plug-in state's
// limit): a valid document of at most 32768 bytes of JSON and a valid insert state where the part
// may carry one. Gives the document's JSON.
[[nodiscard]] std::expected<std::string, std::string> check_performance_limits(const LoadedFile& file,
                                                                               const PartProfile& profile);

// Uid, name and vendor texts, the Base64 texts' total length and their strict decoding.
[[nodiscard]] bool insert_state_valid(const InsertState& insert, std::size_t limit_bytes);

// The members of the two records, keys in field order (the caller opens and closes the object).
void write_insert_state_fields(base::JsonWriter& writer, const InsertState& insert);
void write_envelope_fields(base::JsonWriter& writer, const Envelope& envelope);

}  // namespace tarvel::player
