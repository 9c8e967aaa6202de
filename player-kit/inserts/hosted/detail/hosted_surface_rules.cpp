/*
 * Holds the calculations and lookups for showing a hosted surface, none of which needs a ui
 * context: the size and scale to ask for, the translation of keys, cursors and wheel units, and
 * the handling of raw frame pixels. The functions keep no state and depend only on their
 * arguments. One order matters: the premultiplying step trusts that its buffer is long enough, so
 * a frame must pass frame_is_drawable first.
 */
#include "player-kit/inserts/hosted/hosted_surface_rules.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarvel::player_kit {
namespace {

// A surface side as the unsigned 32-bit value the surface takes, saturating at both ends.
std::uint32_t saturating_side(float side) {
    // The negated comparison also sends NaN to 0. The upper test is needed because converting a
    // float outside the target's range is undefined; 4294967296 is 2 to the power of 32, which a
    // float holds exactly, unlike the largest 32-bit value.
    if (!(side > 0.0f)) return 0;
    if (side >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(side);
}

struct KeyOfSurface {
    ui::Key key;
    vst3::SurfaceKey surface;
};
// The command keys, then minus, plus and equals (one key), period, comma, the digits and six letters.
constexpr KeyOfSurface surface_keys[] = {
    {ui::Key::arrow_down, vst3::SurfaceKey::DownArrow},
    {ui::Key::arrow_left, vst3::SurfaceKey::LeftArrow},
    {ui::Key::arrow_right, vst3::SurfaceKey::RightArrow},
    {ui::Key::arrow_up, vst3::SurfaceKey::UpArrow},
    {ui::Key::escape, vst3::SurfaceKey::Escape},
    {ui::Key::tab, vst3::SurfaceKey::Tab},
    {ui::Key::backspace, vst3::SurfaceKey::Backspace},
    {ui::Key::enter, vst3::SurfaceKey::Enter},
    {ui::Key::space, vst3::SurfaceKey::Space},
    {ui::Key::insert, vst3::SurfaceKey::Insert},
    {ui::Key::delete_key, vst3::SurfaceKey::Delete},
    {ui::Key::home, vst3::SurfaceKey::Home},
    {ui::Key::end, vst3::SurfaceKey::End},
    {ui::Key::page_up, vst3::SurfaceKey::PageUp},
    {ui::Key::page_down, vst3::SurfaceKey::PageDown},
    {ui::Key::minus, vst3::SurfaceKey::Minus},
    {ui::Key::plus, vst3::SurfaceKey::Equals},
    {ui::Key::equals, vst3::SurfaceKey::Equals},
    {ui::Key::period, vst3::SurfaceKey::Period},
    {ui::Key::comma, vst3::SurfaceKey::Comma},
    {ui::Key::num0, vst3::SurfaceKey::Digit0},
    {ui::Key::num1, vst3::SurfaceKey::Digit1},
    {ui::Key::num2, vst3::SurfaceKey::Digit2},
    {ui::Key::num3, vst3::SurfaceKey::Digit3},
    {ui::Key::num4, vst3::SurfaceKey::Digit4},
    {ui::Key::num5, vst3::SurfaceKey::Digit5},
    {ui::Key::num6, vst3::SurfaceKey::Digit6},
    {ui::Key::num7, vst3::SurfaceKey::Digit7},
    {ui::Key::num8, vst3::SurfaceKey::Digit8},
    {ui::Key::num9, vst3::SurfaceKey::Digit9},
    {ui::Key::a, vst3::SurfaceKey::A},
    {ui::Key::c, vst3::SurfaceKey::C},
    {ui::Key::v, vst3::SurfaceKey::V},
    {ui::Key::x, vst3::SurfaceKey::X},
    {ui::Key::y, vst3::SurfaceKey::Y},
    {ui::Key::z, vst3::SurfaceKey::Z},
};

// Indexed by the numeric value of olvan::Language, so the order must follow that enum. A missing
// entry would still compile and show as an empty text, because std::array fills the rest with
// empty views.
constexpr std::array<std::string_view, olvan::language_count> connection_texts{
    "Connecting module…",    "正在连接模块…",        "正在連線模組…",      "モジュールに接続中…", "모듈 연결 중…",
    "Modul wird verbunden…", "Connexion du module…", "Conectando módulo…", "Conectando módulo…",  "Подключение модуля…",
};

}  // namespace

// Enlarges the view by one common ratio, at least 1, until the content fits on both axes. A width
// of 1200 with unknown height in a 600 × 400 view has ratio 2, which gives 1200 × 800 and a factor
// of 2 on each axis.
SurfaceSizing surface_sizing(ui::Vec2 content, ui::Vec2 view, float pixels_per_point) {
    float ratio = 1.0f;
    for (float r : {content.x / view.x, content.y / view.y}) {
        // A side of 0 in a view of 0 divides to NaN, which must not take part in the ratio.
        if (!std::isnan(r)) ratio = std::max(ratio, r);
    }
    SurfaceSizing s;
    const bool known = content.x != 0.0f || content.y != 0.0f;
    // An enlarged surface packs more units into the same pixels, so its scale drops by the ratio:
    // 1 pixel per point at ratio 2 gives 0.5, and ratio 10 would give 0.1 but stops at 0.5. With
    // no content size the pixel density is used directly, held between 1 and 2.
    s.scale = known ? std::min(4.0f, std::max(0.5f, pixels_per_point / ratio))
                    : std::min(2.0f, std::max(1.0f, pixels_per_point));
    const float wide = std::max(content.x, std::round(view.x * ratio));
    const float high = std::max(content.y, std::round(view.y * ratio));
    s.width = saturating_side(wide);
    s.height = saturating_side(high);
    // The factors come from the final sides rather than the ratio, so the far edge of the view
    // still meets the far edge of the surface after rounding.
    s.scale_x = wide / view.x;
    s.scale_y = high / view.y;
    return s;
}

std::optional<vst3::SurfaceKey> surface_key(ui::Key key) {
    for (const KeyOfSurface& k : surface_keys) {
        if (k.key == key) return k.surface;
    }
    return std::nullopt;
}

float wheel_unit_points(ui::WheelUnit unit) {
    switch (unit) {
        case ui::WheelUnit::point:
            return 1.0f;
        case ui::WheelUnit::line:
            return 48.0f;
        case ui::WheelUnit::page:
            return 240.0f;
    }
    return 1.0f;
}

bool frame_is_drawable(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
    if (width == 0 || height == 0 || width > max_frame_side || height > max_frame_side) return false;
    // Widening before the multiplication keeps the product from wrapping at 32 bits. A 2 × 2 frame
    // needs 16 bytes; extra bytes are accepted and ignored.
    const std::uint64_t needed = std::uint64_t{width} * std::uint64_t{height} * 4u;
    return std::uint64_t{bytes} >= needed;
}

void premultiply_straight_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                               ui::Image& image) {
    static_assert(std::endian::native == std::endian::little && sizeof(ui::Color32) == 4,
                  "a pixel read as one word holds red in its low byte and alpha in its high byte");
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    const std::size_t count = std::size_t{width} * height;
    // The image may arrive with any earlier size; every pixel is overwritten below, so its old
    // contents do not matter.
    image.pixels.resize(count);
    const std::uint8_t* in = pixels.data();
    ui::Color32* out = image.pixels.data();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t w;
        // Copying the bytes avoids any alignment demand on the input, which is only a byte buffer.
        std::memcpy(&w, in + 4 * i, 4);
        const std::uint32_t a = w >> 24;
        // round(c·a / 255) for red and blue at once in two 16-bit lanes, then green: v = c·a + 128,
        // (v + v / 256) / 256 is the exact rounded quotient for 8-bit c and a.
        std::uint32_t rb = (w & 0x00FF00FFu) * a + 0x00800080u;
        // Red 200 at alpha 128 gives 25600 + 128 = 25728; adding 25728 / 256 = 100 makes 25828,
        // whose high byte is 100. A lane reaches at most 65153 + 254 = 65407, which still fits 16
        // bits, so red never carries into blue.
        rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        std::uint32_t g = ((w >> 8) & 0xFFu) * a + 0x80u;
        g = ((g + (g >> 8)) >> 8) & 0xFFu;
        const std::uint32_t premultiplied = rb | (g << 8) | (a << 24);
        // Stored as the word it is: a colour struct's member-wise store keeps the loop from vectorising.
        std::memcpy(static_cast<void*>(out + i), &premultiplied, 4);
    }
}

ui::CursorIcon cursor_icon(vst3::SurfaceCursor cursor) {
    switch (cursor) {
        case vst3::SurfaceCursor::PointingHand:
            return ui::CursorIcon::pointing_hand;
        case vst3::SurfaceCursor::TextBeam:
            return ui::CursorIcon::text;
        case vst3::SurfaceCursor::ResizeVertical:
            return ui::CursorIcon::resize_vertical;
        case vst3::SurfaceCursor::ResizeHorizontal:
            return ui::CursorIcon::resize_horizontal;
        case vst3::SurfaceCursor::OpenHand:
            return ui::CursorIcon::grab;
        case vst3::SurfaceCursor::ClosedHand:
            return ui::CursorIcon::grabbing;
        // Arrow shares the final return with values outside the enum.
        case vst3::SurfaceCursor::Arrow:
            break;
    }
    return ui::CursorIcon::normal;
}

std::string_view connection_text(olvan::Language language) {
    const auto index = static_cast<std::size_t>(language);
    // The bounds check makes a language without an entry, such as unset, fall back to the English
    // text.
    return index < connection_texts.size() ? connection_texts[index] : connection_texts[0];
}

}  // namespace tarvel::player_kit
