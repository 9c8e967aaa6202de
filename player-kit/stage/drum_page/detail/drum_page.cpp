/*
 * Assembles the drum page from panel functions defined elsewhere; the page itself holds no state
 * and draws nothing.
 */
#include "player-kit/stage/drum_page/drum_page.hpp"

#include "player-kit/panel/chords/chords_editor.hpp"
#include "player-kit/panel/display/panel/display_panel.hpp"
#include "player-kit/panel/gesture/gesture_panels.hpp"
#include "player-kit/panel/mixer/mixer_panel.hpp"
#include "player-kit/panel/mood/mood_dial.hpp"
#include "player-kit/panel/technique/technique_panel.hpp"
#include "player-kit/panel/transport/transport.hpp"
#include "player-kit/stage/widget/stage_widget.hpp"

namespace tarvel::player_kit {

// Designated initialisers must keep the order in which `PerformancePanels` declares its members.
// The stage entry is the general `draw_bench_stage`, and `sound` is explicitly null because this
// page supplies no such panel.
PerformancePanels drum_page_panels() {
    return {
        .transport = show_transport,
        .chords = show_chords_editor,
        .status_strip = show_status_strip,
        .stage = draw_bench_stage,
        .mixer = show_mixer_panel,
        .sound = nullptr,
        .mood = show_mood_dial,
        .gesture = show_gesture_panel,
        .phrasing = show_phrasing_panel,
        .technique = show_technique_panel,
    };
}

}  // namespace tarvel::player_kit
