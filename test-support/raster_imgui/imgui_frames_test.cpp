/*
 * Tests the conversion of ImGui output, the renderer's caching, its processor levels and the frame
 * codec. The sequence tests keep one renderer across many frames and compare each result with that
 * of a fresh renderer, so a stale tile or layer shows up as a difference. The kept renderer is
 * sent its texture only with the first frame, whereas the fresh one is given it every time.
 */
#include "test-support/raster_imgui/imgui_frames.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <random>
#include <set>

#include "test-support/raster_frames/raster_test_frames.hpp"
#include "test-support/raster_imgui/imgui_scenes.hpp"

namespace tarvel::test_support {
namespace {

using raster::Pixel;
using raster::SimdLevel;

// The display size and the pointer are set before `new_frame`, where ImGui takes in its input; set
// later, they would act one frame late. `state` carries the widgets' values from step to step.
RasterFrame next_frame(HeadlessImGui& imgui, const SceneStep& step, MixerState& state) {
    if (step.display_size) imgui.set_display_size(step.display_size->first, step.display_size->second);
    imgui.set_mouse(step.mouse_x, step.mouse_y, step.mouse_down);
    imgui.new_frame();
    draw_mixer(state, step.sections_open);
    return frame_from_draw_data(*imgui.render(), imgui);
}

TEST(ImGuiFrames, AtlasIsOneWholePremultipliedLinearClampedSet) {
    HeadlessImGui imgui;
    const raster::TextureSet atlas = font_atlas_set(imgui);
    const FontAtlasPixels source = imgui.font_atlas();
    EXPECT_EQ(atlas.key.kind, 0);
    EXPECT_FALSE(atlas.position);
    EXPECT_EQ(atlas.image.pixels.size(), static_cast<std::size_t>(source.width) * source.height);
    EXPECT_EQ(atlas.options.magnification, raster::filter_linear);
    EXPECT_EQ(atlas.options.wrap, raster::wrap_clamp);
    // Samples every 97th pixel rather than all of them.
    for (std::size_t i = 0; i < atlas.image.pixels.size(); i += 97) {
        // Only the top byte needs the cast: the bytes promote to int, and an alpha of 128 or more
        // shifted by 24 would not fit a signed int.
        const std::uint32_t straight = source.rgba[4 * i] | (source.rgba[4 * i + 1] << 8) |
                                       (source.rgba[4 * i + 2] << 16) | (std::uint32_t{source.rgba[4 * i + 3]} << 24);
        ASSERT_EQ(atlas.image.pixels[i], premultiplied(straight));
    }
}

// Over hover, a slider drag, a window move, sections opening and a resize, the cached renderer's frame
// equals a fresh renderer's every time.
TEST(TiledRendering, AnimatedImGuiSequenceEqualsFreshFrames) {
    for (const float scale : {1.0f, 2.0f}) {
        // A new context and mixer state for each scale, so that the script starts from the same
        // window position and slider level both times.
        HeadlessImGui imgui({540, 400, scale});
        MixerState state;
        const raster::TextureSet atlas = font_atlas_set(imgui);
        raster::RasterRenderer cached = raster::create_raster_renderer(false);
        bool first = true;
        std::size_t step_number = 0;
        for (const SceneStep& step : animated_mixer_steps()) {
            const RasterFrame frame = next_frame(imgui, step, state);
            raster::TextureUpdates updates;
            // Sent once, so later frames also show that the cached renderer keeps its textures.
            if (first) updates.set.push_back(atlas);
            first = false;
            const auto drawn = present_on_backdrop(cached, frame, updates);
            // Both sides use the same processor level, so that a mismatch points to the caching
            // and not to the level.
            ASSERT_EQ(drawn, present_fresh(frame, {atlas}, cached.simd_level)) << "step " << step_number;
            ++step_number;
        }
        // The level starts at 0.3. Without this check, a script whose pointer missed the slider
        // would still pass while testing less.
        EXPECT_GT(state.level, 0.3f) << "the drag moved the slider";
    }
}

// Random frames of translucent, overlapping shapes, each changed a little from the last.
TEST(TiledRendering, RandomSequencesEqualFreshFrames) {
    // A fixed seed, so that a failing step can be reproduced.
    std::mt19937 random(3);
    // Reaches past the 200 × 170 frame on every side, so that some shapes cross its edges or lie
    // outside.
    std::uniform_real_distribution<float> coordinate(-20.0f, 220.0f);
    std::uniform_int_distribution<std::uint32_t> byte(0, 255);
    // A texture of a single pixel under the key that the random meshes name; their texture
    // coordinates are all zero.
    const raster::TextureSet white{{0, 1}, {1, 1, {raster::opaque_white}}, {}, std::nullopt};
    const auto random_shape = [&] {
        const Pixel colour = premultiplied(byte(random) | byte(random) << 8 | byte(random) << 16 | byte(random) << 24);
        raster::Mesh mesh{{0, 1}, {0, 1, 2}, {}};
        for (int k = 0; k < 3; ++k) mesh.vertices.push_back({coordinate(random), coordinate(random), 0, 0, colour});
        // The clip's right edge falls between 20 and 260, so it cuts some shapes inside the frame
        // and leaves others to the frame's own edge.
        return raster::ClippedPrimitive{{0, 0, coordinate(random) + 40, 300}, std::move(mesh)};
    };
    raster::RasterRenderer cached = raster::create_raster_renderer(false);
    RasterFrame frame{200, 170, 1.0f, {}, {}};
    for (int i = 0; i < 12; ++i) frame.primitives.push_back(random_shape());
    for (int step = 0; step < 40; ++step) {
        const raster::TextureUpdates updates{step == 0 ? std::vector{white} : std::vector<raster::TextureSet>{}, {}};
        ASSERT_EQ(present_on_backdrop(cached, frame, updates), present_fresh(frame, {white}, cached.simd_level))
            << "step " << step;
        // The list is never empty here: from 12 shapes, each round of four steps removes one and
        // then adds one, so the size is 11 or 12.
        const std::size_t pick = random() % frame.primitives.size();
        // The edit takes effect in the next step's frame. Erasing also moves the later shapes down
        // one place in the paint order, and the unchanged round tests a frame with nothing to
        // redraw.
        switch (step % 4) {
            case 0:
                frame.primitives[pick] = random_shape();
                break;
            case 1:
                frame.primitives.erase(frame.primitives.begin() + static_cast<long>(pick));
                break;
            case 2:
                frame.primitives.push_back(random_shape());
                break;
            default:
                break;  // unchanged
        }
    }
}

// A checkbox with a command of its own: toggling it renders one layer and dirties exactly the tiles of
// its old and new layers.
TEST(TiledRendering, OneChangedCommandDirtiesOnlyItsOldAndNewTiles) {
    HeadlessImGui imgui;
    bool ticked = false;
    const auto frame_of = [&] {
        // Keeps the pointer off the window, which covers 100 to 500 across and 100 to 400 down, so
        // that no hover colour changes between frames.
        imgui.set_mouse(1000, 680, false);
        imgui.new_frame();
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Options");
        ImGui::Text("Accompaniment");
        // Starts a new draw command before the checkbox, and the call after it ends that command,
        // so the tick changes one primitive and not the whole window's mesh.
        ImGui::GetWindowDrawList()->AddDrawCmd();
        ImGui::Checkbox("Follow host", &ticked);
        ImGui::GetWindowDrawList()->AddDrawCmd();
        ImGui::Button("Apply");
        ImGui::End();
        return frame_from_draw_data(*imgui.render(), imgui);
    };
    raster::RasterRenderer renderer = raster::create_raster_renderer(false);
    (void)present_on_backdrop(renderer, frame_of(), {{font_atlas_set(imgui)}, {}});
    (void)present_on_backdrop(renderer, frame_of(), {});  // ImGui settles its layout in the first frames
    // The third frame has to equal the second, as the next checks confirm; otherwise layout
    // changes would mix with the effect of the tick.
    const RasterFrame before = frame_of();
    (void)present_on_backdrop(renderer, before, {});
    EXPECT_EQ(renderer.layers_rendered, 0u) << "an identical frame renders nothing";
    EXPECT_EQ(raster::renderer_counters(renderer).dirty_tiles, 0u);

    // Reads the renderer's cache as it stands now, so the answer depends on which frame was
    // presented last. Tiles are numbered by row: with 10 tiles across, x 3 and y 2 give 23.
    const auto tiles_of_layer = [&](std::uint64_t paint_order) {
        std::set<std::size_t> tiles;
        for (const auto& [identity, layer] : renderer.primitive_cache) {
            if (layer.paint_order != paint_order) continue;
            for (const auto tile : layer.tiles) tiles.insert(std::size_t{tile.y} * renderer.tiles_across + tile.x);
        }
        return tiles;
    };
    ticked = true;
    const RasterFrame after = frame_of();
    // The frames are compared by index below, which needs equal counts.
    ASSERT_EQ(after.primitives.size(), before.primitives.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < after.primitives.size(); ++i) {
        const auto& a = std::get<raster::Mesh>(before.primitives[i].content);
        const auto& b = std::get<raster::Mesh>(after.primitives[i].content);
        // The sizes are compared before `std::equal`, which reads as many vertices from `b` as `a`
        // has.
        const bool same =
            a.indices == b.indices && a.vertices.size() == b.vertices.size() &&
            std::equal(a.vertices.begin(), a.vertices.end(), b.vertices.begin(), [](const auto& p, const auto& q) {
                return p.x == q.x && p.y == q.y && p.u == q.u && p.v == q.v && p.colour == q.colour;
            });
        if (!same) changed.push_back(i);
    }
    ASSERT_EQ(changed.size(), 1u);
    // Taken before the new frame is presented, since that replaces the old layer's tiles in the
    // cache. The index in the frame serves as the layer's paint order.
    std::set<std::size_t> expected = tiles_of_layer(changed[0]);
    (void)present_on_backdrop(renderer, after, {});
    EXPECT_EQ(renderer.layers_rendered, 1u);
    const std::set<std::size_t> added = tiles_of_layer(changed[0]);
    expected.insert(added.begin(), added.end());
    std::set<std::size_t> dirty;
    // The index here is the same row-by-row tile number as in `tiles_of_layer`; the mask ignores
    // any other flag bits.
    for (std::size_t i = 0; i < renderer.dirty_tiles.size(); ++i) {
        if ((renderer.dirty_tiles[i] & raster::tile_dirty) != 0) dirty.insert(i);
    }
    EXPECT_EQ(dirty, expected);
}

// The demo window at 1× and 2× and text at a fractional font scale (glyphs sampled, not copied) give
// the same bytes at every processor level this machine has.
TEST(TiledRendering, LevelsAgreeOnImGuiFrames) {
    struct Case {
        const char* name;
        float scale;
        void (*draw)();
    };
    const Case cases[] = {
        {"demo", 1.0f, [] { draw_busy_demo(); }},
        {"demo 2x", 2.0f, [] { draw_busy_demo(); }},
        {"scaled text", 1.0f,
         [] {
             ImGui::Begin("Notes");
             ImGui::SetWindowFontScale(1.37f);
             ImGui::TextWrapped("Verse, chorus, bridge: the drummer keeps the groove while the bass walks.");
             ImGui::End();
         }},
    };
    for (const auto& c : cases) {
        // Dividing by the scale keeps each case at 1080 × 694 pixels.
        HeadlessImGui imgui({1080.0f / c.scale, 694.0f / c.scale, c.scale});
        ImDrawData* data = settled_draw_data(imgui, c.draw);
        const RasterFrame frame = frame_from_draw_data(*data, imgui);
        // The scalar result is the standard that the vector levels must match byte for byte.
        const auto scalar = present_fresh(frame, {font_atlas_set(imgui)}, SimdLevel::scalar);
        for (const SimdLevel level : {SimdLevel::sse41, SimdLevel::avx2}) {
            // Unsupported levels are passed over, so a machine with neither compares nothing.
            if (!raster::simd_level_supported(level)) continue;
            EXPECT_EQ(present_fresh(frame, {font_atlas_set(imgui)}, level), scalar)
                << c.name << " at level " << static_cast<int>(level);
        }
    }
}

// The recorded frames are extended with a texture set, a freed texture and a paint callback, so
// that the codec meets more than meshes.
TEST(RasterFrameCodec, RoundTripsRecordedFramesAndRefusesTruncation) {
    HeadlessImGui imgui({300, 200, 1.0f});
    MixerState state;
    std::vector<RasterFrame> frames;
    for (const SceneStep& step : animated_mixer_steps()) frames.push_back(next_frame(imgui, step, state));
    frames.front().updates.set.push_back(font_atlas_set(imgui));
    frames.back().updates.free.push_back({1, 77});
    frames.back().primitives.push_back({{1, 2, 3, 4}, raster::PaintCallback{9}});
    const auto bytes = encode_frames(frames);
    const auto decoded = decode_frames(bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), frames.size());
    // Encoding the decoded frames again and comparing bytes checks every encoded field without
    // needing an equality operator on frames.
    EXPECT_EQ(encode_frames(*decoded), bytes);
    // Step 3 is the press on the slider. It is drawn with the first frame's textures because its
    // own updates hold none.
    EXPECT_EQ(present_fresh((*decoded)[3], frames.front().updates.set, SimdLevel::scalar),
              present_fresh(frames[3], frames.front().updates.set, SimdLevel::scalar));

    const std::vector<RasterFrame> small{RasterFrame{4, 4, 1.0f, {frames[0].primitives[0]}, {}}};
    const auto small_bytes = encode_frames(small);
    // Tries every proper prefix, from empty to one byte short. One small frame keeps this quick,
    // as each length is decoded afresh.
    for (std::size_t length = 0; length < small_bytes.size(); ++length) {
        const auto prefix = std::span(small_bytes).first(length);
        const auto partial = decode_frames(prefix);
        EXPECT_TRUE(!partial || length == 4) << length;  // the bare header is an empty sequence
    }
    // One past the limit: the encoder writes such a frame, and the decoder has to refuse it.
    const std::vector<RasterFrame> too_wide{RasterFrame{max_encoded_frame_side + 1, 4, 1.0f, {}, {}}};
    EXPECT_FALSE(decode_frames(encode_frames(too_wide)));
}

}  // namespace
}  // namespace tarvel::test_support
