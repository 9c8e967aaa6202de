#pragma once
// The procedural "Instrument finish" textures the stages draw with: brushed bronze cymbals and a
// coated drum head (256 × 256), and for the neck stages two fretboard woods, two painted bodies
// with outline, binding and shadow, and a tortoiseshell pickguard (720 × 192). Each kind is
// generated once per context on first use, from a fixed seed in a fixed order, and cached in the
// toolkit memory under ("zavo-finish", kind); afterwards a draw is one lookup and one image.

#include <cstdint>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/painter.hpp"
#include "ui-toolkit/texture_store.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::player_kit {

// 0 guitar fretboard, 1 bass fretboard, 2 guitar body, 3 bass body, 4 crash cymbal, 5 hi-hat and
// ride cymbals, 6 drum heads, 7 bass pickguard.
using FinishKind = std::uint8_t;
inline constexpr FinishKind finish_kind_count = 8;

// The pixels of one kind, premultiplied, row by row from the top.
[[nodiscard]] ui::Image generate_finish_pixels(FinishKind kind);

// The wood of kinds 0 to 3 at horizontal fraction x, vertical fraction u and noise n (opaque).
[[nodiscard]] ui::Color32 finish_wood_colour(FinishKind kind, float x, float u, float n);

// Where a kind's texture handle is cached.
[[nodiscard]] ui::WidgetId finish_texture_id(FinishKind kind);

// The kind's texture, generated and uploaded on first use.
[[nodiscard]] ui::TextureHandle finish_texture(ui::Context& context, FinishKind kind);

// Draws the kind stretched over the rectangle, white tint.
void draw_instrument_finish(ui::Context& context, ui::Painter& painter, ui::Rect rect, FinishKind kind);

}  // namespace tarvel::player_kit
