#pragma once
// The maker's companion products: which plug-ins count as the guitar rig, the bass rig or the keys
// instrument of a part, and the rule that tells the maker's plug-ins from anyone else's. Constant data
// shared by the companion discovery and the local program scan.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "player-core/document/document.hpp"

namespace tarvel::player {

// The index of a product in the catalogue.
enum class CompanionKind : std::uint8_t { Fennor = 0, Gralvo = 1, Nemvar = 2, Pirrel = 3, Sorvan = 4 };

// What class of plug-in a product must be found as.
enum class CompanionClass : std::uint8_t { effect, instrument };

struct CompanionProduct {
    std::string_view slug;
    std::string_view display_name;
    std::string_view capitals_prefix;  // forms environment-variable names
    // The display name and the display name without spaces, both compared ignoring ASCII case.
    std::array<std::string_view, 2> accepted_names;
    CompanionKind kind;
    std::optional<PartRole> serves;
    CompanionClass plugin_class;
};

inline constexpr std::array<CompanionProduct, 5> companion_products{{
    {"fennor",
     "Fennor",
     "FENNOR",
     {"Fennor", "Fennor"},
     CompanionKind::Fennor,
     PartRole::Guitar,
     CompanionClass::effect},
    {"gralvo", "Gralvo", "GRALVO", {"Gralvo", "Gralvo"}, CompanionKind::Gralvo, PartRole::Bass, CompanionClass::effect},
    {"nemvar",
     "Nemvar",
     "NEMVAR",
     {"Nemvar", "Nemvar"},
     CompanionKind::Nemvar,
     PartRole::Keys,
     CompanionClass::instrument},
    {"pirrel", "Pirrel", "PIRREL", {"Pirrel", "Pirrel"}, CompanionKind::Pirrel, std::nullopt, CompanionClass::effect},
    {"sorvan", "Sorvan", "SORVAN", {"Sorvan", "Sorvan"}, CompanionKind::Sorvan, std::nullopt, CompanionClass::effect},
}};

inline constexpr std::string_view maker_company_name = "Morvek Software";
inline constexpr std::string_view maker_word = "Morvek";

// The record of a kind; an unknown kind value gives the first product's.
[[nodiscard]] const CompanionProduct& companion_product(CompanionKind kind);

// The companion of a part; the drum part has none.
[[nodiscard]] std::optional<CompanionKind> companion_for_part(PartRole part);

// True for the maker's own plug-in of this product: trimmed vendor equals the company name and the
// trimmed name one of the accepted names, both ignoring ASCII case.
[[nodiscard]] bool is_maker_plugin(const CompanionProduct& product, std::string_view vendor, std::string_view name);

// Equal after trimming white space at both ends, ignoring ASCII case (vendor comparisons).
[[nodiscard]] bool trimmed_equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace tarvel::player
