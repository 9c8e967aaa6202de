#pragma once
// The player page of a role the product never shows, for tests, screenshots and benchmarks: a
// view of the piano, bass or guitar role with a sounding score, the panels of the page installed,
// and optionally the voice page with the plug-in's program selector over a scripted program list.
// Linked only by tests and benchmarks; the product's profile stays the drums.

#include <cstddef>
#include <vector>

#include "player-core/hosting/programs/local_program_scan.hpp"
#include "player-kit/panel/layout/performance_view.hpp"
#include "player-kit/view/player_view.hpp"
#include "player-kit/view/working_settings.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit::gallery {

struct GalleryOptions {
    player::PartRole role = player::PartRole::Keys;
    bool voice_page = false;   // the sound panel in the bottom band
    bool plugin_mode = false;  // the program selector instead of the insert strip
    std::size_t programs = 0;  // scripted programs of the selector
    bool playing = true;
};

struct GalleryPage {
    GalleryOptions options;
    PlayerView view;
    WorkingSettings working;
};

[[nodiscard]] GalleryPage gallery_page(const GalleryOptions& options);

// Fonts, the player's dark theme, the voice-page flag and the program list, before the first frame.
void prepare_gallery_context(ui::Context& context, const GalleryPage& page);

// `count` programs, factory ones first, then the user's own.
[[nodiscard]] std::vector<player::LocalProgram> gallery_programs(std::size_t count);

// The product's panels with the sound panel of the other roles added.
[[nodiscard]] PerformancePanels gallery_panels();

// One frame of the page over the whole region.
ActionSlot draw_gallery_page(ui::Region& root, GalleryPage& page);

}  // namespace tarvel::player_kit::gallery
