/*
 * Cuts the player page into rectangles and hands each one to a panel operation, or notes it in the
 * toolkit memory where the operation is null. The central entry picks direct or scrolled drawing;
 * both ways end in show_performance_view, which empties the notes, draws the transport and splits
 * the rest between the chords and the upper pane. One ActionSlot goes by reference through the
 * panels that take it, so a later write replaces an earlier one, and Space comes last. The seam
 * records and the phrase depth live in the context's memory, while the installed table is a plain
 * variable here.
 */
#include "player-kit/panel/layout/performance_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "olvan-kit/components/split_pane/widget.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/frame/instrument_frame.hpp"
#include "player-kit/panel/layout/detail/scroll_area.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "player-kit/text/player_catalog.hpp"

namespace tarvel::player_kit {
namespace {

constexpr float direct_min_width = 745.0f;
// Wider than the limit for direct drawing, so an area 744 wide scrolls over 790 of content, not
// over 745.
constexpr float scrolled_min_width = 790.0f;
constexpr float standalone_min_height = 480.0f;
constexpr float plugin_min_height = 506.0f;
constexpr float strip_height = 26.0f;
constexpr ui::Color32 separator = ui::rgb(0x333C4D);

PerformancePanels installed_panels;

ui::WidgetId seams_id() { return ui::widget_id("player-panel-seams"); }

// Takes a copy of the list, appends to it and stores it back, so the records stand in the order of
// the calls. A record keeps only a view of the name; the callers here pass string literals, which
// outlive the frame.
void record_seam(ui::Context& context, std::string_view panel, ui::Rect rect) {
    std::vector<PanelSeamRecord> records =
        context.memory().get_temp<std::vector<PanelSeamRecord>>(seams_id()).value_or(std::vector<PanelSeamRecord>{});
    records.push_back({panel, rect});
    context.memory().insert_temp(seams_id(), std::move(records));
}

void draw_panel(PanelOperation operation, std::string_view name, ui::Region& region, ui::Rect rect,
                const PlayerView& view, WorkingSettings& working, ActionSlot& slot) {
    if (operation) operation(region, rect, view, working, slot);
    else record_seam(region.context(), name, rect);
}

// A NaN value comes out as `low`, because std::max keeps its first argument when the comparison
// fails.
float clamp_band(float value, float low, float high) { return std::min(high, std::max(low, value)); }

// The primary side is the chords pane, the secondary the stage with its band. When the region
// cannot hold both minimums, the wanted size no longer counts and the room is shared 96 to 287.
olvan::SplitPane phrase_split(float default_depth) {
    return {.id_source = ui::widget_id("phrase-depth").value,
            .side = olvan::SplitSide::bottom,
            .default_size = default_depth,
            .min_primary = 96.0f,
            .min_secondary = 287.0f};
}

// The label order fixes the index of each group text: 0 snare, 1 bass drum, 2 hats, 3 cymbals.
// Whoever reads group_texts depends on it, so the list must not be reordered alone.
StageRecord stage_record(const PlayerView& view, const WorkingSettings& working) {
    const auto labels =
        catalog_texts(view.catalog, std::array<std::string_view, 4>{"snare", "bassDrum", "hats", "cymbals"});
    StageRecord record;
    for (std::size_t i = 0; i < labels.size(); ++i) record.group_texts[i] = std::string(labels[i]);
    record.role_name = std::string(role_label(view));
    record.press_text = std::string(olvan::catalog_text(view.catalog, "press"));
    record.score = view.score;
    record.position = view.position_beats;
    // The own performance loops; a part scope holds the playhead at its end.
    record.playhead_rule = is_own_performance(view) ? PlayheadRule::wrap : PlayheadRule::cap;
    record.accent = accent_colour(view);
    record.effort = working.settings.effort;
    record.role = static_cast<std::uint8_t>(view.role);
    record.playing = view.playing;
    return record;
}

void draw_separator(ui::Painter& painter, float x, const ui::Rect& band) {
    const std::array<ui::Vec2, 2> line{{{x, band.min.y + 6.0f}, {x, band.max.y - 6.0f}}};
    painter.add_path(line, false, {}, {1.0f, separator});
}

// Neighbouring panels share an edge without a gap. The backing of the first column goes down
// before the mood panel draws on it, and the separators come last so that no panel paints over
// them.
void draw_panel_band(ui::Region& pane, const ContactLayout& layout, const PlayerView& view, WorkingSettings& working,
                     ActionSlot& slot, const PerformancePanels& panels) {
    const ui::Rect& band = layout.band;
    const float left = pane.rect().min.x;
    {
        ui::Painter painter = pane.painter();
        olvan::paint_hardware_panel(pane.context(), painter, {band.min, {layout.column_1, band.max.y}},
                                    panel_look(view).panel, 0);
    }
    draw_panel(panels.mood, "mood", pane, {{left, band.min.y}, {layout.column_1, band.max.y}}, view, working, slot);
    draw_panel(panels.gesture, "gesture", pane, {{layout.column_1, band.min.y}, {layout.column_2, band.max.y}}, view,
               working, slot);
    draw_panel(panels.phrasing, "phrasing", pane, {{layout.column_2, band.min.y}, {layout.column_3, band.max.y}}, view,
               working, slot);
    draw_panel(panels.technique, "technique", pane, {{layout.column_3, band.min.y}, band.max}, view, working, slot);
    ui::Painter painter = pane.painter();
    for (float x : {layout.column_1, layout.column_2, layout.column_3}) draw_separator(painter, x, band);
}

}  // namespace

const PerformancePanels& installed_performance_panels() { return installed_panels; }

void install_performance_panels(const PerformancePanels& panels) { installed_panels = panels; }

std::vector<PanelSeamRecord> panel_seam_records(const ui::Context& context) {
    return context.memory().get_temp<std::vector<PanelSeamRecord>>(seams_id()).value_or(std::vector<PanelSeamRecord>{});
}

ui::WidgetId phrase_depth_id(ui::WidgetId performance_region) {
    return performance_region.with_number(ui::widget_id("phrase-depth").value).with("size");
}

// At 1080 by 694 the inner height is 692; 0.156 of it is 107.95, which the cap brings down to 101.
// After one point of gap the performance area runs from 103 to 693, and 0.258 of those 590 points
// gives a default depth of 152.22.
PerformanceLayout performance_layout(ui::Rect rect, bool plugin_mode) {
    const ui::Rect inner{{rect.min.x + 14.0f, rect.min.y + 1.0f}, {rect.max.x - 14.0f, rect.max.y - 1.0f}};
    const float t = clamp_band(0.156f * inner.height(), 79.0f, 101.0f);
    const ui::Rect transport{inner.min, {inner.max.x, inner.min.y + t}};
    const float strip = plugin_mode ? strip_height : 0.0f;
    // The strip comes off the bottom before the depth is derived, so at 1080 by 694 the plug-in
    // has 564 points here instead of 590, and a default depth of 145.51.
    const ui::Rect performance{{inner.min.x, transport.max.y + 1.0f}, {inner.max.x, inner.max.y - strip}};
    float depth = clamp_band(0.258f * performance.height(), 109.0f, 175.0f);
    if (std::isnan(depth)) depth = 240.0f;
    PerformanceLayout layout{inner, transport, performance, depth, std::nullopt};
    if (plugin_mode) layout.status_strip = ui::Rect{{inner.min.x, inner.max.y - strip_height}, inner.max};
    return layout;
}

ContactLayout contact_layout(ui::Rect pane) {
    const float b = clamp_band(0.473f * pane.height(), 140.0f, 235.0f);
    const float w = pane.width();
    return {
        .band = {{pane.min.x, pane.max.y - b}, pane.max},
        .stage = {{pane.min.x + 12.0f, pane.min.y + 8.0f}, {pane.max.x - 12.0f, pane.max.y - b - 8.0f}},
        .column_1 = pane.min.x + 0.225f * w,
        .column_2 = pane.min.x + 0.514f * w,
        .column_3 = pane.min.x + 0.765f * w,
    };
}

ActionSlot show_instrument_scroll(ui::Region& region, const PlayerView& view, WorkingSettings& working) {
    return show_instrument_scroll(region, view, working, installed_performance_panels());
}

ActionSlot show_instrument_scroll(ui::Region& region, const PlayerView& view, WorkingSettings& working,
                                  const PerformancePanels& panels) {
    // Starts at the cursor, so room already taken in the region is left alone.
    const ui::Rect area{region.cursor(), region.rect().max};
    const float min_height = view.plugin_mode ? plugin_min_height : standalone_min_height;
    if (area.width() >= direct_min_width && area.height() >= min_height) {
        return show_performance_view(region, area, view, working, panels);
    }
    const float height = std::isnan(area.height()) ? min_height : std::max(min_height, area.height());
    // Each axis grows only to its own minimum: 900 by 479 becomes 900 by 480 and scrolls
    // vertically alone.
    const ui::Vec2 content{std::max(scrolled_min_width, area.width()), height};
    // Filled from inside the body, which show_scroll_area runs once before it returns, so the
    // captured references are still valid.
    ActionSlot action;
    detail::show_scroll_area(region, area, region.id().with("instrument-scroll"), content,
                             [&](ui::Region& scrolled, ui::Rect rect) {
                                 action = show_performance_view(scrolled, rect, view, working, panels);
                             });
    return action;
}

ActionSlot show_performance_view(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                                 const PerformancePanels& panels) {
    ui::Context& context = region.context();
    // Must come before the first panel, or the seams of earlier frames would pile up in the list.
    context.memory().insert_temp(seams_id(), std::vector<PanelSeamRecord>{});
    ActionSlot slot;
    paint_instrument_frame(region, rect, view.dark_mode);
    const PerformanceLayout layout = performance_layout(rect, view.plugin_mode);
    draw_panel(panels.transport, "transport", region, layout.transport, view, working, slot);

    ui::Region performance = region.child(layout.performance, "performance");
    const ui::WidgetId depth_id = phrase_depth_id(performance.id());
    // The default counts only until the write-back below. From then on the depth is a stored
    // number, and resizing the window does not replace it with a new default.
    float depth = context.memory().get_temp<float>(depth_id).value_or(layout.default_depth);
    olvan::show_split_pane(
        performance, phrase_split(layout.default_depth), depth,
        [&](ui::Region& chords) {
            // This operation takes a region and no rectangle, so it cannot go through draw_panel
            // and has its own null check.
            if (panels.chords) panels.chords(chords, view, working, slot);
            else record_seam(context, "chords", chords.rect());
        },
        [&](ui::Region& upper) { show_player_contact(upper, view, working, slot, panels); });
    context.memory().insert_temp(depth_id, depth);

    if (layout.status_strip) {
        if (panels.status_strip) panels.status_strip(region, *layout.status_strip, view);
        else record_seam(context, "status-strip", *layout.status_strip);
    }
    ui::Interaction& interaction = context.interaction();
    // The focus test stands first: with a field focused the key is not consumed and stays for that
    // field.
    if (!interaction.focused() && interaction.consume_key(ui::Key::space)) slot = action::TogglePlay{};
    return slot;
}

void show_player_contact(ui::Region& pane, const PlayerView& view, WorkingSettings& working, ActionSlot& slot,
                         const PerformancePanels& panels) {
    ui::Context& context = pane.context();
    const ui::Rect available{pane.cursor(), pane.rect().max};
    const ContactLayout layout = contact_layout(available);
    {
        ui::Painter painter = pane.painter();
        // A negative shrink grows the rectangle, so the backing reaches 2 points past the stage on
        // each side.
        olvan::paint_screen_backing(painter, layout.stage.shrink(-2.0f));
    }
    const ui::WidgetId stage_id = pane.id().with("player-contact");
    std::optional<sync::AuditionNote> press;
    if (panels.stage) press = panels.stage(stage_record(view, working), pane, layout.stage, stage_id);
    else record_seam(context, "stage", layout.stage);
    // Written only on a press, so without one an earlier panel's action stays. The panels of the
    // band drawn below can still replace it.
    if (press) slot = action::Audition{*press};

    if (voice_page_shown(context, view.role)) {
        const bool drums = view.role == player::PartRole::Drums;
        draw_panel(drums ? panels.mixer : panels.sound, drums ? "mixer" : "sound", pane, layout.band, view, working,
                   slot);
    } else {
        draw_panel_band(pane, layout, view, working, slot, panels);
    }
    // Claimed for layout only: a hover sense here would sit above the panels' own widgets.
    (void)pane.allocate(available.width(), available.height());
}

}  // namespace tarvel::player_kit
