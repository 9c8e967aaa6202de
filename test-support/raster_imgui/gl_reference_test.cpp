/*
 * Draws the same ImGui draw data with the software renderer and with llvmpipe, then measures how
 * many pixels agree. Each case settles a scene, renders it both ways at one pixel size, and passes
 * both images to `compare`, whose percentages are checked against minimums. The flat figure has
 * the stricter limit because it leaves out pixels beside edges in the reference, where the fill
 * rules differ.
 */
#include "test-support/raster_imgui/gl_reference.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "test-support/raster_frames/raster_test_frames.hpp"
#include "test-support/raster_imgui/imgui_frames.hpp"
#include "test-support/raster_imgui/imgui_scenes.hpp"

namespace tarvel::test_support {
namespace {

// Both shares are percentages from 0 to 100, not fractions.
struct Agreement {
    double overall = 0.0;                  // share of pixels within ±2 on R, G and B
    double flat = 0.0;                     // the same over pixels whose 3 × 3 reference neighbourhood is uniform
    std::vector<std::uint8_t> difference;  // R,G,B per pixel: the largest channel difference, scaled
};

// Both images must hold width × height pixels with rows from the top: `ours` one value per pixel,
// `reference` four bytes. Alpha is not compared.
Agreement compare(const std::vector<raster::Pixel>& ours, const std::vector<std::uint8_t>& reference, int width,
                  int height) {
    const auto ref = [&](int x, int y, int k) {
        return int{reference[(static_cast<std::size_t>(y) * width + x) * 4 + k]};
    };
    std::size_t close = 0;
    std::size_t flat = 0;
    std::size_t flat_close = 0;
    Agreement result;
    result.difference.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const raster::Pixel p = ours[static_cast<std::size_t>(y) * width + x];
            int worst = 0;
            // Channel differences of 1, 0 and 3 give a worst of 3, so the pixel disagrees and its
            // shade is 24.
            for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(raster::channel(p, k)) - ref(x, y, k)));
            const bool agrees = worst <= 2;
            close += agrees ? 1 : 0;
            // Pixels on the image border lack a full neighbourhood and count as not uniform, which
            // also keeps the loops below inside the image.
            bool uniform = x > 0 && y > 0 && x + 1 < width && y + 1 < height;
            for (int dy = -1; uniform && dy <= 1; ++dy) {
                for (int dx = -1; uniform && dx <= 1; ++dx) {
                    for (int k = 0; k < 3; ++k) uniform = uniform && ref(x + dx, y + dy, k) == ref(x, y, k);
                }
            }
            flat += uniform ? 1 : 0;
            flat_close += uniform && agrees ? 1 : 0;
            // A difference of 2 gives 16; from 32 upwards the shade stays at 255.
            const auto shade = static_cast<std::uint8_t>(std::min(255, worst * 8));
            std::uint8_t* out = &result.difference[(static_cast<std::size_t>(y) * width + x) * 3];
            out[0] = shade;
            // Agreeing pixels are at most a dark red of 16, while disagreeing ones have full blue,
            // so they stand out even when the difference is small.
            out[1] = agrees ? 0 : shade;
            out[2] = agrees ? 0 : 255;
        }
    }
    result.overall = 100.0 * static_cast<double>(close) / (static_cast<double>(width) * height);
    // With no flat pixels the share is 100, which avoids dividing by zero and passes the check.
    result.flat = flat == 0 ? 100.0 : 100.0 * static_cast<double>(flat_close) / static_cast<double>(flat);
    return result;
}

// Where TARVEL_RASTER_DIFFERENCE names a file prefix, writes the difference image and our frame there
// (binary PPM) for a person to look at.
void keep_images(const Agreement& agreement, const std::vector<raster::Pixel>& ours, int width, int height,
                 const char* name) {
    const char* prefix = std::getenv("TARVEL_RASTER_DIFFERENCE");
    if (prefix == nullptr) return;
    std::vector<std::uint8_t> rgb;
    for (const raster::Pixel p : ours) {
        for (int k = 0; k < 3; ++k) rgb.push_back(static_cast<std::uint8_t>(raster::channel(p, k)));
    }
    // The cast gives both pairs the same type, as the braced list requires. Prefix `out` and case
    // `mixer` give `out-mixer-difference.ppm` and `out-mixer-frame.ppm`.
    for (const auto& [suffix, bytes] : {std::pair{"difference", &agreement.difference},
                                        std::pair{"frame", static_cast<const std::vector<std::uint8_t>*>(&rgb)}}) {
        std::ofstream file(std::string(prefix) + "-" + name + "-" + suffix + ".ppm", std::ios::binary);
        file << "P6\n" << width << " " << height << "\n255\n";
        file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
}

// GL blends straight alpha and the renderer premultiplied; on an opaque backdrop their R,G,B agree
// except along edges (GL's top-left fill rule against our bottom-right one, scissor truncation).
TEST(LlvmpipeReference, AgreesWithTheSoftwareRendererOnImGuiFrames) {
    struct Case {
        const char* name;
        float scale;
        void (*draw)();
    };
    const Case cases[] = {
        {"demo", 1.0f, [] { draw_busy_demo(); }},
        {"demo-2x", 2.0f, [] { draw_busy_demo(); }},
        {"mixer", 1.0f,
         [] {
             // Static because a lambda with captures would not convert to the function pointer,
             // and the state has to last over the settling frames.
             static MixerState state;
             draw_mixer(state, true);
         }},
    };
    const int width = 1080;
    const int height = 694;
    for (const auto& c : cases) {
        // The display size is in points: at scale 2 it is 540 × 347, which is again 1080 × 694
        // pixels and fits the pbuffer.
        HeadlessImGui imgui({static_cast<float>(width) / c.scale, static_cast<float>(height) / c.scale, c.scale});
        // Opened before the scene is drawn, because the back end stores its font texture's id in
        // the atlas and the draw commands record that id. Declared after `imgui`, so it is
        // destroyed first, while the ImGui context it needs still exists.
        auto gl = GlReference::open(imgui, width, height);
        if (!gl) GTEST_SKIP() << "no llvmpipe through EGL on this machine";
        ImDrawData* data = settled_draw_data(imgui, c.draw);
        const RasterFrame frame = frame_from_draw_data(*data, imgui);
        const auto ours = present_fresh(frame, {font_atlas_set(imgui)}, raster::detect_simd_level());
        gl->draw(data, frame_backdrop & 0xFFFFFFu);
        const Agreement agreement = compare(ours, gl->read_pixels(), width, height);
        keep_images(agreement, ours, width, height, c.name);
        // Counts pixels that differ from the backdrop, for the printed line only; one painted in
        // exactly the backdrop's colour is missed.
        const auto drawn = std::count_if(ours.begin(), ours.end(), [](raster::Pixel p) { return p != frame_backdrop; });
        std::printf(
            "%s (%zu primitives, %.1f %% of pixels drawn) on %s: %.3f %% of pixels within 2, %.3f %% of "
            "flat pixels\n",
            c.name, frame.primitives.size(), 100.0 * static_cast<double>(drawn) / (width * height),
            gl->renderer_name().c_str(), agreement.overall, agreement.flat);
        EXPECT_GE(agreement.flat, 99.5) << c.name;
        // Of 749,520 pixels, at most 37,476 may disagree.
        EXPECT_GE(agreement.overall, 95.0) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::test_support
