/*
 * Turns a set of options into a view with score and settings, readies a UI context for it and
 * draws it frame by frame. Call gallery_page first, prepare_gallery_context once with its result,
 * then draw_gallery_page for each frame. gallery_programs gives equal lists for equal counts, so
 * the patch selected at the start is also in the selector's list.
 */
#include "test-support/gallery/pages/gallery_page.hpp"

#include <string>
#include <thread>

#include "player-kit/inserts/sound/sound_panel.hpp"
#include "player-kit/panel/frame/instrument_frame.hpp"
#include "player-kit/stage/drum_page/drum_page.hpp"
#include "player-kit/surface/player_surface.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "test-support/gallery/pages/gallery_scores.hpp"

namespace tarvel::player_kit::gallery {

GalleryPage gallery_page(const GalleryOptions& options) {
    GalleryPage page{options, {}, new_working_settings(player::drum_part_profile)};
    PlayerView& view = page.view;
    view.role = options.role;
    view.display_name = "Tarvel";
    view.model_label = "TR–01";
    view.accent = {0xFF, 0x77, 0x67};
    view.catalog = player_catalog(olvan::Language::en);
    view.score = gallery_score(options.role);
    // Beat 0.5 is tick 240, inside the first piano chord and the guitar strum and at the start of
    // the second bass note.
    view.position_beats = 0.5;
    view.playing = options.playing;
    view.plugin_mode = options.plugin_mode;
    page.working.settings.effort = 0.6f;
    if (options.programs > 0) page.working.settings.sound.patch = gallery_programs(options.programs)[0].patch;
    return page;
}

std::vector<player::LocalProgram> gallery_programs(std::size_t count) {
    std::vector<player::LocalProgram> programs;
    // Half the count, rounded down, is factory: 5 gives Factory 1, Factory 2, Mine 3, Mine 4 and
    // Mine 5.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = (i < count / 2 ? "Factory " : "Mine ") + std::to_string(i + 1);
        if (i < count / 2) {
            programs.push_back({name, player::FactoryPatch{name}});
        } else {
            player::UserPatch patch;
            // Two bytes of the index keep the user digests distinct up to 65536 programs: 300
            // gives 44 and 1.
            patch.digest[0] = static_cast<std::uint8_t>(i);
            patch.digest[1] = static_cast<std::uint8_t>(i >> 8);
            programs.push_back({name, patch});
        }
    }
    return programs;
}

void prepare_gallery_context(ui::Context& context, const GalleryPage& page) {
    install_player_fonts_and_theme(context);
    toggle_voice_page(context, page.view.role, page.options.voice_page);
    if (page.options.voice_page && page.options.plugin_mode) {
        ProgramScanHandle scan = player::start_program_scan_job(
            [programs = gallery_programs(page.options.programs)](const std::atomic<bool>&) { return programs; });
        while (!scan->finished()) std::this_thread::yield();
        // Stored only after the scan has finished, so the first frame already finds the whole
        // list.
        context.memory().insert_temp(program_scan_id(context, page.view.role), scan);
    }
}

PerformancePanels gallery_panels() {
    PerformancePanels panels = drum_page_panels();
    panels.sound = show_sound_panel;
    return panels;
}

ActionSlot draw_gallery_page(ui::Region& root, GalleryPage& page) {
    return show_instrument_scroll(root, page.view, page.working, gallery_panels());
}

}  // namespace tarvel::player_kit::gallery
