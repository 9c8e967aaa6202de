/*
 * Paints the neck stage of a four- or six-string instrument and works out which note lies under
 * the pointer. draw_neck_stage gathers the variant, geometry, tuning and current grip into one
 * NeckScene, which the painting steps and the hit test share, so they agree on positions and
 * pitches. Painting goes from back to front, and later layers cover earlier ones. StageInput
 * brings in the pointer, the last contact and its flash, and takes out the hit; hit_test must
 * write that before paint_string reads it for the hover marks.
 */
#include "player-kit/stage/neck/neck_stage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/record/stage_painters.hpp"
#include "player-kit/stage/finish/finish_texture.hpp"
#include "player-kit/stage/neck/neck_geometry.hpp"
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

Rect box(Vec2 centre, float half_w, float half_h) {
    return {{centre.x - half_w, centre.y - half_h}, {centre.x + half_w, centre.y + half_h}};
}
// Negative amounts shrink the rectangle, as paint_bridge does to inset its plate.
Rect grow(Rect r, float dx, float dy) { return {{r.min.x - dx, r.min.y - dy}, {r.max.x + dx, r.max.y + dy}}; }
Rect moved(Rect r, Vec2 d) { return {r.min + d, r.max + d}; }

using stage_shapes::disc;
using stage_shapes::ring;

void vertical_gradient(ui::Painter& p, Rect r, std::span<const StripStop> stops) {
    olvan::paint_gradient_strip(p, r, false, stops);
}
void horizontal_gradient(ui::Painter& p, Rect r, std::span<const StripStop> stops) {
    olvan::paint_gradient_strip(p, r, true, stops);
}

ui::FontChoice mono(float size) { return {size, ui::FontFamily::monospace()}; }
void label(ui::Painter& p, Rect r, std::string_view text, float size, Color32 colour) {
    olvan::paint_fitted_label(p, r, text, mono(size), colour);
}

// What the stage knows about the strings in this frame.
struct NeckScene {
    // Points at the object neck_variant returns by reference; the scene does not own it.
    const NeckVariant* variant;
    NeckGeometry geometry;
    // Open-string pitches with string 0 first; a four-string neck uses only the first four.
    std::array<std::uint8_t, 6> open{};
    // Stays empty without a score or when the score's ticks per beat are zero.
    std::optional<player::GripEntry> grip;
};

// Gathers the frame's facts in dependency order: the variant and the score's fret count fix the
// geometry, and the playhead then picks the grip that may replace the tuning.
NeckScene neck_scene(const ui::Rect rect, const StageRecord& record) {
    NeckScene s;
    s.variant = &neck_variant(record.role);
    const player::PreparedScore* score = record.score.get();
    s.geometry = neck_geometry(rect, *s.variant, neck_fret_count(score));
    s.open = s.variant->default_tuning;
    // The zero check protects the division below. Tick 720 at 480 ticks per beat, for example, is
    // beat 1.5.
    if (score && score->ticks_per_beat != 0) {
        const double beat = static_cast<double>(stage_playhead_tick(record)) / score->ticks_per_beat;
        s.grip = player::score_entry_at_beat(*score, beat);
    }
    // A six-string neck takes the grip's own tuning, so string names, lit frets and hits all count
    // from the pitches the grip was made for. Four strings keep the default tuning.
    if (s.grip && s.variant->strings == 6) s.open = s.grip->open_pitches;
    return s;
}

void paint_pickguard_and_bass_pickups(const ui::Region& region, ui::Painter& p, const NeckScene& s,
                                      std::span<const float> ys) {
    const NeckGeometry& g = s.geometry;
    const float x1 = g.rect.max.x;
    const float e = g.end_x;
    // The guard starts 52 left of the neck end and reaches 25 above and below the neck. paint_neck
    // must come later, because the board covers the part they share.
    const Rect guard{{e - 52, g.neck_top - 25}, {x1 - 32, g.neck_bottom + 25}};
    draw_instrument_finish(region.context(), p, guard, 7);
    for (Vec2 c : {Vec2{e + 10, g.neck_top + 9}, Vec2{e + 10, g.neck_bottom - 9}, Vec2{x1 - 58, g.neck_top + 9},
                   Vec2{x1 - 58, g.neck_bottom - 9}}) {
        paint_stage_knob(p, c, 2.8f);
    }
    // Pickups are placed along the stretch from the neck end to the guard's right edge. On a
    // 900-wide stage that is 206.5, which puts their centres near 725.5 and 799.9.
    const float span = (x1 - 32) - e;
    const float half = std::clamp(0.19f * (x1 - 32 - (e - 52)), 20.0f, 32.0f) / 2;
    const float reach = (g.neck_width - 6) / 2;
    for (float share : {0.31f, 0.67f}) {
        paint_bass_pickup(p, box({e + share * span, g.centre_y}, half, reach), ys);
    }
}

// Sizes both pickups from the room right of the neck, less 44. On a 900 by 300 stage the span is
// 194.5, so each is 0.27 × 194.5 = 52.5 wide and min(292, 172) = 172 tall. The last argument
// mirrors the second one.
void paint_guitar_pickups(ui::Painter& p, const NeckScene& s, std::span<const float> ys) {
    const NeckGeometry& g = s.geometry;
    const float span = (g.rect.max.x - g.end_x) - 44;
    const float half = std::clamp(0.27f * span, 32.0f, 63.0f) / 2;
    float tall = std::min(g.rect.height() - 8, g.neck_width + 26);
    if (std::isnan(tall)) tall = g.rect.height() - 8;
    paint_guitar_pickup(p, box({g.end_x + 0.235f * span, g.centre_y}, half, tall / 2), ys, false);
    paint_guitar_pickup(p, box({g.end_x + 0.765f * span, g.centre_y}, half, tall / 2), ys, true);
}

void paint_bridge(ui::Painter& p, const NeckScene& s) {
    const NeckGeometry& g = s.geometry;
    const float b = s.variant->bridge_half_width;
    const Rect bridge{{g.bridge_x - b, g.centre_y - (g.neck_width + 2) / 2},
                      {g.bridge_x + b, g.centre_y + (g.neck_width + 2) / 2}};
    p.rect(grow(bridge, 2, 2), 3, ui::rgb(0x161413), {});
    paint_fret_metal(p, bridge, true);
    if (s.variant->bridge_plate) p.rect(grow(bridge, -4, -1), 1, ui::rgb(0x38302C), {});
    constexpr float saddle_offsets[] = {-1.7f, 0.0f, 1.7f};
    for (int i = 0; i < g.strings; ++i) {
        const float y = g.string_y(i);
        // The offsets repeat every three strings, so strings 0 and 3 share −1.7, which staggers
        // the saddles where the variant asks for it.
        const float sx = g.bridge_x - 4 + (s.variant->saddle_offsets ? saddle_offsets[i % 3] : 0.0f);
        paint_fret_metal(p, {{sx - 7.5f, y - 4}, {sx + 7.5f, y + 4}}, false);
        paint_stage_knob(p, {g.bridge_x + 6, y}, 3.5f);
    }
}

// Layers the neck from the back: a shadow that shows 8 below, a light edge 2 wider than the board,
// the finished board with its shading, the nut, and then the frets with their inlays. Reordering
// these would hide the thinner parts.
void paint_neck(const ui::Region& region, ui::Painter& p, const NeckScene& s) {
    const NeckGeometry& g = s.geometry;
    const float x = g.nut_x, e = g.end_x, nt = g.neck_top, nb = g.neck_bottom;
    p.rect({{x - 2, nt}, {e + 6, nb + 8}}, 1, black_at(0xAC), {});
    p.rect({{x - 2, nt - 2}, {e + 2, nb + 2}}, 1, ui::rgb(0xF2D492), {});
    const Rect board{{x, nt}, {e, nb}};
    draw_instrument_finish(region.context(), p, board, s.variant->fretboard_finish);
    const StripStop shade[] = {{0, black_at(0x5C)}, {0.55f, transparent}, {1, black_at(0x45)}};
    vertical_gradient(p, board, shade);
    const StripStop nut[] = {{0, ui::rgb(0x88775F)}, {0.65f, ui::rgb(0xFFF6DF)}, {1, ui::rgb(0x917B59)}};
    horizontal_gradient(p, {{x - 3, nt}, {x + 2, nb}}, nut);

    // Starts at 1 because the nut, drawn above, stands at fret 0.
    for (int k = 1; k <= g.frets; ++k) {
        const float xk = g.fret_x(k);
        line(p, {xk + 1.6f, nt}, {xk + 1.6f, nb}, 3, black_at(0x6E));
        paint_fret_metal(p, {{xk - 1.65f, nt}, {xk + 1.65f, nb}}, true);
        // The remainder repeats the inlay pattern each octave: 3, 5, 7, 9 and 12, then 15, 17, 19,
        // 21 and 24. A remainder of 0 is the octave fret, which gets two dots.
        const int step = k % 12;
        if (step != 3 && step != 5 && step != 7 && step != 9 && step != 0) continue;
        const float m = g.marker_x(k);
        if (step == 0) {
            disc(p, {m, g.centre_y - g.neck_width / 4}, 4.3f, s.variant->inlay);
            disc(p, {m, g.centre_y + g.neck_width / 4}, 4.3f, s.variant->inlay);
        } else {
            disc(p, {m, g.centre_y}, 4.3f, s.variant->inlay);
        }
        // Numbers are left out over the last 13% of the neck, though the dots stay. On a 900-wide
        // stage with twelve frets the limit is about 579, so fret 9 at 520 is numbered and fret 12
        // at 643 is not.
        if (m < e - 0.13f * (e - x))
            label(p, {{m - 11, nt - 19.5f}, {m + 11, nt - 4.5f}}, std::to_string(k), 10.5f, ui::rgb(0xC9C1AD));
    }
}

// Step 9: the string and fret under the pointer, or no hit.
void hit_test(const NeckScene& s, const StageRecord& record, StageInput& input) {
    // Cleared before any early return, so a hit from an earlier frame cannot survive once the
    // pointer leaves or misses the strings.
    input.hit = false;
    input.request = {};
    if (!input.inside) return;
    const NeckGeometry& g = s.geometry;
    std::array<std::optional<std::uint8_t>, 6> body_fret{};
    // Gathered only past the neck end, since neck_hit takes the fret from the pointer's x on the
    // neck itself.
    if (input.pointer.x > g.end_x) {
        for (int i = 0; i < g.strings; ++i) {
            // Four strings always get a fret here: that of the sounding note, or 0 for the open
            // string. Six strings follow the grip, so a muted string, or no grip at all, leaves
            // the entry empty and gives no hit.
            if (s.variant->strings == 4) {
                const player::NoteEvent* e = sounding_event_on_string(record, static_cast<std::uint8_t>(i));
                body_fret[i] = e && e->fret ? *e->fret : 0;
            } else if (s.grip) {
                body_fret[i] = s.grip->frets[i];
            }
        }
    }
    const auto open = std::span(s.open).first(g.strings);
    if (auto hit = neck_hit(g, *s.variant, open, input.pointer, record.effort, body_fret)) {
        input.hit = true;
        input.request = *hit;
    }
}

// Where string i is lit this frame: the last audition while it flashes, else the placed note the
// score sounds on it.
std::optional<int> lit_fret(const NeckScene& s, const StageRecord& record, const StageInput& input, int i) {
    // The audition outranks the score while its flash lasts. The key must not lie below the open
    // pitch, or the fret would be negative; key 43 on a string open at 40 is fret 3.
    if (input.last_contact && input.flash > 0.0f && input.last_contact->string == i &&
        input.last_contact->key >= s.open[i]) {
        return input.last_contact->key - s.open[i];
    }
    const player::NoteEvent* e = sounding_event_on_string(record, static_cast<std::uint8_t>(i));
    // A sounding note without a placed fret lights nothing here; paint_string may show it as a
    // ghost instead.
    if (e && e->fret) return *e->fret;
    return std::nullopt;
}

// Draws one string and its marks: shadow, glow, wire, winding and name, then a lit marker or the
// fainter ghost and grip marks, and last the hover ring. A lit string shows neither ghost nor
// grip, so the sounding fret stands alone.
void paint_string(ui::Painter& p, const NeckScene& s, const StageRecord& record, const StageInput& input, int i) {
    const NeckGeometry& g = s.geometry;
    const NeckVariant& v = *s.variant;
    const Color32 lit_colour = v.lit;
    const float y = g.string_y(i);
    const float h = string_thickness(v, i, g.string_pitch);
    const float left = g.nut_x - 2, right = g.rect.max.x - 20;
    const std::optional<int> lit = lit_fret(s, record, input, i);
    // The hit flag is tested first because the request is only a default note when nothing was
    // hit.
    const bool hovered = input.hit && input.request.string == i;

    const Rect band{{left, y - h / 2}, {right, y + h / 2}};
    p.rect(moved(band, {0, 0.61f * h + 1.8f}), 1, black_at(0x87), {});
    if (lit || hovered) line(p, {left, y}, {right, y}, h + 6, olvan::scale_color_linear(lit_colour, 0.18f));
    const StripStop wire[] = {
        {0, ui::rgb(0x393730)}, {0.24f, ui::rgb(0xFFFCEB)}, {0.67f, string_colour(v, i)}, {1, ui::rgb(0x554D3B)}};
    vertical_gradient(p, band, wire);
    // Only thick strings get winding strokes. On the guitar, strings 0 and 1 (2.2 and 1.92)
    // qualify and string 2 (1.64) does not.
    if (h > 1.7f) {
        for (float x = left; x < right; x += 1.93f)
            line(p, {x, y - 0.44f * h}, {x + 0.63f, y + 0.44f * h}, 0.48f, black_at(0x53));
    }
    label(p, {{g.nut_x - 27, y - (g.string_pitch - 1) / 2}, {g.nut_x - 3, y + (g.string_pitch - 1) / 2}},
          note_name(s.open[i]), 10.5f, ui::rgb(0xD9CEAD));

    if (!lit) {
        if (v.shows_unplaced) {
            const player::NoteEvent* e = sounding_unplaced_event(record);
            // The ghost appears on each unlit string that can reach the pitch within the shown
            // frets: note 52 is fret 12 on a string open at 40 and fret 2 on one open at 50. The
            // first comparison rules out negative frets.
            if (e && e->note >= s.open[i] && e->note - s.open[i] <= g.frets) {
                const int f = e->note - s.open[i];
                const float a = g.ghost_radius();
                const Vec2 c{g.marker_x(f), y};
                // The marker for fret 0 is centred on the string's name drawn above, so an open
                // string gets just the ring and its name stays readable.
                if (f > 0) {
                    disc(p, c, a + 1.2f, ui::rgb(0x191514));
                    label(p, box(c, 0.95f * a, 0.825f * a), note_name(e->note), a + 1.5f, lit_colour);
                }
                ring(p, c, a, 1.4f, lit_colour);
            }
        }
        // Entries are optional, and a string the grip leaves out gets no mark. Fret 0 is a real
        // entry and is ringed left of the nut.
        if (s.grip && s.grip->frets[i]) {
            const float r = g.grip_radius();
            const Vec2 c{g.marker_x(*s.grip->frets[i]), y};
            disc(p, c, r + 0.7f, ui::rgb(0x191514));
            ring(p, c, r, 1.4f, olvan::scale_color(lit_colour, 0.67f));
            disc(p, c, 2, olvan::scale_color(lit_colour, 0.45f));
        }
    } else {
        const float d = g.lit_radius();
        const Vec2 c{g.marker_x(*lit), y};
        disc(p, c, d + 2.3f, ui::rgb(0x151615));
        // An open string is a ring without a number; a fretted one is a filled disc carrying its
        // fret.
        if (*lit == 0) {
            ring(p, c, d, 2, lit_colour);
        } else {
            disc(p, c, d, lit_colour);
            label(p, box(c, 0.92f * d, d), std::to_string(*lit), d + 1, ui::rgb(0x171410));
        }
        paint_glow_dot(p, {g.rect.max.x - 27, y}, 2.7f, lit_colour);
    }

    if (hovered) {
        // Undoes the addition in neck_hit, which used this same tuning. The 8-bit cast gives the
        // fret back even if the key wrapped past 255.
        const auto f = static_cast<std::uint8_t>(input.request.key - s.open[i]);
        const float x = g.marker_x(f);
        const Rect labels = g.label_band();
        // Keeps the 39-wide tag inside the stage. An open string's marker is 15 from the left
        // edge, so its tag is centred at 21 while the ring stays on the marker.
        const float cx = std::max(g.rect.min.x + 21, x);
        const Rect tag{{cx - 19.5f, labels.min.y}, {cx + 19.5f, labels.max.y}};
        p.rect(tag, 3, ui::rgb(0x100F10), {});
        label(p, tag, note_name(input.request.key), 12, lit_colour);
        ring(p, {x, y}, 8, 1.7f, ui::rgb(0xFFFFFF));
    }
}

}  // namespace

// The flag names the direction the gradient runs, not the long side of the rectangle: upright fret
// wires pass true so the shine crosses their 3.3 width, and saddles pass false.
void paint_fret_metal(ui::Painter& painter, ui::Rect rect, bool horizontal) {
    static constexpr StripStop nickel[] = {
        {0, ui::rgb(0x323331)},     {0.05f, ui::rgb(0xBEBCB2)}, {0.23f, ui::rgb(0xFFF7DF)},
        {0.33f, ui::rgb(0xA8ABA7)}, {0.48f, ui::rgb(0x5C6465)}, {0.56f, ui::rgb(0x323D42)},
        {0.77f, ui::rgb(0xB3AAAA)}, {0.9f, ui::rgb(0xE8E3D2)},  {1, ui::rgb(0x525150)},
    };
    olvan::paint_gradient_strip(painter, rect, horizontal, nickel);
}

void paint_bass_pickup(ui::Painter& p, ui::Rect rect, std::span<const float> string_ys) {
    p.rect(grow(moved(rect, {2, 5}), 3, 3), 7, black_at(0x68), {});
    p.rect(grow(rect, 1, 1), 6, ui::rgb(0x0B0C0C), {});
    p.rect(rect, 5, {}, {1, ui::rgb(0x6E6B61)}, ui::StrokeKind::inside);
    const StripStop face[] = {
        {0, ui::rgb(0x292E30)}, {0.19f, ui::rgb(0x434341)}, {0.75f, ui::rgb(0x1E1F21)}, {1, ui::rgb(0x0B0D0D)}};
    horizontal_gradient(p, rect.shrink(3), face);
    const float cx = rect.center().x;
    for (float y : string_ys) {
        // Two poles per string, 5 either side of the pickup's centre line; the heights are the
        // strings' own, which keeps the poles beneath them.
        for (float x : {cx - 5, cx + 5}) {
            disc(p, {x, y}, 4, ui::rgb(0x0D1012));
            disc(p, {x, y}, 3.125f, ui::rgb(0x999488));
            disc(p, {x - 0.9f, y - 0.7f}, 2, ui::rgb(0xD2CBBB));
        }
    }
}

void paint_guitar_pickup(ui::Painter& p, ui::Rect rect, std::span<const float> string_ys, bool mirrored) {
    const Vec2 c = rect.center();
    p.rect(moved(grow(rect, 3, 3), {1.8f, 3}), 6, black_at(0x7B), {});
    p.rect(grow(rect, 1.5f, 1.5f), 5, ui::rgb(0x251E18), {});
    p.rect(rect, 4, ui::rgb(0xE8D3A5), {});
    p.rect(rect.shrink(1), 3, {}, {1, ui::rgb(0xFFF8E3)}, ui::StrokeKind::inside);
    const Rect well{{rect.min.x + 3.5f, rect.min.y + 9}, {rect.max.x - 3.5f, rect.max.y - 9}};
    p.rect(well, 4, ui::rgb(0x14110D), {});
    const float w = well.width();
    // Each coil is half the well less 1.5 wide. For a well 45.5 wide that is 21.25, and with
    // centres 11.1 from the middle a gap of about 1 remains between the coils.
    const float coil_half = (w / 2 - 1.5f) / 2;
    const float wc = well.center().y;
    const float g = (well.height() - 3) / 2;
    const float pole = std::clamp(0.245f * (w / 2 - 1.5f), 2.75f, 4.8f);
    for (int j : {-1, 1}) {
        const float sy = c.y + static_cast<float>(j) * (rect.height() / 2 - 4.8f);
        paint_stage_knob(p, {rect.min.x + 4, sy}, 1.7f);
        paint_stage_knob(p, {c.x, sy}, 2.65f);
        paint_stage_knob(p, {rect.max.x - 4, sy}, 1.7f);
        const float coil_x = c.x + 0.244f * static_cast<float>(j) * w;
        const Rect coil{{coil_x - coil_half, wc - g}, {coil_x + coil_half, wc + g}};
        // The right coil is dark unless mirrored, when the left one is. With the first pickup
        // plain and the second mirrored, the dark coils face each other.
        const bool dark = (j > 0) != mirrored;
        p.rect(coil, 4, dark ? ui::rgb(0x282522) : ui::rgb(0xF9E4B5), {1, dark ? ui::rgb(0x5B5451) : ui::rgb(0xB8956E)},
               ui::StrokeKind::inside);
        const StripStop sheen[] = {{0, white_at(0x3A)}, {0.45f, transparent}, {1, black_at(0x5F)}};
        horizontal_gradient(p, coil.shrink(2), sheen);
        for (float y : string_ys) {
            disc(p, {coil_x, y + 0.6f}, pole + 0.6f, black_at(0xAD));
            if (dark) {
                paint_stage_knob(p, {coil_x, y}, pole);
            } else {
                disc(p, {coil_x, y}, pole, ui::rgb(0x6B6761));
                // Smaller, lighter discs shifted up and left turn the flat pole into a rounded one
                // lit from that side.
                disc(p, {coil_x - 0.3f, y - 0.7f}, 0.86f * pole, ui::rgb(0xE6E4D6));
                disc(p, {coil_x - 0.5f, y - 1.1f}, 0.54f * pole, ui::rgb(0xFFF9E4));
            }
        }
    }
}

void draw_neck_stage(const ui::Region& region, ui::Painter& painter, ui::Rect rect, const StageRecord& record,
                     StageInput& input) {
    const NeckScene s = neck_scene(rect, record);
    const NeckGeometry& g = s.geometry;
    // Holds six strings at most, so a variant with more would overrun it and the scene's tuning
    // array.
    std::array<float, 6> ys{};
    for (int i = 0; i < g.strings; ++i) ys[i] = g.string_y(i);
    const auto string_ys = std::span(ys).first(g.strings);

    const StripStop background[] = {{0, ui::rgb(0x242027)}, {1, ui::rgb(0x13181A)}};
    vertical_gradient(painter, rect, background);
    // 0.735 is the share of the width where neck_geometry ends the neck, so body_start says how
    // far the body reaches left beneath it. The two numbers must change together.
    const Rect body{{rect.min.x + (0.735f - s.variant->body_start) * rect.width(), rect.min.y}, rect.max};
    // The clip belongs to this separate painter, so the hardware, neck and strings that follow are
    // not cut at the body's edge.
    ui::Painter body_painter = painter.with_clip(body);
    draw_instrument_finish(region.context(), body_painter, body, s.variant->body_finish);
    if (s.variant->pickguard) {
        paint_pickguard_and_bass_pickups(region, painter, s, string_ys);
    } else {
        paint_guitar_pickups(painter, s, string_ys);
    }
    paint_bridge(painter, s);
    paint_neck(region, painter, s);
    // Must run before the strings are painted, or the hover ring and note tag would show the
    // previous frame's hit.
    hit_test(s, record, input);
    for (int i = 0; i < g.strings; ++i) paint_string(painter, s, record, input, i);
}

}  // namespace tarvel::player_kit
