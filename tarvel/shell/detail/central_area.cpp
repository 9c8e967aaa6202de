/*
 * Lays out one pass of the central area and reports at most one result. In the standalone a strip
 * is cut off the top for the status message and the bar position, with the retry button over it
 * after a device failure. The rest of the rectangle goes to the instrument area's callback, along
 * with a view built from the player, and an action it gives back becomes the result.
 */
#include "tarvel/shell/central_area.hpp"

#include <array>

#include "olvan-kit/components/status_bar/status_bar.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "tarvel/player/player_actions.hpp"
#include "tarvel/shell/detail/status_line.hpp"
#include "tarvel/shell/player_ui.hpp"

namespace tarvel::shell {
namespace {

const ui::FontChoice retry_font{12.0f, ui::FontFamily::proportional()};

// The status line's retry button at the right end of the bar; true when pressed or activated by key.
bool retry_button(ui::Region& bar, std::string_view label, float right_edge) {
    const ui::Painter measure = bar.painter();
    const ui::Vec2 text = measure.measure_text(retry_font, label);
    // Ten units of padding on either side of the text.
    const float width = text.x + 20.0f;
    const float centre = bar.rect().center().y;
    const ui::Rect rect{{right_edge - width, centre - 10.0f}, {right_edge, centre + 10.0f}};
    // The id doesn't depend on the label, so the button keeps its identity when the language
    // changes.
    const ui::Response r =
        bar.interact(rect, ui::widget_id("tarvel-status").with("retry"), ui::Sense::clicks_and_focus());
    bar.context().interaction().publish({.role = ui::AccessRole::button, .label = std::string(label)}, r);
    // Only the painting is skipped while the bar is hidden; the interaction above and the result
    // below don't depend on it.
    if (bar.visible()) {
        const olvan::ThemeTokens t = olvan::resolve_ui_theme(bar);
        ui::Painter p = bar.painter();
        p.rect(rect, 6.0f, r.hovered ? t.accent_tint : t.control, {1.0f, t.border});
        p.text({rect.center().x - text.x * 0.5f, centre - text.y * 0.5f}, retry_font, label, t.text);
        // A negative shrink grows the rectangle, so the focus ring sits 2 units outside the
        // button.
        if (r.has_focus) p.rect(rect.shrink(-2.0f), 7.0f, {}, {1.0f, t.accent_strong}, ui::StrokeKind::outside);
    }
    if (r.hovered) bar.context().interaction().set_cursor(ui::CursorIcon::pointing_hand);
    return r.clicked;
}

}  // namespace

CentralResult show_central_area(ui::Region& area, Player& player, const olvan::TextCatalog& catalog,
                                const PlayerPanels& panels) {
    ui::Rect instrument = area.rect();
    if (player.mode == standalone_mode) {
        const ui::Rect line{area.rect().min, {area.rect().max.x, area.rect().min.y + status_line_height}};
        instrument.min.y = line.max.y;
        const std::shared_ptr<const player::PreparedScore> score = player.session->score();
        const player::AudioPort* port = player.session->audio_port();
        // Without an audio port the position is taken at beat 0. If no position comes back, the
        // bar shows no summary.
        const std::optional<BarPosition> position = bar_position(score.get(), port ? port->position_beats() : 0.0);
        olvan::StatusLine status{.message = status_left_text(catalog, player),
                                 .summary = position ? std::optional(bar_position_text(*position)) : std::nullopt,
                                 .id = ui::widget_id("tarvel-status")};
        ui::Region bar = area.child(line, "tarvel-status");
        olvan::show_themed_bar(bar, status);
        if (player.device_failed) {
            // Left of the bar position, inside the bar's right margin.
            const float summary_room =
                position ? bar.painter().measure_text(retry_font, *status.summary).x + 24.0f : 0.0f;
            // A bar position 40 units wide reserves 64, which puts the button's right edge 76
            // units from the end of the line; without a position it is 12. A press returns at
            // once, so the instrument area isn't run in that pass.
            if (retry_button(bar, olvan::catalog_text(catalog, "retry"), line.max.x - 12.0f - summary_room)) {
                return RetryRequest{};
            }
        }
    }
    ui::Region panels_area = area.child(instrument, "instrument-area");
    if (!panels.instrument_area) return std::monostate{};
    const player_kit::PlayerView view = player_view(player, catalog, area.context().style()->visuals.dark_mode);
    std::optional<PlayerAction> action = panels.instrument_area(panels_area, view, player.working);
    if (action) return *action;
    return std::monostate{};
}

}  // namespace tarvel::shell
