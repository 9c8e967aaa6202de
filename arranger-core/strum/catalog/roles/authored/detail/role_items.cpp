/*
 * Turns an abstract strum role into the actual strings of a chord. adjust_role_for_texture first
 * rewrites a role and its argument to suit the playing mode, and role_strings then resolves a role
 * against the strings that sound in a span. Resolution works on the list from sounding_strings,
 * which runs from the lowest string index upward, so "first", "last" and "middle" count sounding
 * strings and skip muted ones. An all-muted chord gives an empty result.
 */
#include "arranger-core/strum/catalog/roles/authored/role_items.hpp"

#include <algorithm>

#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {

namespace {

// One past the last style code: the styles occupy 0 to 53, so this value compares equal to none of
// them. It has to stay outside that range if styles are added.
constexpr std::uint8_t no_catalog_recipe = 54;

std::uint8_t catalog_recipe_code(const GuitarSourceRecord& source) {
    const auto& recipe = source.manifest.engine.catalogRecipe;
    return recipe ? static_cast<std::uint8_t>(*recipe) : no_catalog_recipe;
}

// Textures whose strummed classes keep a bass-string chord start instead of a full strum.
bool keeps_bass_string_start(const GuitarSourceRecord& source) {
    constexpr std::uint8_t textures[] = {2, 5, 7, 14, 16, 17, 18, 26};
    if (std::ranges::find(textures, source.texture) != std::end(textures)) return true;
    const std::uint8_t recipe = catalog_recipe_code(source);
    return recipe == static_cast<std::uint8_t>(BuiltinStyle::GarageRock) ||
           recipe == static_cast<std::uint8_t>(BuiltinStyle::BluesRock) ||
           recipe == static_cast<std::uint8_t>(BuiltinStyle::FolkRock);
}

}  // namespace

// Single-string classes replace chords with one string: role 0 becomes the lowest (3, 0) and role
// 1 the highest (3, 5), while role 2 changes only in class 5. Strummed classes go the other way
// and widen the single strings of role 3.
std::pair<std::uint8_t, std::uint8_t> adjust_role_for_texture(const GuitarSourceRecord& source, std::uint8_t role,
                                                              std::uint8_t role_arg) {
    const std::uint8_t mode = source.setup.playing_mode;
    if (mode == unchanged_texture_mode) return {role, role_arg};
    const std::uint8_t c = texture_class(mode);
    const bool single_string = c == 1 || c == 3 || c == 5;
    const bool strummed = c == 0 || c == 2 || c == 4;
    switch (role) {
        case 0:
            return single_string ? std::pair<std::uint8_t, std::uint8_t>{3, 0} : std::pair{role, role_arg};
        case 1:
            return single_string ? std::pair<std::uint8_t, std::uint8_t>{3, 5} : std::pair{role, role_arg};
        case 2:
            return c == 5 ? std::pair<std::uint8_t, std::uint8_t>{3, 2} : std::pair{role, role_arg};
        case 3:
            if (role_arg != 0) {
                if (!strummed) return {role, role_arg};
                // Arguments 1 and 2 lie in the lower half and become a full strum; 3 and above
                // become the upper-string role 1. The argument is passed on unchanged.
                return {static_cast<std::uint8_t>(role_arg > 2 ? 1 : 0), role_arg};
            }
            if (c == 0) return {0, 0};
            if (c == 2 || c == 4) {
                return keeps_bass_string_start(source) ? std::pair<std::uint8_t, std::uint8_t>{3, 0}
                                                       : std::pair<std::uint8_t, std::uint8_t>{0, 0};
            }
            return {3, 0};
        default:
            return {role, role_arg};
    }
}

std::vector<StringFret> sounding_strings(const fret::SixStringVoicing& voicing) {
    std::vector<StringFret> strings;
    for (std::size_t s = 0; s < fret::six_strings; ++s) {
        const fret::StringState& state = voicing.strings[s];
        if (state.kind == fret::StringKind::Muted) continue;
        strings.push_back({static_cast<std::uint8_t>(s), fret::is_fretted(state) ? state.fret : std::uint8_t{0}});
    }
    return strings;
}

// Returns the first match in string order, not the closest pitch. With a lowest pitch of 40, a
// string at 47 is 7 above and matches as a fifth, and 52 is 12 above and matches as an octave.
std::optional<StringFret> find_string_on_root_or_fifth(const SixStringPitches& pitches,
                                                       std::span<const StringFret> strings_above_lowest,
                                                       std::uint8_t lowest_pitch) {
    for (const StringFret& candidate : strings_above_lowest) {
        const StringPitch& sounding = pitches[candidate.string];
        if (sounding.present == 0 || sounding.pitch <= lowest_pitch) continue;
        // The check above has already dropped pitches at or below the lowest, so this difference
        // is positive and cannot wrap as unsigned.
        const unsigned above = sounding.pitch - lowest_pitch;
        if (above % 12 == 0 || above % 12 == 7) return candidate;
    }
    return std::nullopt;
}

std::vector<StringFret> role_strings(const HarmonicSpan& entry, const RoleRequest& request) {
    const std::vector<StringFret> all = sounding_strings(entry.voicing);
    const std::size_t count = all.size();
    std::vector<StringFret> chosen;
    // Leaving early protects the cases below, which compute count - 1 and read all.front().
    if (count == 0) return chosen;
    switch (request.role) {
        case 1: {
            // Takes the top two strings but leaves out the lowest, so a two-string chord yields
            // one string and a one-string chord yields none.
            const std::size_t take = std::min<std::size_t>(2, count - 1);
            chosen.assign(all.end() - static_cast<std::ptrdiff_t>(take), all.end());
            break;
        }
        case 2: {
            // Centres a pair, leaning low when the count is odd: six strings give indexes 2 and 3,
            // five give 1 and 2. A single string is returned alone.
            const std::size_t first = count >= 2 ? (count - 2) / 2 : 0;
            const std::size_t take = std::min<std::size_t>(2, count - first);
            chosen.assign(all.begin() + static_cast<std::ptrdiff_t>(first),
                          all.begin() + static_cast<std::ptrdiff_t>(first + take));
            break;
        }
        case 3: {
            // Scales argument 0 to 5 over the sounding strings, multiplying before dividing. With
            // four strings, argument 3 gives 3 * 3 / 5 = 1 and argument 5 gives the top index 3;
            // larger arguments are clamped to it.
            const std::size_t index = std::min<std::size_t>(std::size_t{request.role_arg} * (count - 1) / 5, count - 1);
            chosen.push_back(all[index]);
            break;
        }
        case 4: {
            const StringFret lowest = all.front();
            const auto higher = find_string_on_root_or_fifth(entry.pitches, std::span(all).subspan(1),
                                                             entry.pitches[lowest.string].pitch);
            chosen.push_back(higher.value_or(lowest));
            break;
        }
        default:
            chosen = all;
            break;
    }
    // Reversing comes last, so it changes only the sweep order and not which strings are chosen.
    if (request.reverse != 0) std::ranges::reverse(chosen);
    return chosen;
}

}  // namespace tarvel::arranger
