/*
 * Computes round, shaded cap pictures and tiling grain pixel by pixel from nothing but a kind
 * number, so a kind gives the same pixels on each call. Drawing grain starts in
 * surface_material_texture, which cuts the rectangle into tiles and then asks rack_material for
 * the picture; that renders it on a miss and keeps it in the context's memory. Tiles and picture
 * both take their width from panel_surface_width and must go on agreeing.
 */
#include "olvan-studio-kit/surfaces/materials.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "olvan-kit/theme/colors.hpp"

namespace tarvel::olvan {
namespace {

// Radii are fractions of half the picture's side. `ridges` is a whole number of waves around the
// rim, so the outline closes where the angle jumps from pi to -pi.
struct CapLook {
    float top_radius;
    int ridges;
    std::uint32_t top;
    bool machined;
    bool soft;
    float base_offset;
};

// A row's index is its kind. skirt_color and the renderer's tests for kind 9 use the same numbers,
// so moving a row means changing them too.
constexpr std::array<CapLook, rack_material_count> cap_looks{{
    {0.74f, 29, 0x232426, false, true, -0.065f},
    {0.89f, 29, 0x232426, false, true, -0.065f},
    {0.62f, 11, 0xF4E0AE, false, false, -0.12f},
    {0.82f, 52, 0xECBD74, true, false, -0.12f},
    {0.82f, 52, 0xC7CBD0, true, false, -0.12f},
    {0.74f, 29, 0xFFEDD1, false, false, -0.12f},
    {0.74f, 52, 0x384150, true, true, -0.065f},
    {0.62f, 52, 0xB2B6B5, true, false, -0.12f},
    {0.89f, 52, 0xDC5133, false, false, -0.12f},
    {0.89f, 0, 0xBFC4C5, true, false, -0.12f},
    {0.89f, 11, 0x232426, false, true, -0.065f},
    {0.77f, 15, 0x257E74, false, true, -0.065f},
    {0.77f, 15, 0x852C46, false, true, -0.065f},
    {0.89f, 52, 0xED9B27, false, false, -0.12f},
    {0.68f, 21, 0xEEE2DC, false, false, -0.12f},
    {0.68f, 52, 0xCD8D65, true, false, -0.12f},
}};

Color32 skirt_color(RackMaterial kind) {
    switch (kind) {
        case 9:
            return ui::rgb(0xADB3B6);
        case 4:
        case 5:
        case 8:
        case 11:
        case 12:
        case 13:
        case 14:
            return ui::rgb(cap_looks[kind].top);
        default:
            return ui::rgb(0x202123);
    }
}

// The sign of c picks white or black and its size the distance: 0.25 goes a quarter of the way to
// white, -0.7 goes 70% to black.
Color32 shade(Color32 base, float c) {
    return c >= 0.0f ? lerp_color32(base, ui::rgb(0xFFFFFF), std::min(c, 1.0f))
                     : lerp_color32(base, ui::rgb(0x000000), std::min(-c, 1.0f));
}

// Premultiplied: the colour channels carry the alpha as well.
Color32 white_at(int alpha) {
    auto a = static_cast<std::uint8_t>(alpha);
    return {a, a, a, a};
}
Color32 black_at(int alpha) { return {0, 0, 0, static_cast<std::uint8_t>(alpha)}; }

// The grain's noise: a 32-bit linear congruential generator, one sample per step in -1..1.
class GrainNoise {
public:
    float next() {
        // Unsigned wrap-around serves as the modulus. The top byte is taken because the low bits
        // of such a generator repeat quickly; 0 maps to -1 and 255 to 0.992.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 24) / 128.0f - 1.0f;
    }

private:
    std::uint32_t state_ = 654313u;
};

ui::WidgetId material_id(std::string_view tag, std::uint8_t kind) {
    return ui::widget_id("studio-hardware").with(tag).with_number(kind);
}

}  // namespace

// Kinds 2 and 5 repeat every 6 pixels across: 96 holds 16 repeats, while 256 would cut one off at
// each seam.
int panel_surface_width(PanelSurface kind) { return kind == 2 || kind == 3 || kind == 5 ? 96 : 256; }

ui::Image render_rack_material(RackMaterial kind) {
    const CapLook& look = cap_looks[kind % rack_material_count];
    const Color32 top = ui::rgb(look.top), skirt = skirt_color(kind % rack_material_count);
    const float f = look.top_radius, e = static_cast<float>(look.ridges);
    ui::Image image{rack_material_size, rack_material_size, {}};
    image.pixels.resize(static_cast<std::size_t>(rack_material_size) * rack_material_size);
    for (int j = 0; j < rack_material_size; ++j) {
        for (int i = 0; i < rack_material_size; ++i) {
            // Pixel centres run from -0.993 to 0.993, y pointing down. The 68 is half of
            // rack_material_size and has to follow it.
            float x = (static_cast<float>(i) + 0.5f) / 68.0f - 1.0f, y = (static_cast<float>(j) + 0.5f) / 68.0f - 1.0f;
            float r = std::hypot(x, y), theta = std::atan2(y, x), edge = std::cos(e * theta);
            // The outline's radius at this angle stays below 1, at most 0.998, so no ridge is cut
            // off by the picture's edge. With 0 ridges the cosine is 1 and the outline a plain
            // circle.
            float h = look.ridges == 11 ? 0.96f + 0.038f * edge : 0.985f + 0.012f * edge;
            if (r >= h) continue;
            float m = -0.42f * x - 0.9f * y;
            float o = std::pow(std::cos(theta + 0.7f), 12.0f), jj = std::cos(theta - 0.9f);
            float c;
            Color32 b;
            // The zones are tested from the outside in: rim, groove, skirt, bevel, top. Kind 9's
            // groove must come before `r > f`, because its top radius is 0.89 and a pixel at 0.91
            // would otherwise be shaded as skirt.
            if (r > h - 0.035f) {
                c = 0.48f * m - 0.2f, b = skirt;
            } else if (kind == 9 && r >= 0.89f && r < 0.93f) {
                c = -0.7f, b = skirt;
            } else if (r > f) {
                c = 0.11f * o + 0.44f * m + 0.19f * edge - 0.2f, b = skirt;
            } else if (r > f - 0.045f) {
                c = 0.65f * m + 0.07f, b = top;
            } else if (look.machined) {
                float p = std::pow(jj, 6.0f);
                float d = kind == 9   ? -0.26f * std::sin(4.0f * theta + 0.35f) + 0.46f * o + 0.11f
                          : look.soft ? 0.09f * p + 0.18f * o - 0.19f
                                      : 0.19f * p + 0.49f * o - 0.19f;
                c = 0.037f * std::cos(95.0f * r) + 0.13f * m + d, b = top;
            } else {
                // Lightest near the centre: an offset of -0.12 leaves the colour there almost
                // unchanged (0.11 - 0.12), while -0.065 lifts it by 0.045.
                c = 0.15f * m + 0.11f * (1.0f - r) + look.base_offset, b = top;
            }
            image.pixels[static_cast<std::size_t>(j) * rack_material_size + i] = shade(b, c);
        }
    }
    return image;
}

ui::Image render_panel_surface(PanelSurface kind) {
    const int w = panel_surface_width(kind), h = panel_surface_height;
    ui::Image image{w, h, {}};
    image.pixels.resize(static_cast<std::size_t>(w) * h);
    GrainNoise noise;
    constexpr std::array<float, 3> woven{54, -44, -130};
    constexpr std::array<float, 4> across{26, 2, -56, -82};
    constexpr std::array<float, 3> down{32, -9, -66};
    for (int y = 0; y < h; ++y) {
        // One sample per row, then one per pixel; adding or skipping a draw changes all the grain
        // after it.
        float nr = noise.next();
        float s = nr;
        for (int x = 0; x < w; ++x) {
            float n = noise.next();
            // A running average along the row, which gives horizontal streaks. The weights add up
            // to 1, so s stays within the noise's range.
            s = 0.91f * s + 0.09f * n;
            float v = 0.0f;
            Color32& out = image.pixels[static_cast<std::size_t>(y) * w + x];
            switch (kind) {
                case 0:
                    v = 11.0f * n;
                    break;
                case 1:
                    v = 24.0f * s + 6.0f * n + 8.0f * nr;
                    break;
                case 2: {
                    // Blocks of 3 by 3 alternate like a chessboard between shading across and
                    // shading down: at (4, 1) the block sum is odd, so k is 1 and the thread adds
                    // -44.
                    int k = ((x / 3) + (y / 3)) % 2 == 0 ? x % 3 : y % 3;
                    v = 26.0f * n + woven[k];
                    break;
                }
                case 3:
                    v = 12.0f * n + across[x % 4] + down[y % 3];
                    break;
                case 4:
                    // The cosine makes one full turn over the width, so this wave meets itself at
                    // the seam between tiles.
                    v = 16.0f * std::sin(2.4f * std::cos(2.0f * std::numbers::pi_v<float> * x / w) + 1.76f * y +
                                         0.43f * n) +
                        12.0f * n + 60.0f * s + 12.0f * nr;
                    break;
                case 5: {
                    float dx = static_cast<float>(x % 6) - 2.5f, dy = static_cast<float>(y % 6) - 2.5f;
                    out = dx * dx + dy * dy < 4.0f           ? ui::rgb(0x08090A)
                          : std::abs(dx) < 1.8f && dy > 1.0f ? white_at(0x18)
                                                             : black_at(0x2D);
                    // Goes on to the next pixel; leaving the switch instead would overwrite this
                    // colour with the transparent result of v = 0.
                    continue;
                }
                default:
                    v = std::clamp(36.0f * s + 19.0f * n, -32.0f, 21.0f);
                    break;
            }
            // The cap at 255 comes before the narrowing to a byte, which would wrap larger values.
            out = v > 0.0f ? white_at(static_cast<int>(std::min(v, 255.0f)))
                           : black_at(static_cast<int>(std::min(-v, 255.0f)));
        }
    }
    return image;
}

std::shared_ptr<PrintImage> rack_material(ui::Context& context, std::string_view tag, std::uint8_t kind) {
    ui::WidgetId id = material_id(tag, kind);
    if (auto found = context.memory().get_temp<std::shared_ptr<PrintImage>>(id)) return *found;
    // Only the tag "surface" selects grain; other tags get a cap.
    ui::Image image = tag == "surface" ? render_panel_surface(kind % panel_surface_count)
                                       : render_rack_material(kind % rack_material_count);
    auto print = new_print_image("rack material", id.value, std::move(image));
    context.memory().insert_temp(id, print);
    return print;
}

std::vector<SurfaceTile> surface_tiles(PanelSurface kind, ui::Rect rect) {
    std::vector<SurfaceTile> tiles;
    // Must precede the casts below: converting a non-finite or huge float to int is undefined.
    if (!std::isfinite(rect.width()) || !std::isfinite(rect.height()) || !(rect.width() > 0) || !(rect.height() > 0))
        return tiles;
    auto w = static_cast<float>(panel_surface_width(kind)), h = static_cast<float>(panel_surface_height);
    int columns = static_cast<int>(std::ceil(rect.width() / w)), rows = static_cast<int>(std::ceil(rect.height() / h));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            ui::Vec2 min{rect.min.x + c * w, rect.min.y + r * h};
            // The last column and row stop at the rectangle, and the coordinates shrink with them:
            // 120 points over 96-wide tiles leave a second tile 24 wide that ends at 0.25.
            ui::Vec2 max{std::min(min.x + w, rect.max.x), std::min(min.y + h, rect.max.y)};
            tiles.push_back({{min, max}, {{0, 0}, {(max.x - min.x) / w, (max.y - min.y) / h}}});
        }
    }
    return tiles;
}

void surface_material_texture(ui::Context& context, PanelSurface kind, ui::Painter& painter, ui::Rect rect) {
    std::vector<SurfaceTile> tiles = surface_tiles(kind % panel_surface_count, rect);
    // Returning here keeps an empty rectangle from rendering and caching a picture.
    if (tiles.empty()) return;
    auto print = rack_material(context, "surface", kind % panel_surface_count);
    ui::TextureHandle texture = print_image_texture(*print, context, 1.0f);
    if (!texture) return;
    for (const SurfaceTile& tile : tiles) painter.image(texture->id, tile.rect, tile.uv, {255, 255, 255, 255});
}

}  // namespace tarvel::olvan
