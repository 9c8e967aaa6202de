// Draws the player page of a chosen role into a PNG, for a person to look at:
//   player_gallery piano|bass|guitar [--voice] [--plugin] [--programs N] [--out FILE]
// It needs a display (run it under xvfb-run on a machine without one).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "test-support/gallery/pages/gallery_page.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace {

using namespace tarvel;

// The match is exact and case-sensitive, so "Piano", or an option placed before the role, gives
// nullopt and main prints the usage.
std::optional<player::PartRole> role_named(std::string_view name) {
    if (name == "piano") return player::PartRole::Keys;
    if (name == "bass") return player::PartRole::Bass;
    if (name == "guitar") return player::PartRole::Guitar;
    return std::nullopt;
}

// Returns 2 so that a caller can tell a bad command line from a failed run, for which main returns
// 1.
int usage() {
    std::fputs("usage: player_gallery piano|bass|guitar [--voice] [--plugin] [--programs N] [--out FILE]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const auto role = role_named(argv[1]);
    if (!role) return usage();
    player_kit::gallery::GalleryOptions options{.role = *role};
    // The default name comes from the role word: "piano" gives piano-page.png in the working
    // directory.
    std::string out = std::string(argv[1]) + "-page.png";
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--voice") {
            options.voice_page = true;
        } else if (arg == "--plugin") {
            options.plugin_mode = true;
        } else if (arg == "--programs" && i + 1 < argc) {
            // The ++i consumes the value, so the loop does not read it as an option. A trailing
            // --programs without a value fails the i + 1 test and ends in usage().
            options.programs = static_cast<std::size_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            return usage();
        }
    }
    ui::Context context;
    player_kit::gallery::GalleryPage page = player_kit::gallery::gallery_page(options);
    player_kit::gallery::prepare_gallery_context(context, page);
    auto window = ui::ScreenshotWindow::open(context, 1080, 694);
    if (!window) {
        std::fprintf(stderr, "player_gallery: %s\n", window.error().c_str());
        return 1;
    }
    ui::FrameDriver driver(context);
    // Holds page and options' results by reference, so page must outlive both uses of body below.
    auto body = [&](ui::Region& root) { (void)player_kit::gallery::draw_gallery_page(root, page); };
    // Draws the page once before the capture, so the picture does not show its first frame.
    driver.run({}, body);
    const ui::Image image = (*window)->capture(driver, {.time = 0.1}, body);
    if (!ui::write_png(out, image)) {
        std::fprintf(stderr, "player_gallery: cannot write %s\n", out.c_str());
        return 1;
    }
    // Standard output carries only the path, errors go to stderr, so a script can read the file
    // name directly.
    std::printf("%s\n", out.c_str());
    return 0;
}
