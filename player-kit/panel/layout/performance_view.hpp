#pragma once
// The spine of the player page: once a frame it frames the instrument and cuts it into the
// transport band, the stage, the bottom panel band and the chords pane (with the status strip in
// the plug-in), draws every panel in a fixed order, lends them one action slot and returns the
// frame's one action, the Space key (play/stop) tested after all panels.
//
// The panels are reached through a table the panel libraries fill at start-up; an entry that is
// not filled is a seam that records the rectangle it was given (read back by tests and the gallery).

#include <optional>
#include <string_view>
#include <vector>

#include "player-kit/panel/shared/panel.hpp"
#include "player-kit/panel/shared/stage_record.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// Every panel the performance view draws; null entries are recording seams.
struct PerformancePanels {
    PanelOperation transport = nullptr;
    PaneOperation chords = nullptr;
    StripOperation status_strip = nullptr;
    StageOperation stage = nullptr;
    PanelOperation mixer = nullptr;  // the drums' voice page
    PanelOperation sound = nullptr;  // the voice page of piano, bass and guitar
    PanelOperation mood = nullptr;
    PanelOperation gesture = nullptr;
    PanelOperation phrasing = nullptr;
    PanelOperation technique = nullptr;
};

// The table the product draws with: all seams until the panel libraries install theirs.
[[nodiscard]] const PerformancePanels& installed_performance_panels();
// Called once at start-up (UI thread) with the panel libraries' operations.
void install_performance_panels(const PerformancePanels& panels);

// One rectangle a seam was given this frame, under the panel's name ("transport", "chords",
// "status-strip", "stage", "mixer", "sound", "mood", "gesture", "phrasing", "technique").
struct PanelSeamRecord {
    std::string_view panel;
    ui::Rect rect;
    bool operator==(const PanelSeamRecord&) const = default;
};
// The seams' records of the current frame, in drawing order.
[[nodiscard]] std::vector<PanelSeamRecord> panel_seam_records(const ui::Context& context);

// Where the phrase depth (the chords pane's height) is kept, under the performance region.
[[nodiscard]] ui::WidgetId phrase_depth_id(ui::WidgetId performance_region);

// The central area's call: draws the page directly when the area is at least 745 wide and tall
// enough (480, or 506 in the plug-in), else inside a scroll area; returns the frame's action.
ActionSlot show_instrument_scroll(ui::Region& region, const PlayerView& view, WorkingSettings& working);
ActionSlot show_instrument_scroll(ui::Region& region, const PlayerView& view, WorkingSettings& working,
                                  const PerformancePanels& panels);

// Lays out and draws the instrument inside `rect`.
ActionSlot show_performance_view(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                                 const PerformancePanels& panels);

// The upper pane of the split: the stage over the bottom band of panels or the voice page.
void show_player_contact(ui::Region& pane, const PlayerView& view, WorkingSettings& working, ActionSlot& slot,
                         const PerformancePanels& panels);

// The geometry the view cuts the page into, for a given rectangle, plug-in flag and stored depth.
struct PerformanceLayout {
    ui::Rect inner;
    ui::Rect transport;
    ui::Rect performance;
    float default_depth = 0.0f;
    std::optional<ui::Rect> status_strip;
};
[[nodiscard]] PerformanceLayout performance_layout(ui::Rect rect, bool plugin_mode);

struct ContactLayout {
    ui::Rect band;
    ui::Rect stage;
    float column_1 = 0.0f, column_2 = 0.0f, column_3 = 0.0f;
};
[[nodiscard]] ContactLayout contact_layout(ui::Rect pane);

}  // namespace tarvel::player_kit
