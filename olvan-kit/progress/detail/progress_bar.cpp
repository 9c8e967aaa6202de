/*
 * Lays out and paints a progress bar: an optional text row with label and value, then a track with
 * a gradient fill or, while busy, a pulse moving to and fro. progress_bar allocates the rows in a
 * child region, publishes the bar's state for accessibility and calls paint_progress_bar only when
 * the bar can be seen. That function derives colour stops from the animated value, and
 * add_gradient_band turns them into triangles. The last target and the animations live in the
 * context's memory under the bar's id, so the id must stay the same from frame to frame.
 */
#include "olvan-kit/progress/progress_bar.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "olvan-kit/animation/detail/cycle.hpp"
#include "olvan-kit/animation/transition.hpp"
#include "olvan-kit/i18n/language.hpp"
#include "olvan-kit/theme/colors.hpp"
#include "olvan-kit/theme/theme.hpp"

namespace tarvel::olvan {
namespace {

const ui::FontChoice value_font{11.5f, ui::FontFamily::monospace()};
const ui::FontChoice label_font{12.0f, ui::FontFamily::proportional()};
constexpr float row_spacing = 5.0f;

Color32 emphasis_color(const ThemeTokens& t, ProgressEmphasis e) {
    switch (e) {
        case ProgressEmphasis::neutral:
            return t.text_weak;
        case ProgressEmphasis::accent:
            return t.accent;
        case ProgressEmphasis::success:
            return t.success;
        case ProgressEmphasis::warning:
            return t.warning;
        case ProgressEmphasis::danger:
            return t.danger;
    }
    // Reached only by a value outside the enumerators.
    return t.accent;
}

Color32 track_color(const ThemeTokens& t) { return mix_color(t.surface, t.border, 0.72f); }
Color32 highlight_color(const ThemeTokens& t, Color32 e) {
    return lerp_color32(e, t.dark ? ui::rgb(0xFFFFFF) : t.text, 0.3f);
}

}  // namespace

// Shows 100 only for a finished task: 0.996 rounds to 100 but is held at 99. The negated
// comparison sends a fraction that is not a number to 0.
long long progress_percent(float fraction) {
    if (fraction >= 1.0f) return 100;
    if (!(fraction > 0.0f)) return 0;
    return std::clamp(static_cast<long long>(std::lround(fraction * 100.0f)), 0LL, 99LL);
}

// Adds a top and a bottom vertex per stop and lets the colours blend between neighbours. Stops
// must come in rising order, or the quads would overlap. Indices start from the mesh's current
// size, so a band can be added to a mesh that already holds others.
void add_gradient_band(GradientMesh& mesh, ui::Rect rect, std::span<const GradientStop> stops) {
    for (const GradientStop& stop : stops) {
        float position = std::isfinite(stop.position) ? std::clamp(stop.position, 0.0f, 1.0f) : 0.0f;
        float x = rect.min.x + position * (rect.max.x - rect.min.x);
        auto i = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.push_back({{x, rect.min.y}, stop.color});
        mesh.vertices.push_back({{x, rect.max.y}, stop.color});
        // The first stop has no left neighbour. In an empty mesh the second has i = 2 and adds
        // triangles 0, 1, 2 and 2, 1, 3.
        if (&stop != &stops.front()) mesh.indices.insert(mesh.indices.end(), {i - 2, i - 1, i, i, i - 1, i + 1});
    }
}

// The highlight covers the last 10 points of the fill, but at most 35% of it. At width 200, a fill
// of 0.5 turns at 0.45, while a fill of 0.1 turns at 0.065 instead of 0.05. The width must be
// above zero.
std::vector<GradientStop> fill_stops(float shown, float width, Color32 start, Color32 emphasis, Color32 highlight) {
    float plain = std::max(0.65f * shown, shown - 10.0f / width);
    return {{0.0f, start}, {std::max(0.0f, plain), emphasis}, {shown, highlight}};
}

// Here m is half the pulse's width and n its centre. For j from 0 to 1 the pulse stays within the
// bar: j = 0 spans 0 to 0.2, and j = 0.5 has m = 0.19 and spans 0.31 to 0.69. Both ends have the
// track's colour, so no edge shows.
std::vector<GradientStop> busy_stops(float j, Color32 track, Color32 emphasis, Color32 highlight) {
    float m = 0.1f + 0.09f * (1.0f - std::abs(2.0f * j - 1.0f));
    float n = m + j * (1.0f - 2.0f * m);
    return {{n - m, track}, {n - 0.4f * m, emphasis}, {n, highlight}, {n + 0.4f * m, emphasis}, {n + m, track}};
}

std::vector<GradientStop> paint_progress_bar(const ProgressOptions& o, ui::Region& region, ui::Rect bar,
                                             ui::WidgetId id, const ThemeTokens& t, Color32 e) {
    if (!(bar.width() > 0.0f) || !(bar.height() > 0.0f) || !std::isfinite(bar.width()) || !std::isfinite(bar.height()))
        return {};
    ui::Context& context = region.context();
    ui::Painter p = region.painter().with_clip(bar);
    Color32 track = track_color(t);
    p.rect(bar, 0.0f, track, {});

    float target = o.busy ? 0.0f : o.fraction;
    if (!(target >= 0.0f)) target = 0.0f;  // below 0 or not a number: outside the contract, shown empty
    ui::WidgetId last_key = id.with("last-target");
    // On the first paint nothing is stored, so the target counts as unchanged. The old value must
    // be read before the next line replaces it.
    float prev = context.memory().get_temp<float>(last_key).value_or(target);
    context.memory().insert_temp(last_key, target);
    // Only a rise that stops short of 1 is animated. While busy a target of 0 is stored, so the
    // first fraction shown afterwards counts as a rise from 0.
    bool instant = target < prev || target == 1.0f || o.busy || !region.enabled() || t.reduce_motion;
    float animated =
        animate_transition(context, id.with("fill"), target, 0.2f, Easing::ease_out_cubic, instant, false).value;

    Color32 highlight = highlight_color(t, e);
    std::vector<GradientStop> stops;
    if (o.busy) {
        bool running = region.enabled() && !t.reduce_motion;
        float phase = cycle_phase(1.9f, context, id.with("busy"), t.reduce_motion, running);
        // The cosine turns the steady phase into a swing that slows at both ends: phase 0 gives 0,
        // 0.25 gives 0.5, 0.5 gives 1, and phase 1 is back at 0. When motion is off, the pulse
        // rests in the middle.
        float j = running ? 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * phase) : 0.5f;
        stops = busy_stops(j, track, e, highlight);
    } else {
        // The fill never runs ahead of the target, even if the animation does. At 0 there are no
        // stops and the bare track remains.
        float shown = std::min(target, std::max(0.0f, animated));
        if (shown > 0.0f) stops = fill_stops(shown, bar.width(), lerp_color32(e, track, 0.24f), e, highlight);
    }
    GradientMesh mesh;
    add_gradient_band(mesh, bar, stops);
    if (!mesh.vertices.empty()) p.mesh(mesh.vertices, mesh.indices);
    return stops;
}

ui::Response progress_bar(const ProgressOptions& o, ui::Region& region) {
    ThemeTokens t = resolve_ui_theme(region);
    ui::WidgetId id = region.id().with_number(o.id_source);
    Color32 e = emphasis_color(t, o.emphasis);
    // The child starts at the parent's cursor without moving it; the space is claimed at the end,
    // once the size is known.
    ui::Region rows = region.child({region.cursor(), region.rect().max}, {});
    rows.set_spacing(row_spacing);
    long long percent = progress_percent(o.fraction);
    std::string percent_text =
        o.show_percentage && !o.busy ? format_percent(active_language(region.context()), percent) : std::string();
    // A given value text wins over the percentage, even while busy. The pointer refers into the
    // options or to percent_text, so both must live until the row is painted.
    const std::string* right = o.value_text ? &*o.value_text : (percent_text.empty() ? nullptr : &percent_text);

    if (o.label || right) {
        ui::Rect row = rows.allocate(rows.available_width(), 16.0f);
        if (rows.visible() && row.width() > 0.0f) {
            ui::Painter p = rows.painter().with_clip(row);
            float c = row.center().y;
            float right_w = 0.0f;
            if (right) {
                ui::Vec2 s = p.measure_text(value_font, *right);
                right_w = s.x;
                p.text({row.max.x - s.x, c - s.y * 0.5f}, value_font, *right, t.text_weak);
            }
            // The value is placed first and the label gets the rest: a row of 200 with a value 30
            // wide leaves 162. Below 12 the label is left out.
            float room = right ? row.width() - (right_w + 8.0f) : row.width();
            if (o.label && room >= 12.0f) {
                std::string cut = p.elide_text(label_font, *o.label, room);
                ui::Vec2 s = p.measure_text(label_font, cut);
                p.text({row.min.x, c - s.y * 0.5f}, label_font, cut, t.text);
            }
        }
    }
    float height = std::isfinite(o.bar_height) ? std::max(0.0f, o.bar_height) : 0.0f;
    ui::Rect bar = rows.allocate(rows.available_width(), height);
    ui::Response bar_response = rows.interact(bar, id, ui::Sense::hover());
    std::string label = o.description.value_or(o.label.value_or(std::string()));
    std::optional<std::string> value;
    // A busy bar publishes no value, since its fraction is not being shown.
    if (!o.busy) value = std::to_string(percent);
    region.context().interaction().publish({.role = ui::AccessRole::progress_indicator, .label = label, .value = value},
                                           bar_response);
    // A bar outside the clip is not painted, so its stored target stays as it was until it is seen
    // again.
    if (rows.visible() && bar.intersect(rows.clip_rect()).width() > 0.0f) paint_progress_bar(o, rows, bar, id, t, e);

    ui::Rect used{region.cursor(), rows.content_max()};
    region.allocate(used.width(), used.height());
    // The whole block needs an id of its own, because the bar already interacts under the plain
    // one.
    return region.interact(used, id.with("rows"), ui::Sense::hover());
}

}  // namespace tarvel::olvan
