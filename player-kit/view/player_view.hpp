#pragma once
// The read-only picture of the player that every panel receives each frame. The shell builds it
// from the Player before the page is drawn; panels read it and never keep it past the frame.
// Nothing here knows the GUI toolkit, so the shell, the plug-in and tests build it headless.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "olvan-kit/text/catalog.hpp"
#include "player-core/document/document.hpp"
#include "player-core/parts/score/prepared_score.hpp"
#include "player-kit/view/insert_status_view.hpp"

namespace tarvel::player_kit {

// 2 is the player's own performance (every view of this product); 0 and 1 are a part scope, one
// part of a score a host owns, without and with new takes allowed.
enum class ViewKind : std::uint8_t { part_scope_fixed = 0, part_scope_takes = 1, own_performance = 2 };

// The three texts a part-scope view carries; empty in the player's own performance.
struct PartScopeTexts {
    std::string edit_target;  // the part being edited
    std::string host_style;
    std::string part_status;

    bool operator==(const PartScopeTexts&) const = default;
};

// An opaque colour as three bytes.
struct AccentColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const AccentColour&) const = default;
};

struct PlayerView {
    player::PartProfile profile = player::drum_part_profile;
    player::PartRole role = player::PartRole::Drums;
    ViewKind kind = ViewKind::own_performance;
    PartScopeTexts part_scope;

    // The product's identity: constant texts and its accent colour.
    std::string_view display_name;
    std::string_view model_label;
    AccentColour accent;

    olvan::TextCatalog catalog;  // the player catalog in the kit's active language

    std::shared_ptr<const player::PreparedScore> score;
    double position_beats = 0.0;

    std::string_view status_key;  // a catalog key of static storage; empty for none

    std::optional<float> host_tempo;  // present only when the host reports a tempo above 0
    float meter = 0.0f;               // the output meter's level

    std::optional<InsertStatusView> insert;

    bool playing = false;
    bool busy = false;  // an edit awaits its worker result or a file job runs
    bool follow_host = false;
    bool plugin_mode = false;  // the plug-in build draws the status strip inside the instrument
    bool device_error = false;
    bool dark_mode = true;  // the current toolkit style's dark flag
};

// True for the player's own performance; panels test nothing else of the kind.
[[nodiscard]] constexpr bool is_own_performance(const PlayerView& view) {
    return view.kind == ViewKind::own_performance;
}

// The part role as its byte (0 piano, 1 bass, 2 drums, 3 guitar), the index of per-role tables.
[[nodiscard]] constexpr std::size_t role_index(player::PartRole role) { return static_cast<std::size_t>(role); }

}  // namespace tarvel::player_kit
