#pragma once
// The lower pane of the performance view: where the user types the chord chart and decides what a
// new take replaces, the whole chart or a range of beats. One dark screen holds the header (title,
// chart field, apply-or-range button, note-detail toggle) and the display panel below. In a part
// scope the header names the part being edited and the host's style instead, and nothing is typed.

#include "player-kit/panel/shared/panel.hpp"

namespace tarvel::player_kit {

// Writes tag 10 (Enter in the field, or the button while the text is edited) or tag 9 without a
// range (the button otherwise); the display panel inside may write its own.
// The pane is the editor's whole region.
void show_chords_editor(ui::Region& pane, const PlayerView& view, WorkingSettings& working, ActionSlot& slot);

// The text differs from the chart once both ends are trimmed of white space.
[[nodiscard]] bool chart_text_edited(const WorkingSettings& working);

// The button's label and whether it is orange: "Play changes"; "Selected beats   5–8    ×"; "Whole phrase".
struct ApplyButtonLabel {
    std::string text;
    bool orange = false;
};
[[nodiscard]] ApplyButtonLabel apply_button_label(const WorkingSettings& working, const olvan::TextCatalog& catalog);

// What the body says without a prepared score: the view's status, or in a part scope "thinking"
// while busy and "silentPart" otherwise (catalog keys).
[[nodiscard]] std::string_view chords_status_key(const PlayerView& view);

// The inset of the screen from the pane's top and bottom: 6, or for the bass role
// clamp((height − 92) × 0.25, 2, 6).
[[nodiscard]] float chords_screen_inset(player::PartRole role, float pane_height);

}  // namespace tarvel::player_kit
