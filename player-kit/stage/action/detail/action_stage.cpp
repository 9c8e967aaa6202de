/*
 * Paints the keyboard back to front and, in the same walk over the keys, finds the one under the
 * pointer. The rectangle becomes bands and key shapes; each key then gets its state from the
 * record and the input, a strike test and its paint. The order matters twice: black keys cover the
 * white ones painted before them, and the last strike is the request that stays. What outlasts a
 * frame, such as the last contact and its flash, comes in through the input.
 */
#include "player-kit/stage/action/action_stage.hpp"

#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/record/stage_painters.hpp"
#include "player-kit/stage/action/detail/keyboard_geometry.hpp"
#include "player-kit/stage/neck/stage_shapes.hpp"

namespace tarvel::player_kit {
namespace {

using olvan::StripStop;
using ui::Color32;
using ui::Rect;
using ui::Vec2;

using stage_shapes::black_at;
using stage_shapes::line;
using stage_shapes::transparent;
using stage_shapes::white_at;
constexpr Color32 audition_glow = ui::rgb(0x72E0BB);

// How one key shows this frame.
struct KeyState {
    // Sounding in the score or still flashing from the last audition; this alone moves the key
    // down.
    bool lit = false;
    // The pointer is on the key this frame; it adds a glow but leaves the key up.
    bool struck = false;
    Color32 colour = audition_glow;
};

// The accent goes to score notes of voice 0 and wins when a flash falls on the same key; other
// voices and auditions keep the default green. `struck` stays false here, because the strike test
// runs later, in the drawing loop.
KeyState key_state(const KeyShape& key, const StageRecord& record, const StageInput& input) {
    KeyState s;
    const player::NoteEvent* sounding = sounding_event_of_pitch(record, key.pitch);
    const bool contact = input.last_contact && input.flash > 0.0f && input.last_contact->key == key.pitch;
    s.lit = sounding || contact;
    if (sounding && sounding->voice == 0) s.colour = record.accent;
    return s;
}

void paint_white_key(ui::Painter& p, const KeyboardGeometry& g, const KeyShape& key, const KeyState& s) {
    const float u = key.rect.min.x, v = key.rect.max.x, o = g.keys_top, l = g.white_bottom;
    // The front edge stops 1.6 points short of the slot's end when lit and 6 when up, so a press
    // moves it by 4.4. The gradients, the label and the bar are all placed from this edge and
    // travel with it.
    const float front = s.lit ? l - 1.6f : l - 6;
    p.rect({{u, o}, {v, l}}, 2, ui::rgb(0x6F6B63), {});
    p.rect({{u + 0.75f, o + 0.75f}, {v - 0.75f, l - 0.75f}}, 2, ui::rgb(0xBAB4A4), {});
    p.rect({{u, o + 1.2f}, {v, front + 1.2f}}, 1, ui::rgb(0x756C5B), {});
    const Rect top{{u, o}, {v, front}};
    const StripStop ivory[] = {{0, ui::rgb(0x898477)},     {0.11f, ui::rgb(0xC8C5B5)},  {0.65f, ui::rgb(0xE3DDCC)},
                               {0.93f, ui::rgb(0xF8F4E7)}, {0.987f, ui::rgb(0xFFFDF5)}, {1, ui::rgb(0xC6BEAC)}};
    olvan::paint_gradient_strip(p, top, false, ivory);
    const StripStop sides[] = {
        {0, black_at(0x32)}, {0.08f, white_at(0x2A)}, {0.32f, transparent}, {0.88f, transparent}, {1, black_at(0x32)}};
    olvan::paint_gradient_strip(p, top, true, sides);
    if (s.struck || s.lit) {
        // The glow strengthens toward the front and reaches 0.95 of the colour on a lit key but
        // 0.35 on one that is merely struck, so pointing and sounding look different.
        const StripStop glow[] = {{0, black_at(0x3A)},
                                  {0.55f, olvan::scale_color_linear(s.colour, 0.15f)},
                                  {0.95f, olvan::scale_color_linear(s.colour, s.lit ? 0.95f : 0.35f)},
                                  {1, transparent}};
        olvan::paint_gradient_strip(p, top, false, glow);
    }
    if (key.pitch % 12 == 0 || s.lit) {
        olvan::paint_fitted_label(p, {{u, front - 20}, {v, front}}, note_name(key.pitch),
                                  {10.5f, ui::FontFamily::monospace()}, ui::rgb(0x584D43));
        // The stage's test recognises a lit key by this 2.3-point height, so the two must change
        // together.
        if (s.lit) p.rect({{u, front - 2.3f}, {v, front}}, 1, s.colour, {});
    }
    const Vec2 light{(u + v) / 2, g.board_centre};
    if (s.lit) {
        paint_glow_dot(p, light, 2.4f, s.colour);
    } else {
        p.circle(light, 1.35f, ui::rgb(0x141818), {});
    }
}

void paint_black_key(ui::Painter& p, const KeyboardGeometry& g, const KeyShape& key, const KeyState& s) {
    const float u = key.rect.min.x, v = key.rect.max.x, o = g.keys_top, lb = g.black_bottom;
    // Up, the key shows 8 points of front face; lit, it shows 3.
    const float front = s.lit ? lb - 3 : lb - 8;
    struct Drop {
        float dx, dy;
        std::uint8_t alpha;
    };
    // From the farthest, faintest shadow to the nearest, darkest one. They spill past the key's
    // rectangle onto the white keys beside it, which must therefore be painted already.
    for (const Drop& d : {Drop{5, 5, 0x1E}, Drop{2, 3, 0x39}, Drop{0.5f, 1.5f, 0x64}}) {
        p.rect({{u + d.dx - 1.5f, o + d.dy - 1.5f}, {v + d.dx + 1.5f, lb + d.dy + 1.5f}}, 2, black_at(d.alpha), {});
    }
    p.rect({{u, o}, {v, lb}}, 2, ui::rgb(0x090B0C), {});
    const Rect top{{u + 0.8f, o}, {v - 0.8f, front}};
    const StripStop ebony[] = {{0, ui::rgb(0x36373A)},    {0.12f, ui::rgb(0x54575A)}, {0.21f, ui::rgb(0x303135)},
                               {0.7f, ui::rgb(0x1D2023)}, {0.92f, ui::rgb(0x131518)}, {1, ui::rgb(0x070808)}};
    olvan::paint_gradient_strip(p, top, true, ebony);
    const StripStop sheen[] = {{0, black_at(0x91)}, {0.64f, transparent}, {0.99f, white_at(0x12)}, {1, white_at(0x69)}};
    olvan::paint_gradient_strip(p, top, false, sheen);
    p.rect({{u, o}, {v, lb}}, 2, {}, {0.9f, ui::rgb(0x000000)}, ui::StrokeKind::inside);
    if (s.struck || s.lit) olvan::paint_lamp_bar(p, {{u + 0.8f, front - 5}, {v - 0.8f, front}}, s.colour, s.lit);
    // No dark dot is drawn for an unlit black key, unlike the white keys.
    if (s.lit) paint_glow_dot(p, {(u + v) / 2, g.board_centre}, 2.4f, s.colour);
}

}  // namespace

void draw_action_stage(const ui::Region&, ui::Painter& painter, ui::Rect rect, const StageRecord& record,
                       StageInput& input) {
    const KeyboardGeometry g = keyboard_geometry(rect);
    const StripStop background[] = {{0, ui::rgb(0x13151B)}, {1, ui::rgb(0x292830)}};
    olvan::paint_gradient_strip(painter, rect, false, background);
    const StripStop board[] = {{0, ui::rgb(0x151918)}, {0.5f, ui::rgb(0x2C3432)}, {1, ui::rgb(0x070B0A)}};
    olvan::paint_gradient_strip(painter, {{g.left, g.board_top}, {g.right, g.board_bottom}}, false, board);
    // The bed begins 2 points below the board and the felt is painted over its top end. On the
    // left it starts at rect.min.x + 11, exactly where the cheek block (centre + 6, half width 5)
    // ends.
    painter.rect({{g.left - 3, g.board_bottom + 2}, {g.right + 3, g.white_bottom + 3}}, 1, ui::rgb(0x100F10), {});
    const StripStop felt[] = {{0, ui::rgb(0x320716)}, {1, ui::rgb(0x922440)}};
    olvan::paint_gradient_strip(painter, {{g.left, g.board_bottom}, {g.right, g.keys_top}}, false, felt);
    const StripStop cheek[] = {
        {0, ui::rgb(0x080A0A)}, {0.24f, ui::rgb(0x6D5B52)}, {0.5f, ui::rgb(0x3B3834)}, {1, ui::rgb(0x141717)}};
    for (float x : {rect.min.x + 6, rect.max.x - 6}) {
        olvan::paint_gradient_strip(painter, {{x - 5, rect.min.y + 2}, {x + 5, rect.max.y - 2}}, true, cheek);
        paint_stage_knob(painter, {x, rect.min.y + 10}, 2.7f);
        paint_stage_knob(painter, {x, rect.max.y - 10}, 2.7f);
    }
    // White keys first, then the black ones over them: a later key's strike replaces an earlier one.
    for (const KeyShape& key : keyboard_keys(g)) {
        KeyState s = key_state(key, record, input);
        // A miss leaves `hit` and `request` as they came in, so an old hit has to be cleared
        // before the call.
        if (input.inside) {
            if (auto strike = key_strike(key, g, input.pointer, record.effort)) {
                s.struck = true;
                input.hit = true;
                input.request = *strike;
            }
        }
        if (key.black) {
            paint_black_key(painter, g, key, s);
        } else {
            paint_white_key(painter, g, key, s);
        }
    }
    // The felt's shadow on the keys: six one-point lines whose alpha falls by 20 each, from 133 to
    // 33. It comes last because the keys start at the same `keys_top` and would cover it.
    constexpr std::uint8_t felt_shadow[] = {0x85, 0x71, 0x5D, 0x49, 0x35, 0x21};
    for (int j = 0; j < 6; ++j) {
        const float y = g.keys_top + static_cast<float>(j);
        line(painter, {g.left, y}, {g.right, y}, 1, black_at(felt_shadow[j]));
    }
}

}  // namespace tarvel::player_kit
