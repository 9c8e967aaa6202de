/*
 * Answers questions about companion products by linear search of the constant product table and by
 * comparing texts. A part leads to a kind, the kind to its record, and the vendor-and-name test
 * judges a plug-in against that record.
 */
#include "player-core/hosting/companions/catalogue/companion_catalogue.hpp"

#include <algorithm>

#include "base-core/text.hpp"

namespace tarvel::player {

const CompanionProduct& companion_product(CompanionKind kind) {
    const auto* found = std::ranges::find(companion_products, kind, &CompanionProduct::kind);
    return found != companion_products.end() ? *found : companion_products.front();
}

std::optional<CompanionKind> companion_for_part(PartRole part) {
    // Products that serve no part hold nullopt, which never equals an engaged optional, so Drums
    // passes them all and ends with no companion.
    const auto* found = std::ranges::find(companion_products, std::optional<PartRole>(part), &CompanionProduct::serves);
    if (found == companion_products.end()) return std::nullopt;
    return found->kind;
}

bool trimmed_equal_ignoring_case(std::string_view a, std::string_view b) {
    return base::equals_ignoring_ascii_case(base::trim_unicode_whitespace(a), base::trim_unicode_whitespace(b));
}

bool is_maker_plugin(const CompanionProduct& product, std::string_view vendor, std::string_view name) {
    return trimmed_equal_ignoring_case(vendor, maker_company_name) &&
           std::ranges::any_of(product.accepted_names,
                               [&](std::string_view accepted) { return trimmed_equal_ignoring_case(name, accepted); });
}

}  // namespace tarvel::player
