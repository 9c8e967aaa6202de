/*
 * Computes pictures of instrument surfaces pixel by pixel and keeps them as textures in the
 * toolkit context. A draw asks for the texture; on a miss the pixels are generated, loaded and
 * remembered, and later draws find the handle. Generation walks the rows from the top and takes
 * one noise value per pixel, whether or not the pixel uses it, so the result depends only on the
 * kind. Discs are shaded by radius and angle, while the long pictures are either wood all over or
 * a body shape whose distance from an outline picks shadow, lines or surface.
 */
#include "player-kit/stage/finish/finish_texture.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base-core/invariant.hpp"

namespace tarvel::player_kit {
namespace {

// The loops divide by the literals 256, 720 and 192, which have to change together with these
// sizes.
constexpr int round_size = 256;
constexpr int long_width = 720;
constexpr int long_height = 192;
constexpr std::uint32_t seed = 19;
constexpr ui::Color32 transparent{0, 0, 0, 0};
constexpr ui::Color32 edge_line = ui::rgb(0x301D17);
constexpr ui::Color32 inner_line = ui::rgb(0x1C191A);

// The pseudo-random noise, advanced once per pixel in row-major order.
struct Noise {
    std::uint32_t state = seed;
    float next() {
        // The unsigned product wraps at 32 bits, and the upper 16 bits become a value from -0.5 up
        // to but not including 0.5. From seed 19 the first state is 1045530198, its upper half
        // 15953, and the result about -0.257.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 16) / 65536.0f - 0.5f;
    }
};

// The clamp comes before the cast because converting a float outside the range of the integer type
// is undefined in C++.
std::uint8_t channel(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f)); }

// Each channel times v, clamped and truncated; opaque.
ui::Color32 scale(ui::Color32 c, float v) {
    // For example 0xC48A40 times 1.5: red 294 is cut to 255, green becomes 207 and blue 96.
    return {channel(static_cast<float>(c.r) * v), channel(static_cast<float>(c.g) * v),
            channel(static_cast<float>(c.b) * v), 255};
}

// Round-half-up blend of every channel, alpha included.
ui::Color32 mix(ui::Color32 c, ui::Color32 d, float t) {
    auto blend = [t](std::uint8_t a, std::uint8_t b) {
        // The cast truncates, so the added 0.5 does the rounding: halfway between 10 and 11 is
        // 10.5, which becomes 11.
        return channel(static_cast<float>(a) * (1.0f - t) + static_cast<float>(b) * t + 0.5f);
    };
    return {blend(c.r, d.r), blend(c.g, d.g), blend(c.b, d.b), blend(c.a, d.a)};
}

float square(float v) { return v * v; }

ui::Color32 round_pixel(FinishKind kind, float x, float y, float a, float b, float n) {
    const float r = std::hypot(x, y);
    if (r > 1.0f) return transparent;
    if (kind == 6) {
        // The 14th power keeps the head even until close to the rim: it takes off about 0.07 at r
        // = 0.9 but 0.31 at r = 1. The last term darkens only the middle third of the radius.
        const float v = -0.31f * std::pow(r, 14.0f) + 0.1f * n + a - 0.065f * std::max(1.0f - 3.0f * r, 0.0f);
        return scale(ui::rgb(0xE3DBCA), v);
    }
    const ui::Color32 base = ui::rgb(kind == 4 ? 0xC48A40 : 0xD5A954);
    const float theta = std::atan2(y, x);
    const float bell = std::max(1.0f - square(r / 0.23f), 0.0f);
    // The doubled angle repeats every half turn, so the bright wedges lie opposite each other.
    // Near the centre the bell term twists them.
    const float ridge = std::cos(2.0f * theta + 0.89f + 0.96f * bell);
    const float grain = 0.07f * std::cos(462.0f * r) + 0.07f * std::sin(80.0f * r) + 0.12f * n;
    // The 13th power narrows the highlight: a ridge of 0.9 gives only 0.25. Its absolute value
    // also brightens the wedges where ridge is -1, but there the linear term works against it:
    // 0.48 - 0.19 instead of 0.48 + 0.19.
    const float v = 0.18f * bell + 0.48f * std::pow(std::fabs(ridge), 13.0f) + 0.19f * ridge +
                    0.11f * std::sin(4.1f * theta + 0.4f * r) + 0.86f + grain - b;
    const ui::Color32 pixel = scale(base, v);
    // The blend starts from 0 at ridge 0.65, so it has no visible seam, and reaches 0.42 at ridge
    // 1.
    return ridge > 0.65f ? mix(pixel, ui::rgb(0xFFF4CB), 1.2f * (ridge - 0.65f)) : pixel;
}

ui::Image round_kind(FinishKind kind) {
    ui::Image image{round_size, round_size, {}};
    image.pixels.reserve(static_cast<std::size_t>(round_size) * round_size);
    Noise noise;
    for (int j = 0; j < round_size; ++j) {
        // Dividing by 256 and not 255 puts pixel 128 exactly on 0; the last pixel is at about
        // 0.992.
        const float u = static_cast<float>(j) / 256.0f;
        const float y = 2.0f * u - 1.0f;
        const float a = 0.94f - 0.11f * y;
        const float b = 0.12f * y;
        for (int i = 0; i < round_size; ++i) {
            const float n = noise.next();
            const float x = 2.0f * (static_cast<float>(i) / 256.0f) - 1.0f;
            image.pixels.push_back(round_pixel(kind, x, y, a, b, n));
        }
    }
    return image;
}

// The outline x = e(y) of the body and pickguard shapes.
float outline(FinishKind kind, float y) {
    switch (kind) {
        case 2:
            return 0.143f + 0.31f * y * y + (y > 0.0f ? 0.225f * std::exp(-square(11.0f * (y - 0.346f))) : 0.0f);
        case 3: {
            const float c = y < 0.0f ? 0.265f : 0.174f;
            return 0.225f + 0.17f * std::exp(-square(14.0f * (std::fabs(y) - 0.328f))) -
                   c * std::exp(-square(10.0f * (std::fabs(y) - 0.538f)));
        }
        default:
            return 0.06f + 0.12f * y * y + 0.019f * std::cos(10.0f * y);
    }
}

// The smaller operand, the other one where an operand is not a number.
float min_number(float a, float b) {
    // std::min returns its first operand when a comparison with NaN fails, so its result would
    // depend on the order of the operands.
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

float shape_distance(FinishKind kind, float x, float y) {
    const float e = outline(kind, y);
    const float slope = 2.45f * (outline(kind, std::min(y + 0.002f, 0.5f)) - e) / 0.002f;
    // Dividing the horizontal gap by the length of the slope vector approximates the distance at
    // right angles to the outline, which keeps the lines about equally thick where it leans. A gap
    // of 0.010 at slope 1 counts as about 0.007.
    float d = (x - e) / std::sqrt(slope * slope + 1.0f);
    if (kind == 7) {
        const float oval =
            0.05f * (1.0f - std::min(std::pow((x - 0.54f) / 0.45f, 8.0f) + std::pow(y / 0.51f, 6.0f), 3.0f));
        const float band = 0.39f * (0.421f - 0.055f * std::sin(6.1f * x - 0.74f) - std::fabs(y));
        // Inside is positive, so the smallest distance keeps only what lies inside all three
        // shapes.
        d = min_number(min_number(d, oval), band);
    }
    return d;
}

ui::Color32 surface(FinishKind kind, float x, float y, float u, float n, float d) {
    ui::Color32 c;
    float depth;
    if (kind == 7) {
        const float w = 3.7f * std::cos(11.0f * u - 2.0f * x) + 2.8f * std::sin(16.0f * x + 5.0f * u);
        const float v =
            std::max(std::sin(4.0f * w + 101.0f * u) + std::cos(5.0f * w + 68.0f * x - 14.0f * u) + n, 0.0f);
        c = scale(ui::rgb(0x562A1C), 0.45f + 0.68f * v + 0.21f * n);
        depth = 0.25f;
    } else {
        c = finish_wood_colour(kind, x, u, n);
        depth = 0.67f;
        if (kind == 2) {
            // The red grows away from x = 0.64 on the middle row: none there, and about 58 % at
            // the same x with y = 0.5, where z is 0.8.
            const float z = std::min(1.0f, 0.65f * std::fabs(x - 0.64f) + 1.6f * std::fabs(y));
            c = mix(c, ui::rgb(0x711828), 0.91f * z * z);
        }
    }
    const float t = std::tanh(21.0f * (0.26f * x + u - 0.13f));
    // The rim shade fades with the square of this value and ends at d of about 0.18.
    const float rim = std::max(1.0f - 5.5f * d, 0.0f);
    c = scale(c, 1.05f - 0.27f * u - depth * rim * rim - 0.06f * t);
    // A broad slanted sheen, a thin line just inside the inner line, and a glint where t changes
    // sign. The weights add up to 0.68, so the blend never overshoots.
    const float light = 0.11f * std::exp(-square(10.0f * (x - 0.37f - 0.3f * u))) +
                        0.42f * std::exp(-square(208.0f * (d - 0.018f))) +
                        0.15f * std::max(1.0f - std::fabs(3.0f * t), 0.0f);
    return mix(c, ui::rgb(0xFFEFDA), light);
}

ui::Color32 shape_pixel(FinishKind kind, float x, float y, float u, float n) {
    const float d = shape_distance(kind, x, y);
    if (d < -0.016f) return transparent;
    // The shadow is black with falling alpha: 191 at the edge, 95 at d = -0.008 and 0 at -0.016.
    // The tests run from outside to inside, so each needs only its upper bound.
    if (d < 0.0f) return {0, 0, 0, channel((d / 0.016f + 1.0f) * 191.0f)};
    if (d < 0.003f) return edge_line;
    if (d < 0.009f) return ui::rgb(kind == 3 ? 0x9FD8C7 : 0xF5DEAE);
    if (d < 0.012f) return inner_line;
    return surface(kind, x, y, u, n, d);
}

ui::Image long_kind(FinishKind kind) {
    ui::Image image{long_width, long_height, {}};
    image.pixels.reserve(static_cast<std::size_t>(long_width) * long_height);
    Noise noise;
    const bool wood = kind <= 1;
    for (int j = 0; j < long_height; ++j) {
        const float u = static_cast<float>(j) / 192.0f;
        const float y = u - 0.5f;
        for (int i = 0; i < long_width; ++i) {
            const float n = noise.next();
            const float x = static_cast<float>(i) / 720.0f;
            image.pixels.push_back(wood ? finish_wood_colour(kind, x, u, n) : shape_pixel(kind, x, y, u, n));
        }
    }
    return image;
}

}  // namespace

ui::Color32 finish_wood_colour(FinishKind kind, float x, float u, float n) {
    // h bends the grain by at most 0.042 of the height, about 8 of the 192 rows.
    const float h = 0.033f * std::sin(1.3f * u + 3.4f * x) + 0.009f * std::sin(11.0f * u + 10.8f * x);
    const float m = 58.0f * (u + h);
    const float r = std::sin(std::sin(2.2f * u + 0.86f * x) + m);
    const float q = std::sin(7.3f * r + 6.7f * m);
    float v = 0.9f + 0.055f * r + 0.075f * q + 0.13f * n;
    std::uint32_t base;
    switch (kind) {
        case 0:
            v += 0.1f * std::sin(8.0f * x + 19.0f * m), base = 0x694432;
            break;
        case 1:
            v += 0.04f * std::cos(4.0f * x + 39.0f * u), base = 0xE5B769;
            break;
        case 2: {
            const float c = std::sin(8.0f * std::sin(3.0f * x + 2.3f * u) + 89.0f * x + 8.0f * h);
            v += 0.15f * c + 0.08f * std::cos(2.9f * c), base = 0xD17329;
            break;
        }
        default:
            v += 0.08f * std::sin(12.0f * h + 88.0f * x), base = 0x219687;
            break;
    }
    return scale(ui::rgb(base), v);
}

ui::Image generate_finish_pixels(FinishKind kind) {
    // Without this check a kind of 8 would pass through the default cases and come out as a
    // picture.
    if (kind >= finish_kind_count) base::invariant_failure("finish kind out of range");
    return kind >= 4 && kind <= 6 ? round_kind(kind) : long_kind(kind);
}

ui::WidgetId finish_texture_id(FinishKind kind) { return ui::widget_id("zavo-finish").with_number(kind); }

ui::TextureHandle finish_texture(ui::Context& context, FinishKind kind) {
    const ui::WidgetId id = finish_texture_id(kind);
    if (auto cached = context.memory().get_temp<ui::TextureHandle>(id)) return *cached;
    ui::TextureHandle texture = context.textures().load("Instrument finish", generate_finish_pixels(kind),
                                                        {ui::TextureFilter::linear, ui::TextureFilter::linear});
    // Without this entry each draw would generate and load the picture again.
    context.memory().insert_temp(id, texture);
    return texture;
}

// The whole picture is stretched without keeping its proportions, so a disc stays round only in a
// square rectangle.
void draw_instrument_finish(ui::Context& context, ui::Painter& painter, ui::Rect rect, FinishKind kind) {
    const ui::TextureHandle texture = finish_texture(context, kind);
    painter.image(texture->id, rect, {{0, 0}, {1, 1}}, ui::rgb(0xFFFFFF));
}

}  // namespace tarvel::player_kit
