#pragma once
// The kit's colour arithmetic, used by the theme and by every painter of the kit. Channels are
// computed in 32-bit floats, rounded half away from zero (or +0.5 and truncated where stated) and
// clamped to 0..255; colours are premultiplied.

#include "ui-toolkit/geometry.hpp"

namespace tarvel::olvan {

using ui::Color32;

// round(b·t + a·(1−t)) per colour channel, alpha 255: every mix inside the theme.
Color32 mix_color_opaque(Color32 a, Color32 b, float t);
// a·(1−t) + b·t + 0.5, clamped and truncated, alpha included: the painters' blend.
Color32 lerp_color32(Color32 a, Color32 b, float t);
// t clamped to 0..1; the mixed alpha decides: 0 transparent, 255 opaque, else re-premultiplied.
Color32 mix_color(Color32 a, Color32 b, float t);
// r, g, b moved toward black or white by t; the colour's alpha stays.
Color32 shade_toward_contrast(Color32 color, bool toward_black, float t);
// Premultiplied "over": top + bottom · (255 − top alpha) / 255, rounded and saturating.
Color32 lay_over(Color32 top, Color32 bottom);
// All four channels times f (c·f + 0.5, clamped, truncated).
Color32 scale_color(Color32 color, float f);
// The same in linear light: r, g, b decoded from sRGB, multiplied with alpha by f, encoded again;
// a glow made this way fades as light does rather than darkening the colour.
Color32 scale_color_linear(Color32 color, float f);

}  // namespace tarvel::olvan
