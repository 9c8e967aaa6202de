// Feeds arbitrary bytes to the document reader and the performance-file loader, for the drum
// profile and a profile that may carry an insert. Nothing may crash, and whatever reads must write
// back to bytes that read as the same document (and, for a file, the same insert state).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "player-core/document/document_json.hpp"
#include "player-core/document/performance_file.hpp"
#include "test-support/document/test_profiles.hpp"

namespace {

using namespace tarvel::player;

constexpr const PartProfile& keys_profile = tarvel::test_support::keys_test_profile;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void check_document(std::string_view bytes, const PartProfile& profile) {
    const auto document = parse_document(bytes, profile);
    if (!document) return;
    const auto json = serialize_document(*document, profile);
    check(json.has_value());
    const auto again = parse_document(*json, profile);
    check(again.has_value() && *again == *document);
}

void check_file(std::string_view bytes, const PartProfile& profile) {
    const auto file = load_performance_file(bytes, profile);
    if (!file) return;
    const auto saved = save_performance_file(*file, profile);
    check(saved.has_value());
    const auto again = load_performance_file(*saved, profile);
    check(again.has_value() && *again == *file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const PartProfile* profile : {&drum_part_profile, &keys_profile}) {
        check_document(bytes, *profile);
        check_file(bytes, *profile);
    }
    return 0;
}
