/*
 * Puts together a panel's look from a table row chosen by role, the view's accent and colours
 * shared by all roles.
 */
#include "player-kit/panel/shared/panel_look.hpp"

#include <array>

#include "player-kit/text/player_catalog.hpp"

namespace tarvel::player_kit {
namespace {

// The rows must stay in the order of role_index, since a row carries no role of its own.
struct RoleLook {
    std::uint32_t panel;
    olvan::RackMaterial cap;
};

// By part role: piano, bass, drums, guitar.
constexpr std::array<RoleLook, 4> role_looks{{
    {0x154E4A, 14},
    {0x183F59, 7},
    {0x713527, 3},
    {0x572D3D, 15},
}};

}  // namespace

PanelLook panel_look(const PlayerView& view) {
    // at throws for an index outside the four rows.
    const RoleLook& row = role_looks.at(role_index(view.role));
    return {
        .label_family = "barlow",
        .panel = ui::rgb(row.panel),
        .ink = ui::rgb(0xF4E6C7),
        .indicator = ui::rgb(0xFFB44B),
        .light = accent_colour(view),
        .cap = row.cap,
    };
}

std::string_view role_label(const PlayerView& view) { return olvan::catalog_text(view.catalog, role_key(view.role)); }

}  // namespace tarvel::player_kit
