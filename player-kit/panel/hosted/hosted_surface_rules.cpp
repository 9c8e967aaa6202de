/*
 * Holds the stateless conversions between the player's UI and a hosted surface: sizes and scale,
 * key, wheel and cursor codes, incoming pixel frames and the connection text. Sizing turns a
 * content size and a view size into surface sides plus the factors that map view points to surface
 * units. For a frame, `frame_is_drawable` comes first and `image_from_straight_rgba` second,
 * because the conversion relies on the byte count the check establishes. Codes outside the tables
 * fall back to a neutral result.
 */
#include "player-kit/panel/hosted/hosted_surface_rules.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarvel::player_kit {
namespace {

// A surface side as the unsigned 32-bit value the surface takes, saturating at both ends.
std::uint32_t saturating_side(float side) {
  // Written as a negated comparison so that NaN also gives 0, along with zero and negative sides.
  if (!(side > 0.0f)) return 0;
  // The limit is 2^32, which a float holds exactly, unlike 2^32 - 1. Converting a float at or
  // above it to 32 bits would be undefined, so this test must precede the cast; below it the cast
  // drops the fraction.
  if (side >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(side);
}

struct KeyCode {
  ui::Key key;
  std::uint8_t code;
};
// The command keys first (0..14), then minus, plus/equals, period, comma, the digits and six letters.
constexpr KeyCode key_codes[] = {
    {ui::Key::arrow_down, 0}, {ui::Key::arrow_left, 1}, {ui::Key::arrow_right, 2}, {ui::Key::arrow_up, 3},
    {ui::Key::escape, 4},     {ui::Key::tab, 5},        {ui::Key::backspace, 6},   {ui::Key::enter, 7},
    {ui::Key::space, 8},      {ui::Key::insert, 9},     {ui::Key::delete_key, 10}, {ui::Key::home, 11},
    {ui::Key::end, 12},       {ui::Key::page_up, 13},   {ui::Key::page_down, 14},  {ui::Key::minus, 15},
    {ui::Key::plus, 16},      {ui::Key::equals, 16},    {ui::Key::period, 17},     {ui::Key::comma, 18},
    {ui::Key::num0, 19},      {ui::Key::num1, 20},      {ui::Key::num2, 21},       {ui::Key::num3, 22},
    {ui::Key::num4, 23},      {ui::Key::num5, 24},      {ui::Key::num6, 25},       {ui::Key::num7, 26},
    {ui::Key::num8, 27},      {ui::Key::num9, 28},      {ui::Key::a, 29},          {ui::Key::c, 30},
    {ui::Key::v, 31},         {ui::Key::x, 32},         {ui::Key::y, 33},          {ui::Key::z, 34},
};

// Indexed by the numeric value of the language, so the order must follow the enum. The two equal
// entries are separate languages and both have to stay.
constexpr std::array<std::string_view, olvan::language_count> connection_texts{
    "Connecting module…", "正在连接模块…",     "正在連線模組…",       "モジュールに接続中…", "모듈 연결 중…",
    "Modul wird verbunden…", "Connexion du module…", "Conectando módulo…", "Conectando módulo…",
    "Подключение модуля…",
};

}  // namespace

// The ratio is the larger of the two content-to-view ratios, at least 1, and both sides grow by
// it. For content 1200 x 600 in a view of 800 x 600 at 2 pixels per point, the ratio is 1.5, the
// scale 2 / 1.5 = 1.33 and the surface 1200 x 900, with 1.5 for both `scale_x` and `scale_y`.
SurfaceSizing surface_sizing(ui::Vec2 content, ui::Vec2 view, float pixels_per_point) {
  float ratio = 1.0f;
  for (float r : {content.x / view.x, content.y / view.y}) {
    if (!std::isnan(r)) ratio = std::max(ratio, r);
  }
  SurfaceSizing s;
  // A content size of zero on both axes counts as not yet known; the scale then follows the
  // display alone, within 1 to 2 instead of 0.5 to 4.
  const bool known = content.x != 0.0f || content.y != 0.0f;
  s.scale = known ? std::min(4.0f, std::max(0.5f, pixels_per_point / ratio))
                  : std::min(2.0f, std::max(1.0f, pixels_per_point));
  const float wide = std::max(content.x, std::round(view.x * ratio));
  const float high = std::max(content.y, std::round(view.y * ratio));
  s.width = saturating_side(wide);
  s.height = saturating_side(high);
  s.scale_x = wide / view.x;
  s.scale_y = high / view.y;
  return s;
}

std::optional<std::uint8_t> surface_key_code(ui::Key key) {
  for (const KeyCode& k : key_codes) {
    if (k.key == key) return k.code;
  }
  return std::nullopt;
}

float wheel_unit_points(ui::WheelUnit unit) {
  switch (unit) {
    case ui::WheelUnit::point: return 1.0f;
    case ui::WheelUnit::line: return 48.0f;
    case ui::WheelUnit::page: return 240.0f;
  }
  return 1.0f;
}

// A buffer longer than needed is accepted, a shorter one is not: 100 x 50 needs 20000 bytes. The
// product is formed in 64 bits so that it cannot wrap at 32.
bool frame_is_drawable(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  if (width == 0 || height == 0 || width > max_frame_side || height > max_frame_side) return false;
  const std::uint64_t needed = std::uint64_t{width} * std::uint64_t{height} * 4u;
  return std::uint64_t{bytes} >= needed;
}

ui::Image image_from_straight_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                   std::uint32_t height) {
  ui::Image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  const std::size_t count = std::size_t{width} * height;
  image.pixels.resize(count);
  const std::uint8_t* p = pixels.data();
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    const unsigned a = p[3];
    // Colours are stored premultiplied, rounded to the nearest value: 200 at alpha 128 gives
    // (25600 + 127) / 255 = 100. Alpha 255 leaves a colour unchanged and alpha 0 makes it 0.
    auto pm = [a](unsigned c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    image.pixels[i] = {pm(p[0]), pm(p[1]), pm(p[2]), static_cast<std::uint8_t>(a)};
  }
  return image;
}

ui::CursorIcon surface_cursor(std::uint32_t code) {
  switch (code) {
    case 1: return ui::CursorIcon::pointing_hand;
    case 2: return ui::CursorIcon::text;
    case 3: return ui::CursorIcon::resize_vertical;
    case 4: return ui::CursorIcon::resize_horizontal;
    case 5: return ui::CursorIcon::grab;
    case 6: return ui::CursorIcon::grabbing;
    default: return ui::CursorIcon::normal;
  }
}

std::string_view connection_text(olvan::Language language) {
  // A value outside the table, a negative one included once it is cast to unsigned, gets the first
  // text.
  const auto index = static_cast<std::size_t>(language);
  return index < connection_texts.size() ? connection_texts[index] : connection_texts[0];
}

}  // namespace tarvel::player_kit
