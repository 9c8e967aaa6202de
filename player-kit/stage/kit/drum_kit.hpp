#pragma once
// The drum kit seen from above: eight elements on stands, each glowing while it sounds, and the
// audition a touch on an element asks for: which note (the ride's bell, the open hi-hat and the
// snare's rim by where it is struck), how long and how hard (by the distance from the centre and the
// current effort).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "player-kit/panel/record/stage_record.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// One element of the kit, in drawing and hit-test order.
struct KitElement {
    std::uint8_t key;  // the General MIDI key that names it
    float x, y;        // centre: fractions of the kit width from its left, of the stage height from the top
    float radius;      // times the size unit
    std::array<std::uint8_t, 4> glow_keys;  // the keys that make it glow (0 unused)
    bool cymbal;
};
extern const std::array<KitElement, 8> kit_elements;

// The kit's place in a stage rectangle: width D = min(W, 3.23 H) centred, size unit O = min(H, 0.347 D).
struct KitGeometry {
    ui::Rect stage{};
    float width = 0.0f;  // D
    float unit = 0.0f;   // O
    ui::Vec2 centre_of(const KitElement& e) const;
    float radius_of(const KitElement& e) const { return e.radius * unit; }
};
[[nodiscard]] KitGeometry kit_geometry(ui::Rect stage);

// The element a point strikes (the last in table order when several overlap) and its audition.
struct KitStrike {
    std::size_t element = 0;
    sync::AuditionNote note{};
};
[[nodiscard]] std::optional<KitStrike> strike_kit(const KitGeometry& geometry, ui::Vec2 point, float effort);

// How strongly an element glows: the last contact's flash when it named one of the element's keys,
// or the velocity of its group's note sounding at the playhead, whichever is larger.
[[nodiscard]] float kit_glow(const KitElement& element, const StageRecord& record, const StageInput& input);

// Draws the kit and its pulse screens; a pointer over an element fills the input's hit.
void draw_drum_kit_stage(const ui::Region& region, ui::Painter& painter, ui::Rect stage, const StageRecord& record,
                         StageInput& input);

}  // namespace tarvel::player_kit
