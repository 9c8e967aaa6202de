/*
 * Draws a drum kit seen from above and turns a pointer position into the note to play. One table
 * gives each element's place, size and keys, and the same geometry serves drawing and hit testing,
 * so what is seen is what is struck. A drawing pass paints the backdrop and pulse screens, writes
 * a strike into the stage input, then paints all stands and after them the elements with their
 * glow. Glow comes from the last contact or from a sounding note, whichever is stronger.
 */
#include "player-kit/stage/kit/drum_kit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "olvan-studio-kit/surfaces/materials.hpp"
#include "player-kit/panel/record/stage_painters.hpp"
#include "player-kit/stage/finish/finish_texture.hpp"
#include "player-kit/stage/pulse/pulse_screens.hpp"

namespace tarvel::player_kit {

// The order is also the stacking order: later elements are painted over earlier ones and win the
// strike where discs overlap. The first number is the key played and looked up as sounding; the
// list in braces holds the keys whose contact lights the element.
const std::array<KitElement, 8> kit_elements{{
    {36, 0.5f, 0.664f, 0.292f, {35, 36}, false},           // bass drum
    {50, 0.399f, 0.222f, 0.172f, {50}, false},             // high tom
    {47, 0.579f, 0.215f, 0.186f, {47, 48}, false},         // mid tom
    {45, 0.747f, 0.68f, 0.244f, {41, 43, 45}, false},      // floor tom
    {38, 0.269f, 0.69f, 0.231f, {37, 38, 39, 40}, false},  // snare
    {42, 0.102f, 0.59f, 0.193f, {42, 44, 46}, true},       // hi-hat
    {49, 0.186f, 0.255f, 0.226f, {49, 52, 55, 57}, true},  // crash
    {51, 0.873f, 0.345f, 0.286f, {51, 53, 59}, true},      // ride
}};

namespace {

constexpr ui::Color32 cymbal_glow = ui::rgb(0xFFCB61);
constexpr ui::Color32 black(std::uint8_t alpha) { return {0, 0, 0, alpha}; }
// A straight-alpha colour as the painter takes it.
constexpr ui::Color32 straight(std::uint32_t hex, std::uint8_t alpha) {
    // Adding 127 before the division rounds to nearest: 0x7D at alpha 0xBF is 125 × 191 / 255,
    // which gives 94.
    auto mul = [&](std::uint32_t c) { return static_cast<std::uint8_t>((c * alpha + 127) / 255); };
    return {mul((hex >> 16) & 0xFF), mul((hex >> 8) & 0xFF), mul(hex & 0xFF), alpha};
}

// The note, length and the strike's loudness of an element hit at relative distance s.
sync::AuditionNote strike_note(const KitElement& e, float s, float effort) {
    // The part that depends on position falls from 42 at the centre to 8.4 at the edge, and effort
    // from 0 to 1 adds 28 to 84. At s = 0.5 and effort 0.5 that is 25.2 + 56, a velocity of 81.
    float strength = 42.0f * std::clamp(1.0f - 0.8f * s, 0.0f, 1.0f);
    float base = 28.0f + 56.0f * effort;
    // The clamp keeps the value within MIDI's 1 to 127, so it fits the signed byte and never
    // becomes 0, which MIDI reads as a note off.
    auto velocity = static_cast<std::int8_t>(std::clamp(std::lround(base + strength), 1l, 127l));
    std::uint8_t key = e.key;
    std::uint16_t ms = e.cymbal ? 1300 : 350;
    if (e.key == 51 && s < 0.23f) key = 53;  // the ride's bell
    if (e.key == 42 && s > 0.58f) key = 46;  // the hi-hat's open edge
    if (e.key == 38 && s > 0.79f) key = 37;  // the snare's rim
    return {ms, key, 0, velocity, 0};
}

bool glows_for(const KitElement& e, std::uint8_t key) {
    // Key 0 is refused first, so a zero entry in the list cannot light an element.
    return key != 0 && std::find(e.glow_keys.begin(), e.glow_keys.end(), key) != e.glow_keys.end();
}

// With y growing downwards, positive angles turn clockwise. A negative radius gives the point
// opposite, which draw_cymbal uses for a rod through the centre.
ui::Vec2 polar(ui::Vec2 c, float radius, float angle) {
    return {c.x + radius * std::cos(angle), c.y + radius * std::sin(angle)};
}

void draw_stand(ui::Painter& p, const KitGeometry& g, const KitElement& e) {
    ui::Vec2 c = g.centre_of(e);
    float r = g.radius_of(e);
    ui::Vec2 centre = g.stage.center();
    // The foot stands at mid-height of the stage, moved 40 % of the way towards its centre line.
    ui::Vec2 foot{c.x + 0.4f * (centre.x - c.x), centre.y};
    paint_rod(p, foot, c, 6.0f);
    // The knob goes on the lower end of the rod, the one with the larger y.
    paint_stage_knob(p, foot.y >= c.y ? foot : c, 6.0f);
    for (int j = 0; j < 3; ++j) {
        // The legs are a third of a turn apart and reach 1.22 radii, so their ends stay visible
        // beyond the disc painted over them later.
        ui::Vec2 end = polar(c, 1.22f * r, 0.43f + j * 2.0f * std::numbers::pi_v<float> / 3.0f);
        paint_rod(p, c, end, 3.0f);
        p.circle(end, 3.0f, ui::rgb(0x0D1011), {});
    }
}

void draw_cymbal(const ui::Region& region, ui::Painter& p, const KitElement& e, ui::Vec2 c, float r) {
    // Shifted down by 1.8, this darker disc shows below the cymbal as the thickness of its edge.
    p.circle({c.x, c.y + 1.8f}, r, ui::rgb(0x735027), {});
    draw_instrument_finish(region.context(), p, {{c.x - r, c.y - r}, {c.x + r, c.y + r}}, e.key == 49 ? 4 : 5);
    for (float k : {0.22f, 0.24f, 0.81f, 0.88f, 0.97f}) p.circle(c, k * r, {}, {0.65f, black(0x4F)});
    p.circle(c, r - 0.6f, {}, {0.82f, ui::rgb(0xFFE5AC)});
    p.circle(c, 0.146f * r, ui::rgb(0x2A241B), {});
    paint_stage_knob(p, c, 4.7f);
    // The key serves as an angle in radians only to turn each cymbal's rod differently: 42 comes
    // to about 4.30 and 51 to about 0.73 within one turn.
    float angle = static_cast<float>(e.key);
    paint_rod(p, polar(c, -6.0f, angle), polar(c, 6.0f, angle), 2.8f);
    std::string_view size = e.key == 49 ? "16\u2033" : e.key == 42 ? "14\u2033" : "20\u2033";
    ui::Vec2 label{c.x, c.y + 0.58f * r};
    olvan::paint_fitted_label(
        p, {{label.x - 0.575f * r, label.y - 0.19f * r}, {label.x + 0.575f * r, label.y + 0.19f * r}}, size,
        {std::min(0.22f * r, 12.0f), ui::FontFamily::proportional()}, ui::rgb(0x463520));
}

void draw_drum(const ui::Region& region, ui::Painter& p, const KitElement& e, ui::Vec2 c, float r) {
    struct Disc {
        float radius;
        std::uint32_t colour;
    };
    // The discs go from large to small, each leaving a ring of the one before: 0xEFE9D9 stays
    // visible between 0.93 and 0.96 of the radius.
    constexpr Disc shell[] = {{1.0f, 0x131517},  {0.975f, 0x838280}, {0.96f, 0xEFE9D9},
                              {0.93f, 0x3D4041}, {0.89f, 0xD8CDBB},  {0.875f, 0x10100F}};
    for (const Disc& d : shell) p.circle(c, d.radius * r, ui::rgb(d.colour), {});
    draw_instrument_finish(region.context(), p,
                           {{c.x - 0.835f * r, c.y - 0.835f * r}, {c.x + 0.835f * r, c.y + 0.835f * r}}, 6);
    bool bass = e.key == 36, snare = e.key == 38;
    // The tint lies over the head texture: about 95 % opaque on the bass drum, 75 % on the toms,
    // while the snare keeps the bare head.
    if (!snare) p.circle(c, 0.84f * r, bass ? straight(0x0B1317, 0xF3) : straight(0x7D2519, 0xBF), {});
    p.circle(c, 0.77f * r, {}, {0.65f, black(0x84)});
    if (bass) {
        ui::Vec2 label{c.x, c.y - 0.1f * r};
        olvan::paint_fitted_label(
            p, {{label.x - 0.56f * r, label.y - 0.21f * r}, {label.x + 0.56f * r, label.y + 0.21f * r}}, "ZAVO",
            {0.24f * r, ui::FontFamily::proportional()}, ui::rgb(0xECE8D9));
        ui::Vec2 port{c.x + 0.35f * r, c.y + 0.41f * r};
        p.circle(port, 0.15f * r, ui::rgb(0x040605), {1.0f, ui::rgb(0x9C9C93)});
    }
    int lugs = bass ? 10 : snare ? 8 : 6;
    float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(lugs);
    // The limits keep the fittings in proportion at extreme sizes: a radius of 60 would give 9 and
    // 4.2, cut to 7 and 3.8.
    float lug_width = std::clamp(0.15f * r, 4.0f, 7.0f), joint = std::clamp(0.07f * r, 2.1f, 3.8f);
    for (int i = 0; i < lugs; ++i) {
        // The half step keeps lugs off angle 0; with the snare's eight, the first is at 22.5
        // degrees.
        float angle = (static_cast<float>(i) + 0.5f) * step;
        paint_rod(p, polar(c, 0.892f * r, angle), polar(c, 1.024f * r, angle), lug_width);
        paint_stage_knob(p, polar(c, 0.956f * r, angle), joint);
    }
}

void draw_glow(ui::Painter& p, ui::Vec2 c, float r, float g, ui::Color32 colour) {
    // The strength g sets the fill and the size of the spark's ring, while the outlines keep the
    // full colour. At 0.5 the fill is scaled by 0.115 and the ring is 0.165 r.
    p.circle(c, 0.83f * r, olvan::scale_color(colour, 0.23f * g), {});
    p.circle(c, 0.86f * r, {}, {2.3f, colour});
    ui::Vec2 spark{c.x + 0.28f * r, c.y - 0.19f * r};
    p.circle(spark, (0.08f + 0.17f * g) * r, {}, {1.2f, colour});
    paint_sparkle(p, spark, 2.9f, colour);
}

}  // namespace

ui::Vec2 KitGeometry::centre_of(const KitElement& e) const {
    // Across, positions are fractions of the kit's width centred on the stage; down, they are
    // fractions of the full stage height.
    float left = stage.center().x - width / 2.0f;
    return {left + e.x * width, stage.min.y + e.y * stage.height()};
}

KitGeometry kit_geometry(ui::Rect stage) {
    // A wide stage does not stretch the kit: 1028 × 210 gives a width of 678.3, with the rest left
    // free at both sides. The last value is then capped at the height, 210 instead of 235.4.
    float d = std::min(stage.width(), 3.23f * stage.height());
    return {stage, d, std::min(stage.height(), 0.347f * d)};
}

std::optional<KitStrike> strike_kit(const KitGeometry& g, ui::Vec2 point, float effort) {
    std::optional<KitStrike> strike;
    for (std::size_t i = 0; i < kit_elements.size(); ++i) {
        const KitElement& e = kit_elements[i];
        ui::Vec2 c = g.centre_of(e);
        float s = std::hypot(point.x - c.x, point.y - c.y) / g.radius_of(e);
        // The loop goes on after a hit, so the last match wins, which is the element painted on
        // top. The edge itself, s = 1, still counts.
        if (s <= 1.0f) strike = KitStrike{i, strike_note(e, s, effort)};
    }
    return strike;
}

float kit_glow(const KitElement& e, const StageRecord& record, const StageInput& input) {
    float g = 0.0f;
    if (input.last_contact && glows_for(e, input.last_contact->key)) g = input.flash;
    if (const player::NoteEvent* sounding = sounding_event_for_drum(record, e.key)) {
        // The stronger source wins and they are not added: a flash of 0.4 with a note at velocity
        // 100 gives 0.79.
        g = std::max(g, sounding->velocity / 127.0f);
    }
    return g;
}

void draw_drum_kit_stage(const ui::Region& region, ui::Painter& p, ui::Rect stage, const StageRecord& record,
                         StageInput& input) {
    KitGeometry g = kit_geometry(stage);
    const olvan::StripStop backdrop[] = {{0.0f, ui::rgb(0x211A19)}, {1.0f, ui::rgb(0x101214)}};
    olvan::paint_gradient_strip(p, stage, false, backdrop);
    olvan::surface_material_texture(region.context(), 2, p, stage);
    p.rect(stage, 0.0f, black(0x4E), {});
    draw_pulse_stage(p, stage, record, input, g.width);

    // Every element under the pointer answers, not only a fresh press: the shell decides what sounds.
    std::optional<KitStrike> strike = input.inside ? strike_kit(g, input.pointer, record.effort) : std::nullopt;
    // Both fields are only written on a strike and never cleared here, so resetting them is left
    // to the caller.
    if (strike) {
        input.hit = true;
        input.request = strike->note;
    }
    // All stands come before the first element, so no rod crosses a drum or cymbal.
    for (const KitElement& e : kit_elements) draw_stand(p, g, e);
    for (std::size_t i = 0; i < kit_elements.size(); ++i) {
        const KitElement& e = kit_elements[i];
        ui::Vec2 c = g.centre_of(e);
        float r = g.radius_of(e);
        float glow = kit_glow(e, record, input);
        constexpr float drops[] = {0.23f, 0.16f, 0.1f};
        constexpr std::uint8_t shades[] = {0x31, 0x4F, 0x90};
        // The shadow lying furthest down is the faintest and the nearest the darkest, which
        // softens the lower edge.
        for (int k = 0; k < 3; ++k) p.circle({c.x + 0.1f * r, c.y + drops[k] * r}, 1.02f * r, black(shades[k]), {});
        if (e.cymbal) draw_cymbal(region, p, e, c, r);
        else draw_drum(region, p, e, c, r);
        if (glow > 0.0f) draw_glow(p, c, r, glow, e.cymbal ? cymbal_glow : record.accent);
        // The ring marks only the element that gives the note, even where the pointer is over two
        // discs.
        if (strike && strike->element == i) p.circle(c, 0.94f * r, {}, {1.5f, ui::rgb(0xFFFFFF)});
    }
    const ui::Vec2 screws[] = {{stage.min.x + 7, stage.min.y + 8},
                               {stage.min.x + 7, stage.max.y - 8},
                               {stage.max.x - 7, stage.min.y + 8},
                               {stage.max.x - 7, stage.max.y - 8}};
    for (ui::Vec2 s : screws) paint_stage_knob(p, s, 3.5f);
}

}  // namespace tarvel::player_kit
