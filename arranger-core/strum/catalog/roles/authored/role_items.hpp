#pragma once
// The unit of every authored strum pattern and figure (which strings sound, on which sixteenth, in
// which direction), the compact text the tables are written in, the role's adjustment to the
// playing mode's texture class and the choice of sounding strings of a role on a concrete voicing.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "arranger-core/strum/performance/guitar_performance.hpp"

namespace tarvel::arranger {

// One authored stroke. Roles: 0 all sounding strings, 1 the top strings, 2 the middle pair, 3 one
// string chosen by the argument (0 lowest ... 5 highest), 4 the bass string on the root or fifth.
struct RoleItem {
    std::uint8_t upstroke = 0;
    std::uint8_t accent = 0;
    std::uint8_t anchor = 0;  // fixed by the pattern, exempt from random variation
    std::uint8_t role = 0;
    std::uint8_t role_arg = 0;
    std::uint8_t position = 0;  // pulse index x 4 + sixteenth within the pulse

    bool operator==(const RoleItem&) const = default;
};

// A pattern or figure: at most twelve items, held inline so tables stay constant data.
struct RoleItems {
    static constexpr std::size_t capacity = 12;
    std::array<RoleItem, capacity> items{};
    std::uint8_t count = 0;

    [[nodiscard]] constexpr std::span<const RoleItem> view() const { return {items.data(), count}; }
    [[nodiscard]] constexpr const RoleItem* begin() const { return items.data(); }
    [[nodiscard]] constexpr const RoleItem* end() const { return items.data() + count; }
    consteval void push(const RoleItem& item) {
        if (count == capacity) throw "role list capacity";
        items[count++] = item;
    }
    bool operator==(const RoleItems& other) const { return std::ranges::equal(view(), other.view()); }
};

namespace detail {
// The dot-separated byte fields of one compact item ("0.1.1.0.0.0"); a malformed table fails to
// compile because these run only at compile time.
template <std::size_t Fields>
consteval std::array<std::uint8_t, Fields> parse_fields(std::string_view item) {
    std::array<std::uint8_t, Fields> fields{};
    std::size_t field = 0;
    unsigned value = 0;
    bool digits = false;
    for (char c : item) {
        if (c == '.') {
            if (!digits || field + 1 >= Fields) throw "malformed compact item";
            fields[field++] = static_cast<std::uint8_t>(value);
            value = 0;
            digits = false;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
            digits = true;
        } else {
            throw "malformed compact item";
        }
    }
    if (!digits || field + 1 != Fields) throw "malformed compact item";
    fields[field] = static_cast<std::uint8_t>(value);
    return fields;
}

// Calls `make` with the fields of every space-separated item of `text`.
template <std::size_t Fields, typename Make>
consteval RoleItems parse_items(std::string_view text, Make make) {
    RoleItems list;
    std::size_t start = 0;
    while (start < text.size()) {
        if (text[start] == ' ') {
            ++start;
            continue;
        }
        std::size_t stop = text.find(' ', start);
        if (stop == std::string_view::npos) stop = text.size();
        list.push(make(parse_fields<Fields>(text.substr(start, stop - start))));
        start = stop;
    }
    return list;
}
}  // namespace detail

// Role items written upstroke.accent.anchor.role.argument.position, as the authored tables are.
consteval RoleItems role_items(std::string_view text) {
    return detail::parse_items<6>(
        text, [](std::array<std::uint8_t, 6> f) { return RoleItem{f[0], f[1], f[2], f[3], f[4], f[5]}; });
}

// One sounding string as a stroke plays it.
struct StringFret {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;  // 0 = open

    bool operator==(const StringFret&) const = default;
};

// Which strings of a voicing a stroke asks for; `reverse` plays them top-down (an upstroke).
struct RoleRequest {
    std::uint8_t role = 0;
    std::uint8_t role_arg = 0;
    std::uint8_t reverse = 0;
};

// The playing mode without an explicit catalogue mode; roles stay as authored.
inline constexpr std::uint8_t unchanged_texture_mode = 8;

// The texture class of a playing mode: with bits 1 and 2 both set (fixed figures) it is
// (mode AND 1) OR 4, otherwise the mode itself.
[[nodiscard]] constexpr std::uint8_t texture_class(std::uint8_t playing_mode) {
    return (playing_mode & 6) == 6 ? static_cast<std::uint8_t>((playing_mode & 1) | 4) : playing_mode;
}

// A role and argument adjusted to the source's texture class (single-string classes pick one
// string, strummed classes strum the whole chord); playing mode 8 keeps them as authored.
[[nodiscard]] std::pair<std::uint8_t, std::uint8_t> adjust_role_for_texture(const GuitarSourceRecord& source,
                                                                            std::uint8_t role, std::uint8_t role_arg);

// The sounding (non-muted) strings of a voicing, lowest first.
[[nodiscard]] std::vector<StringFret> sounding_strings(const fret::SixStringVoicing& voicing);

// The first string above the lowest whose pitch lies an octave (or octaves) or a fifth above the
// lowest sounding pitch.
[[nodiscard]] std::optional<StringFret> find_string_on_root_or_fifth(const SixStringPitches& pitches,
                                                                     std::span<const StringFret> strings_above_lowest,
                                                                     std::uint8_t lowest_pitch);

// The strings a role sounds on the span's voicing, in sweep order.
[[nodiscard]] std::vector<StringFret> role_strings(const HarmonicSpan& entry, const RoleRequest& request);

}  // namespace tarvel::arranger
