/*
 * Turns a stage rectangle into neck coordinates and turns a pointer position back into a playable
 * note. neck_geometry fills the base measures once, the NeckGeometry methods derive string, fret
 * and marker positions from them, and neck_hit runs the inverse through string_at and fret_at.
 * Drawing and hit testing agree because both use the same formulas.
 */
#include "player-kit/stage/neck/neck_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace tarvel::player_kit {

float string_thickness(const NeckVariant& variant, int string, float pitch) {
    // The cap by pitch matters on low stages: at pitch 8.36 string 0 is 1.84 thick instead of 3.7.
    if (variant.strings == 4) return std::min(3.7f - 0.5f * static_cast<float>(string), 0.22f * pitch);
    return std::max(2.2f - 0.28f * static_cast<float>(string), 0.94f);
}

ui::Color32 string_colour(const NeckVariant& variant, int string) {
    if (variant.strings == 4 || string < 3) return ui::rgb(0xB8AD92);
    return ui::rgb(0xF5DFBA);
}

std::uint8_t neck_fret_count(const player::PreparedScore* score) {
    int highest = 12;
    if (score) {
        for (const player::NoteEvent& event : score->events) {
            // Notes without a fret are skipped, and the start value of 12 covers a null or empty
            // score.
            if (event.fret) highest = std::max(highest, static_cast<int>(*event.fret));
        }
    }
    return static_cast<std::uint8_t>(std::clamp(highest, 12, 24));
}

float NeckGeometry::string_y(int string) const {
    return centre_y + ((static_cast<float>(strings) - 1.0f) / 2.0f - static_cast<float>(string)) * string_pitch;
}

// Needs frets above 0, or the scale divides by zero. With 24 frets, fret 12 lies at 0.5 / 0.75,
// two thirds of the way.
float NeckGeometry::fret_x(int fret) const {
    // Frets close up by the twelfth root of two, scaled so fret N meets the neck end.
    const float share =
        (1.0f - std::exp2(-static_cast<float>(fret) / 12.0f)) / (1.0f - std::exp2(-static_cast<float>(frets) / 12.0f));
    return nut_x + (end_x - nut_x) * share;
}

float NeckGeometry::marker_x(int fret) const {
    if (fret == 0) return nut_x - 15.0f;
    return (fret_x(fret - 1) + fret_x(fret)) / 2.0f;
}

ui::Rect NeckGeometry::label_band() const {
    const float centre = (rect.max.y + neck_bottom) / 2.0f + 1.0f;
    const float height = std::min(rect.max.y - neck_bottom - 3.0f, 19.0f);
    return {{rect.min.x, centre - height / 2.0f}, {rect.max.x, centre + height / 2.0f}};
}

float NeckGeometry::ghost_radius() const { return std::clamp(0.35f * string_pitch, 6.0f, 10.0f); }
float NeckGeometry::grip_radius() const { return std::clamp(0.33f * string_pitch, 4.0f, 9.0f); }
float NeckGeometry::lit_radius() const { return std::clamp(0.34f * string_pitch, 4.0f, 10.0f); }

NeckGeometry neck_geometry(ui::Rect rect, const NeckVariant& variant, std::uint8_t frets) {
    NeckGeometry g;
    g.rect = rect;
    g.strings = variant.strings;
    g.frets = frets;
    g.centre_y = (rect.min.y + rect.max.y) / 2.0f + 1.0f;
    g.neck_width = std::min(variant.width_ratio * rect.height(), 146.0f);
    // The extra 0.45 leaves 0.725 of a pitch between an outer string and the neck's edge.
    g.string_pitch = g.neck_width / (static_cast<float>(variant.strings) + 0.45f);
    g.neck_top = g.centre_y - g.neck_width / 2.0f;
    g.neck_bottom = g.centre_y + g.neck_width / 2.0f;
    g.nut_x = rect.min.x + 30.0f;
    g.end_x = rect.min.x + 0.735f * rect.width();
    g.bridge_x = rect.max.x - 23.0f;
    return g;
}

std::optional<int> string_at(const NeckGeometry& neck, float y) {
    for (int i = 0; i < neck.strings; ++i) {
        // Slightly more than half a pitch, so rounding leaves no gap between neighbours; where two
        // ranges overlap, the lower index wins.
        if (std::abs(neck.string_y(i) - y) <= 0.51f * neck.string_pitch) return i;
    }
    return std::nullopt;
}

std::uint8_t fret_at(const NeckGeometry& neck, float x) {
    for (int k = 0; k < neck.frets; ++k) {
        // The first wire at or right of x names the fret, so anything up to the nut is 0, the open
        // string.
        if (x <= neck.fret_x(k)) return static_cast<std::uint8_t>(k);
    }
    return neck.frets;
}

std::int8_t audition_velocity(float effort, float depth) {
    const float v = std::round(28.0f + 56.0f * effort + 42.0f * depth);
    // NaN must be replaced before the clamp, which would pass it on to an undefined integer
    // conversion.
    return static_cast<std::int8_t>(std::clamp(std::isnan(v) ? 1.0f : v, 1.0f, 127.0f));
}

std::optional<sync::AuditionNote> neck_hit(const NeckGeometry& neck, const NeckVariant& variant,
                                           std::span<const std::uint8_t> open, ui::Vec2 pointer, float effort,
                                           std::span<const std::optional<std::uint8_t>> body_fret) {
    const std::optional<int> string = string_at(neck, pointer.y);
    if (!string || static_cast<std::size_t>(*string) >= open.size()) return std::nullopt;
    std::uint8_t fret = 0;
    if (pointer.x <= neck.end_x) {
        fret = fret_at(neck, pointer.x);
    } else {
        // Right of the neck end the caller's fret for the string decides, and a string without one
        // gives no note.
        if (static_cast<std::size_t>(*string) >= body_fret.size() || !body_fret[*string]) return std::nullopt;
        fret = *body_fret[*string];
    }
    // Depth runs from 0.2 at the left edge to 1 at the right; a zero-width rectangle can make it
    // NaN, which counts as 0 below.
    const float across = std::clamp(0.2f + 0.8f * (pointer.x - neck.rect.min.x) / neck.rect.width(), 0.0f, 1.0f);
    sync::AuditionNote note;
    note.duration_ms = variant.audition_ms;
    note.key = static_cast<std::uint8_t>(open[*string] + fret);
    note.string = static_cast<std::uint8_t>(*string);
    note.velocity = audition_velocity(effort, std::isnan(across) ? 0.0f : across);
    return note;
}

}  // namespace tarvel::player_kit
