/*
 * Checks the mapping from part to companion and the vendor-and-name rule, using table rows for the
 * second.
 */
#include "player-core/hosting/companions/catalogue/companion_catalogue.hpp"

#include <gtest/gtest.h>

namespace tarvel::player {
namespace {

TEST(CompanionCatalogue, PartsMapToTheirCompanions) {
    EXPECT_EQ(companion_for_part(PartRole::Keys), CompanionKind::Nemvar);
    EXPECT_EQ(companion_for_part(PartRole::Bass), CompanionKind::Gralvo);
    EXPECT_EQ(companion_for_part(PartRole::Guitar), CompanionKind::Fennor);
    EXPECT_EQ(companion_for_part(PartRole::Drums), std::nullopt);
    // The value 9 lies outside the catalogue's 0 to 4, so the search runs off the end and the
    // first record, Fennor, comes back.
    EXPECT_EQ(companion_product(static_cast<CompanionKind>(9)).slug, "fennor");
    EXPECT_EQ(companion_product(CompanionKind::Sorvan).display_name, "Sorvan");
}

TEST(CompanionCatalogue, MakerPluginNeedsTheCompanyAndAnAcceptedName) {
    struct Case {
        const char* vendor;
        const char* name;
        bool maker;
    };
    // "Morvek Software Ltd" and "Fennor Pro" prove that whole texts are compared, not prefixes;
    // "Gralvo" is a real product but not the one asked about.
    const Case cases[] = {
        {"Morvek Software", "Fennor", true},  {"  morvek software \t", "Fennor ", true},
        {"MORVEK SOFTWARE", "fennor", true},  {"Morvek Software Ltd", "Fennor", false},
        {"Morvek", "Fennor", false},          {"Morvek Software", "Fennor Pro", false},
        {"Morvek Software", "Gralvo", false}, {"Other", "Fennor", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_maker_plugin(companion_product(CompanionKind::Fennor), c.vendor, c.name), c.maker)
            << c.vendor << " / " << c.name;
    }
}

}  // namespace
}  // namespace tarvel::player
