/*
 * Hashes texts and numbers into 64-bit FNV-1a ids, and folds an id to the 32 bits ImGui uses. Each
 * kind of id starts from its own seed, so a child, a numbered child and a pair made from like
 * parts differ. Saved ids depend on these steps.
 */
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::ui {
namespace {

constexpr std::uint64_t fnv_offset = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnv_prime = 0x100000001b3ull;

std::uint64_t mix_bytes(std::uint64_t h, const unsigned char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * fnv_prime;
    return h;
}

std::uint64_t mix_u64(std::uint64_t h, std::uint64_t v) {
    unsigned char bytes[8];
    // Lowest byte first by shifting, so the hash is the same on machines of either byte order.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    return mix_bytes(h, bytes, 8);
}

// Length first, so ("ab", "c") and ("a", "bc") differ.
std::uint64_t mix_text(std::uint64_t h, std::string_view text) {
    h = mix_u64(h, text.size());
    return mix_bytes(h, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace

WidgetId WidgetId::with(std::string_view text) const {
    return {mix_text(mix_u64(fnv_offset ^ 0x70617265ull, value), text)};
}

WidgetId WidgetId::with_number(std::uint64_t number) const {
    return {mix_u64(mix_u64(fnv_offset ^ 0x6e756d62ull, value), number)};
}

WidgetId widget_id(std::string_view text) { return {mix_text(fnv_offset, text)}; }

WidgetId widget_id_tuple(std::string_view first, std::string_view second) {
    return {mix_text(mix_text(fnv_offset ^ 0x7475706cull, first), second)};
}

std::uint32_t fold_to_imgui_id(WidgetId id) {
    // Both halves count: 0x0000000100000001 folds to 0, which becomes 1.
    auto folded = static_cast<std::uint32_t>(id.value ^ (id.value >> 32));
    return folded == 0 ? 1u : folded;
}

}  // namespace tarvel::ui
