/*
 * Lays out and draws a one-line status bar with a message on the left and an optional summary on
 * the right. layout_status_line only measures: it decides the colors, how much of the message
 * fits, the pill's width and the tooltip. show_themed_bar calls it with the line it has allocated
 * and then paints what it returned, so both must use the same fonts and offsets.
 */
#include "olvan-kit/components/status_bar/status_bar.hpp"

#include <algorithm>
#include <array>

#include "olvan-kit/icons/icon.hpp"
#include "olvan-kit/theme/colors.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::olvan {
namespace {

const ui::FontChoice summary_font{11.0f, ui::FontFamily::proportional()};
const ui::FontChoice message_font{11.5f, ui::FontFamily::proportional()};

// The color is a pointer to a theme member, so one constant table serves every theme. The amounts
// say how far the message color moves from plain text toward it in dark and light themes.
struct KindLook {
    Color32 ThemeTokens::*color;
    float dark_amount;
    float light_amount;
    Icon icon;
};
// Indexed by the numeric value of StatusKind, so the row order matters.
constexpr std::array<KindLook, 5> kind_looks{{
    {&ThemeTokens::text_weak, 0.35f, 0.35f, Icon::None},
    {&ThemeTokens::accent_strong, 0.35f, 0.65f, static_cast<Icon>(132)},
    {&ThemeTokens::success, 0.32f, 0.62f, static_cast<Icon>(139)},
    {&ThemeTokens::warning, 0.38f, 0.68f, static_cast<Icon>(133)},
    {&ThemeTokens::danger, 0.36f, 0.72f, static_cast<Icon>(134)},
}};

const KindLook& look_of(StatusKind kind) {
    auto i = static_cast<std::size_t>(kind);
    // A value outside the table falls back to the first row, which has no icon.
    return kind_looks[i < kind_looks.size() ? i : 0];
}

std::string joined_summary(const StatusLine& status) {
    // An explicit summary wins over the parts even when it is empty.
    if (status.summary) return *status.summary;
    std::string out;
    for (const std::string& part : status.summary_parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += " · ";
        out += part;
    }
    return out;
}

}  // namespace

StatusLayout layout_status_line(const ui::Painter& painter, ui::Rect rect, const StatusLine& status,
                                const ThemeTokens& t) {
    StatusLayout l;
    float left = rect.min.x, right = rect.max.x, width = std::max(0.0f, rect.width());
    l.summary = joined_summary(status);
    // At most half the bar, so a long summary cannot push the message out.
    float w = l.summary.empty() ? 0.0f : std::min(0.5f * width, painter.measure_text(summary_font, l.summary).x);
    // Shrinks to what is left in a very narrow bar: at width 10 with a summary of 5, the gap is 5
    // instead of 8.
    float gap = w > 0.0f ? std::min(width - w, 8.0f) : 0.0f;
    l.summary_rect = {{right - w, rect.min.y}, {right, rect.max.y}};
    float r = right - w - gap;
    const KindLook& look = look_of(status.kind);
    l.kind_color = t.*look.color;
    bool neutral = status.kind == StatusKind::neutral || look.icon == Icon::None;
    l.message_color = neutral ? mix_color(t.text, t.text_weak, 0.35f)
                              : mix_color(t.text, l.kind_color, t.dark ? look.dark_amount : look.light_amount);
    // Leaves space for the dot of a neutral line or the wider icon of the other kinds, which ends
    // at 19.5.
    l.text_start = left + (neutral ? 14.0f : 26.0f);
    float limit = neutral ? std::min(r, right) : std::min(r, right) - 8.0f;
    l.room = std::max(0.0f, limit - l.text_start);
    float message_w = painter.measure_text(message_font, status.message).x;
    if (!neutral) {
        // Left inset, text and right padding: a message 50 wide that fits gives 26 + 50 + 8 = 84.
        // A pill of 20 or less would hold little more than the icon, so it is dropped.
        float p = std::min(8.0f + std::min(message_w, l.room) + 26.0f, std::max(r - left, 0.0f));
        l.pill_width = p > 20.0f ? p : 0.0f;
    }
    // Below this width the message is left out entirely, and the tooltip carries it instead.
    if (l.room > 4.0f) {
        l.shown = painter.elide_text(message_font, status.message, l.room);
    }
    // The half point absorbs rounding in the measurement, so text that just fits is not reported
    // as cut.
    l.elided = message_w > l.room + 0.5f;
    // A hint always gives a tooltip, even when the message fits.
    if (status.hint) l.tooltip = status.message + "\n" + *status.hint;
    else if (l.elided) l.tooltip = status.message;
    return l;
}

ui::Response show_themed_bar(ui::Region& region, const StatusLine& status) {
    ThemeTokens t = resolve_ui_theme(region);
    ui::Rect outer = region.rect();
    // The bar sits on the bottom edge of the region, whatever the region's height.
    ui::Rect bar{{outer.min.x, outer.max.y - status_bar_height}, outer.max};
    ui::Painter p = region.painter();
    if (region.visible()) p.rect(bar, 0.0f, t.surface, {});
    ui::Region inner = region.child({{bar.min.x + 14.0f, bar.min.y}, {bar.max.x - 12.0f, bar.max.y}}, "status");
    ui::Rect line = inner.allocate(inner.available_width(), std::min(inner.available_height(), status_bar_height));
    ui::Response r = inner.interact(line, status.id, ui::Sense::hover());
    // Publishes the whole message, so assistive tools are not given the shortened text.
    region.context().interaction().publish({.role = ui::AccessRole::label, .label = status.message}, r);
    // Computed even when nothing will be painted, because the tooltip below depends on it.
    StatusLayout l = layout_status_line(p, line, status, t);
    if (inner.visible() && line.width() > 0.0f) {
        ui::Painter ip = inner.painter();
        float c = line.center().y;
        if (!l.summary.empty() && l.summary_rect.width() > 0.0f) {
            ui::Painter sp = ip.with_clip(l.summary_rect);
            // Half a point of slack: the rectangle was sized from this very measurement.
            std::string cut = sp.elide_text(summary_font, l.summary, l.summary_rect.width() + 0.5f);
            ui::Vec2 s = sp.measure_text(summary_font, cut);
            sp.text({l.summary_rect.min.x, c - s.y * 0.5f}, summary_font, cut, t.text_weak);
        }
        if (status.kind == StatusKind::neutral) {
            ip.circle({line.min.x + 3.5f, c}, 3.2f, t.text_weak, {});
        } else if (l.pill_width > 0.0f) {
            ui::Rect pill{{line.min.x, c - 10.5f}, {line.min.x + l.pill_width, c + 10.5f}};
            // A faint fill first, then a stronger outline of the same color kept inside the pill's
            // edge.
            ip.rect(pill, 6.0f, scale_color(l.kind_color, t.dark ? 0.14f : 0.11f), {});
            ip.rect(pill, 6.0f, {}, {1.0f, scale_color(l.kind_color, t.dark ? 0.36f : 0.32f)}, ui::StrokeKind::inside);
            draw_icon(look_of(status.kind).icon, ip, {{line.min.x + 6.5f, c - 6.5f}, {line.min.x + 19.5f, c + 6.5f}},
                      l.kind_color);
        }
        if (!l.shown.empty()) {
            ui::Painter mp = ip.with_clip({{l.text_start, bar.min.y}, {l.text_start + l.room, bar.max.y}});
            ui::Vec2 s = mp.measure_text(message_font, l.shown);
            mp.text({l.text_start, c - s.y * 0.5f}, message_font, l.shown, l.message_color);
        }
    }
    if (l.tooltip) ui::show_tooltip(inner, r, *l.tooltip);
    // Drawn last so that the pill and the texts cannot cover the top border.
    if (region.visible()) p.add_path(std::array{bar.min, ui::Vec2{bar.max.x, bar.min.y}}, false, {}, {1.0f, t.border});
    return r;
}

}  // namespace tarvel::olvan
