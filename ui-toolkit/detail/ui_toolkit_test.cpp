/*
 * Tests the toolkit bottom up: ids and memory first, then geometry and colour helpers, then the
 * painter, fonts, regions, passes and the texture store. Geometry is judged by areas and point
 * positions, so a helper may change its output as long as the shape stays the same. Painter tests
 * read the vertices of an ImGui draw list or the shape log. Tests that need baked fonts run whole
 * frames through a FrameDriver, because glyphs and atlas texels come into being while a frame is
 * drawn.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <cmath>

#include <fmt/format.h>

#include "test-support/imgui/headless_imgui.hpp"
#include "ui-toolkit/frame.hpp"
#include "ui-toolkit/ui_lock.hpp"

namespace tarvel::ui {
namespace {

// Ids are saved with the toolkit memory, so a change of hash would lose the user's saved choices.
TEST(WidgetId, StableAcrossRunsAndDistinct) {
    EXPECT_EQ(widget_id("olvan.language.selection").value, widget_id("olvan.language.selection").value);
    EXPECT_NE(widget_id_tuple("ab", "c"), widget_id_tuple("a", "bc"));
    // Chaining from a parent and hashing a pair are separate ways to make an id, so the same two
    // texts must not meet in one value.
    EXPECT_NE(widget_id("a").with("b"), widget_id_tuple("a", "b"));
    EXPECT_NE(widget_id("x").with_number(0), widget_id("x").with_number(1));
    // ImGui takes 0 as no id, so the fold must avoid it. The next value is the harder case: its
    // upper and lower halves are both 1, and their exclusive or is 0.
    EXPECT_NE(fold_to_imgui_id(WidgetId{0}), 0u);
    EXPECT_NE(fold_to_imgui_id(WidgetId{0x0000000100000001ull}), 0u);
}

TEST(Memory, TypedEntriesAndPersistence) {
    Memory memory;
    WidgetId id = widget_id("key");
    memory.insert_temp<int>(id, 7);
    EXPECT_EQ(memory.get_temp<int>(id), 7);
    EXPECT_FALSE(memory.get_temp<float>(id).has_value());  // another type under the same id
    // The line break inside the value matters: saved entries are lines, so the text must come back
    // whole and not as two entries.
    memory.insert_persisted<std::string>(id, "de\nline");
    std::string saved = memory.serialize();

    Memory restored;
    restored.load(saved);
    EXPECT_FALSE(restored.get_temp<std::string>(id).has_value());  // restored text is not a temp value
    EXPECT_EQ(restored.get_persisted<std::string>(id), "de\nline");
    EXPECT_EQ(restored.get_temp<std::string>(id), "de\nline");  // read once, it is a value
    EXPECT_EQ(restored.serialize(), saved);

    Memory stale;
    // The number is followed by a stray letter. A parser that stopped after 12 would return a
    // value, while the test wants the entry refused as a whole.
    stale.load(fmt::format("{:016x} integer 12x\n", id.value));
    EXPECT_FALSE(stale.get_persisted<int>(id).has_value());
    Memory unread;
    unread.load(saved + "garbage line\n");
    EXPECT_EQ(unread.serialize(), saved);  // unread text survives a save; bad lines do not
}

// Adds up the absolute area of each triangle, so triangles of opposite winding cannot cancel out
// and an overlap makes the sum too large. signed_area2 gives twice the area, hence the halving.
// The index count must be a multiple of three and each index must lie within points.
float triangles_area(std::span<const Vec2> points, const std::vector<std::uint32_t>& tris) {
    float area = 0;
    for (std::size_t i = 0; i < tris.size(); i += 3) {
        std::array<Vec2, 3> t{points[tris[i]], points[tris[i + 1]], points[tris[i + 2]]};
        area += std::abs(signed_area2(t)) / 2;
    }
    return area;
}

TEST(EarClip, CoversConcavePolygonsExactly) {
    struct Case {
        const char* name;
        std::vector<Vec2> points;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
        {"L shape clockwise", {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}}},
        {"L shape counter-clockwise", {{0, 4}, {1, 4}, {1, 1}, {4, 1}, {4, 0}, {0, 0}}},
        {"star",
         {{10, 2.7f},
          {12.2f, 7.4f},
          {17.3f, 8.1f},
          {13.6f, 11.6f},
          {14.5f, 16.7f},
          {10, 14.2f},
          {5.5f, 16.7f},
          {6.4f, 11.6f},
          {2.7f, 8.1f},
          {7.8f, 7.4f}}},
    };
    for (const auto& c : cases) {
        auto tris = ear_clip(c.points);
        // A simple polygon of n points splits into n - 2 triangles: the L shape has 6 points, so 4
        // triangles and 12 indices. The area check then shows that they fill the outline, which
        // for the L is 7, without overlap or spill.
        EXPECT_EQ(tris.size(), (c.points.size() - 2) * 3) << c.name;
        EXPECT_NEAR(triangles_area(c.points, tris), std::abs(signed_area2(c.points)) / 2, 1e-3) << c.name;
    }
}

TEST(OffsetPath, InsideAndOutsideOfASquareInEitherWinding) {
    std::vector<Vec2> cw{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<Vec2> ccw{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    for (const auto& square : {cw, ccw}) {
        // The sign means inward or outward whatever the winding. A side of 10 loses 1 at both ends
        // and leaves 8 by 8, or 64; growing by 1 gives 12 by 12, or 144.
        auto inside = offset_closed_path(square, -1);
        EXPECT_NEAR(std::abs(signed_area2(inside)) / 2, 64, 1e-3);
        auto outside = offset_closed_path(square, 1);
        EXPECT_NEAR(std::abs(signed_area2(outside)) / 2, 144, 1e-3);
    }
}

TEST(Colors, PremultipliedBecomeStraightWhenEmitted) {
    // Red 128 at alpha 128 divides out to 255, and green 64 to 127.5, rounded to 128. The word
    // holds alpha in its top byte and red in its lowest.
    EXPECT_EQ(straight_alpha_word({128, 64, 0, 128}), 0x800080FFu);
    // Alpha 0 has nothing to divide by, so a clear colour must be a case of its own.
    EXPECT_EQ(straight_alpha_word({0, 0, 0, 0}), 0u);
    EXPECT_EQ(straight_alpha_word(rgb(0x112233)), 0xFF332211u);
    // Opacity scales the alpha and the colour channels alike, since the colour is already
    // multiplied by its alpha.
    EXPECT_EQ(with_opacity({200, 100, 50, 200}, 0.5f), (Color32{100, 50, 25, 100}));
}

// The painter draws through a real ImGui draw list: vertex colours carry straight alpha.
TEST(Painter, EmitsStraightAlphaVerticesAndRecordsShapes) {
    test_support::HeadlessImGui imgui;
    imgui.new_frame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    ShapeLog log;
    Painter painter(list, {{0, 0}, {100, 100}}, 1.0f, nullptr, &log);
    std::vector<Vec2> concave{{10, 10}, {50, 10}, {50, 20}, {20, 20}, {20, 50}, {10, 50}};
    painter.add_path(concave, true, {64, 0, 0, 128}, {});
    ImDrawData* data = imgui.render();
    ASSERT_GT(data->CmdListsCount, 0);
    bool found = false;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        // Red 64 at alpha 128 becomes straight red 128, so the word has 0x80 at both ends. One
        // such vertex is enough; others may carry another colour.
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) found |= v.col == 0x80000080u;
    }
    EXPECT_TRUE(found);
    ASSERT_EQ(log.size(), 1u);
    // The log keeps the outline as it was given, six points, and not the triangles made from it.
    EXPECT_EQ(log[0].points.size(), concave.size());
}

TEST(Painter, NonFiniteGeometryDrawsNothingAndNeverFaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Color32 white{255, 255, 255, 255};
    using Draw = std::function<void(Painter&)>;
    const std::pair<const char*, Draw> cases[] = {
        {"rect",
         [&](Painter& p) {
             p.rect({{nan, 0}, {10, inf}}, 4.0f, white, {1.0f, white});
         }},
        {"rect corner",
         [&](Painter& p) {
             // The origin is finite here, so checking only the first corner would let the infinite
             // size, radius and stroke width through.
             p.rect({{0, 0}, {inf, inf}}, nan, white, {inf, white});
         }},
        {"circle",
         [&](Painter& p) {
             p.circle({inf, 1}, nan, white, {1.0f, white});
         }},
        {"path",
         [&](Painter& p) {
             std::vector<Vec2> pts{{0, 0}, {nan, 5}, {5, 5}};
             p.add_path(pts, true, white, {1.0f, white});
         }},
        {"mesh",
         [&](Painter& p) {
             std::vector<MeshVertex> v{{{0, 0}, white}, {{inf, 0}, white}, {{0, 1}, white}};
             std::vector<std::uint32_t> i{0, 1, 2};
             p.mesh(v, i);
         }},
        {"mesh with a bad index",
         [&](Painter& p) {
             // All positions are finite, so only a check of the indices can stop this one: 7 lies
             // past the three vertices and would read outside the array.
             std::vector<MeshVertex> v{{{0, 0}, white}, {{1, 0}, white}, {{0, 1}, white}};
             std::vector<std::uint32_t> i{0, 1, 7};
             p.mesh(v, i);
         }},
    };
    test_support::HeadlessImGui imgui;
    for (const auto& [name, draw] : cases) {
        imgui.new_frame();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        // The count is taken after the frame has begun and compared before it is rendered, so a
        // difference can only come from the draw call under test.
        int before = list->VtxBuffer.Size;
        Painter painter(list, {{0, 0}, {100, 100}}, 1.0f, nullptr, nullptr);
        draw(painter);
        EXPECT_EQ(list->VtxBuffer.Size, before) << name;
        // ImGui wants each frame ended before the next one starts, so this must stay inside the
        // loop.
        imgui.render();
    }
}

TEST(RoundedRectPath, EachCornerItsOwnRadiusClampedToHalfTheShorterSide) {
    Rect r{{10, 20}, {110, 60}};
    // Without radii the path is exactly the four corners, clockwise from the top left, with no
    // doubled points.
    std::vector<Vec2> square = rounded_rect_path(r, {});
    EXPECT_EQ(square, (std::vector<Vec2>{{10, 20}, {110, 20}, {110, 60}, {10, 60}}));
    // The rectangle is 100 by 40, so a radius may be 20 at most. The 100 must be cut to that, and
    // the NaN must not reach the points.
    std::vector<Vec2> mixed = rounded_rect_path(r, {.nw = 0, .ne = 8, .sw = 100, .se = NAN});
    EXPECT_EQ(mixed.front(), (Vec2{10, 20})) << "a square corner is one point";
    // With y growing downwards, a positive signed area means clockwise as seen on screen.
    EXPECT_GT(signed_area2(mixed), 0.0f) << "clockwise on screen";
    for (Vec2 p : mixed) {
        // These bounds also catch a NaN coordinate, because every ordered comparison with NaN is
        // false.
        EXPECT_GE(p.x, 10 - 1e-4f);
        EXPECT_LE(p.x, 110 + 1e-4f);
        EXPECT_GE(p.y, 20 - 1e-4f);
        EXPECT_LE(p.y, 60 + 1e-4f);
    }
    // The bottom-left radius is limited to 20: its arc reaches the left edge at y = 40.
    EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(),
                            [](Vec2 p) { return std::abs(p.x - 10) < 1e-4f && std::abs(p.y - 40) < 1e-3f; }));
    // The top-right arc starts on the top edge 8 from the corner.
    EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(),
                            [](Vec2 p) { return std::abs(p.x - 102) < 1e-3f && std::abs(p.y - 20) < 1e-3f; }));
}

TEST(Painter, HairlinesFadeByTheirWidth) {
    struct Case {
        float width;
        int alpha;
    };
    test_support::HeadlessImGui imgui;
    // Below a width of 1 the alpha carries the thinness: 0.5 of 255 is 127.5 and 0.25 is 63.75,
    // while 1 and 2 both keep the full 255. The tolerance of 1 below leaves the rounding open.
    for (const Case& c : {Case{0.5f, 128}, {0.25f, 64}, {1.0f, 255}, {2.0f, 255}}) {
        imgui.new_frame();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        Painter painter(list, {{0, 0}, {100, 100}}, 1.0f, nullptr, nullptr);
        std::vector<Vec2> line{{10, 10}, {90, 10}};
        painter.add_path(line, false, {}, {c.width, {255, 255, 255, 255}});
        int strongest = 0;
        // Alpha sits in the top byte of the vertex colour. The strongest one is taken because
        // vertices at the soft edge of a line may be fainter.
        for (const ImDrawVert& v : list->VtxBuffer) strongest = std::max(strongest, static_cast<int>(v.col >> 24));
        EXPECT_NEAR(strongest, c.alpha, 1) << c.width;
        imgui.render();
    }
}

// A glyph the bake left out is rasterized when the frame first draws it: that very frame draws it,
// its ink in the atlas texture the frame hands over, and no second bake follows.
TEST(FrameDriver, RunsFramesAndDrawsAGlyphTheBakeLackedInItsFirstFrame) {
    Context context;
    FrameDriver driver(context);
    auto body = [](Region& root) {
        Region inner = root.child({{10, 10}, {200, 40}}, "inner");
        // A tag is seen by the region that sets it and by regions below it. The root, its parent,
        // must not find it.
        inner.set_tag<int>("depth", 1);
        Region deeper = inner.child({{12, 12}, {100, 30}});
        EXPECT_EQ(*deeper.find_tag<int>("depth"), 1);
        EXPECT_EQ(root.find_tag<int>("depth"), nullptr);
        deeper.painter().text({12, 12}, {14, FontFamily::proportional()}, "Gain ∞", rgb(0xFFFFFF));
    };
    ImDrawData* first = driver.run({.time = 0.0}, body);
    EXPECT_GT(draw_statistics(first).vertices, 0);
    EXPECT_FALSE(context.fonts().needs_build());
    EXPECT_TRUE(context.fonts().drawn_without_glyph().empty());
    // This lookup returns null and not the replacement glyph, so a result proves that the font now
    // holds the character itself.
    const ImFontGlyph* infinity = context.fonts().resolve({14, FontFamily::proportional()})->FindGlyphNoFallback(U'∞');
    ASSERT_NE(infinity, nullptr);
    const Image atlas = context.fonts().atlas_texture()->colours();
    int ink = 0;
    // The glyph's corners are fractions of the atlas size, so multiplying by width and height
    // gives its box in texels. Counting strong texels inside it tells a glyph whose ink was
    // uploaded from one that only had its place reserved.
    for (int y = static_cast<int>(infinity->V0 * atlas.height); y < static_cast<int>(infinity->V1 * atlas.height);
         ++y) {
        for (int x = static_cast<int>(infinity->U0 * atlas.width); x < static_cast<int>(infinity->U1 * atlas.width);
             ++x) {
            ink += atlas.pixels[static_cast<std::size_t>(y) * atlas.width + x].a > 128;
        }
    }
    EXPECT_GT(ink, 4);
    const std::uint64_t generation = context.fonts().atlas_texture()->generation;
    // The same body draws the same text, so the atlas must not be uploaded again; the generation
    // would show it.
    driver.run({.time = 0.016}, body);
    EXPECT_EQ(context.fonts().atlas_texture()->generation, generation) << "nothing new was drawn";
}

TEST(Region, NestedRegionsInheritAndNarrow) {
    Context context;
    Region root(context, {{0, 0}, {100, 100}}, nullptr);
    root.multiply_opacity(0.5f);
    // The panel reaches past the root, so its clip is cut to the overlap, from 50 to 100 on both
    // axes. The button lies wholly inside that and keeps its own rectangle.
    Region panel = root.child({{50, 50}, {150, 150}}, "panel");
    panel.set_enabled(false);
    Region button = panel.child({{60, 60}, {80, 80}});
    button.set_enabled(true);  // a disabled parent keeps its children disabled
    EXPECT_FALSE(button.enabled());
    EXPECT_EQ(button.clip_rect(), (Rect{{60, 60}, {80, 80}}));
    EXPECT_EQ(panel.clip_rect(), (Rect{{50, 50}, {100, 100}}));
    // A child made without a name adds nothing to the id and shares its parent's.
    EXPECT_EQ(button.id(), panel.id());
    EXPECT_NE(panel.id(), root.id());
    EXPECT_EQ(button.style(), context.style());
    ShapeLog log;
    button.painter(&log).rect({{60, 60}, {70, 70}}, 0, rgb(0xC8C8C8), {});
    ASSERT_EQ(log.size(), 1u);
    // The root's opacity of 0.5 reaches the button two levels down: 200 becomes 100, and alpha 255
    // becomes 127.5, rounded to 128.
    EXPECT_EQ(log[0].fill, (Color32{100, 100, 100, 128}));
}

// A font FreeType cannot open is left out of the bake; the rest of its family still draws.
TEST(FontRegistry, AnUnreadableFontDoesNotSpoilTheAtlas) {
    // Static, because the registry borrows the bytes and does not copy them.
    static const std::uint8_t garbage[64] = {'O', 'T', 'T', 'O'};
    Context context;
    // Placed at the front, the broken font is the first one asked for each proportional glyph, so
    // the default font must step in behind it.
    context.fonts().add_font({"broken", garbage, 0, {{FontFamily::proportional(), FontPriority::front}}});
    FrameDriver driver(context);
    driver.run({}, [](Region&) {});
    EXPECT_TRUE(context.fonts().has_glyph(FontFamily::proportional(), U'A'));
    EXPECT_TRUE(context.fonts().has_glyph(FontFamily::monospace(), U'A'));
}

// A font's owner hears of each frame that read its bytes (and of nothing else), so it may let the
// pages read go; a later frame drawing a new glyph tells it again.
TEST(FontRegistry, TellsTheBytesOwnerAfterEachBake) {
    Context context;
    int told = 0;
    // The same bytes as the default font under a second name, so the test needs no font file and
    // still has an owner to call.
    context.fonts().add_font({"sans-owned",
                              FontRegistry::default_font("DejaVuSans")->bytes,
                              0,
                              {{FontFamily::proportional(), FontPriority::back}},
                              [&] {
                                  ++told;
                                  EXPECT_FALSE(context.fonts().needs_build());
                              }});
    FrameDriver driver(context);
    // The body captures this by reference, so assigning a new text changes what the next frame
    // draws.
    std::string_view text = "a";
    auto body = [&](Region& root) {
        root.painter().text({0, 0}, {14, FontFamily::proportional()}, text, rgb(0xFFFFFF));
    };
    driver.run({.time = 0.0}, body);  // the bake and the glyph it drew
    // The first frame both bakes and adds a glyph, yet the owner hears of it once.
    EXPECT_EQ(told, 1);
    text = "aж";
    driver.run({.time = 0.016}, body);  // ж was new
    driver.run({.time = 0.032}, body);  // nothing new
    EXPECT_EQ(told, 2);
}

TEST(UiPass, MakesItsContextCurrentAndRestoresThePrevious) {
    Context a, b;
    {
        UiPass outer(a);
        EXPECT_EQ(ImGui::GetCurrentContext(), a.imgui());
        {
            // Passes nest like scopes: the end of the inner one must bring back the outer context,
            // not clear it.
            UiPass inner(b);
            EXPECT_EQ(ImGui::GetCurrentContext(), b.imgui());
        }
        EXPECT_EQ(ImGui::GetCurrentContext(), a.imgui());
    }
}

TEST(Repaint, EarliestRequestWinsAndWakes) {
    Context context;
    int wakes = 0;
    context.set_repaint_waker([&] { ++wakes; });
    EXPECT_FALSE(context.repaint_delay());
    context.request_repaint_after(0.5);
    context.request_repaint_after(0.025);
    context.request_repaint_after(0.2);
    // The later request for 0.2 must not push back the earlier one for 0.025.
    EXPECT_DOUBLE_EQ(*context.repaint_delay(), 0.025);
    // Each request wakes the host, even one that does not shorten the delay.
    EXPECT_EQ(wakes, 3);
}

TEST(TextureStore, KeepsCpuCopyWhileAHandleLives) {
    TextureStore store;
    Image image{1, 1, {rgb(0x102030)}};
    TextureHandle handle = store.load("mark", image);
    EXPECT_EQ(store.find(handle->id)->image, image);
    // The id is saved first, as it cannot be read through the handle after the reset. The store
    // itself must not keep the texture alive.
    std::uint64_t id = handle->id;
    handle.reset();
    EXPECT_EQ(store.find(id), nullptr);
    EXPECT_TRUE(store.live().empty());
}

// White ink is kept one byte a texel; its colours are premultiplied white, and a texture that goes
// from ink to colours and back keeps only what it was given last.
TEST(TextureStore, KeepsWhiteInkAsCoverageAndGivesItsColours) {
    TextureStore store;
    const InkImage ink{2, 1, {0, 200}};
    TextureHandle handle = store.load_ink("font atlas", ink);
    EXPECT_TRUE(handle->is_white_ink());
    EXPECT_EQ(handle->ink, ink);
    // The size stays readable on the image while its pixels are empty, so code that needs texels
    // has to go through colours().
    EXPECT_EQ(handle->image.width, 2);
    EXPECT_EQ(handle->image.height, 1);
    EXPECT_TRUE(handle->image.pixels.empty());
    EXPECT_EQ(handle->colours(), (Image{2, 1, {{0, 0, 0, 0}, {200, 200, 200, 200}}}));

    const Image colours{1, 1, {rgb(0x102030)}};
    store.replace(handle, colours);
    EXPECT_FALSE(handle->is_white_ink());
    EXPECT_EQ(handle->colours(), colours);
    // The two being equal means that nothing drawn from an older generation is still valid.
    EXPECT_EQ(handle->drawn_texels_since, handle->generation);

    const InkImage taller{2, 2, {1, 2, 3, 4}};
    store.replace_ink(handle, ink);
    const std::uint64_t before = handle->generation;
    // Only the texel that was empty changes, from 0 to 9, and the 200 stays. That is why what was
    // drawn before still holds.
    store.extend_ink(handle, InkImage{2, 1, {9, 200}});
    EXPECT_EQ(handle->generation, before + 1);
    EXPECT_EQ(handle->drawn_texels_since, before) << "the same size: what was drawn stays valid";
    store.extend_ink(handle, taller);
    EXPECT_EQ(handle->drawn_texels_since, handle->generation) << "a new size: nothing drawn stays valid";
    EXPECT_EQ(handle->ink, taller);
    EXPECT_EQ(handle->image.height, 2);
}

TEST(TextureStore, ExchangeHandsBackThePreviousPixels) {
    TextureStore store;
    TextureHandle handle = store.load("frame", Image{1, 1, {rgb(0x102030)}});
    Image back = store.exchange(handle, Image{2, 1, {rgb(0x405060), rgb(0x708090)}});
    EXPECT_EQ(back, (Image{1, 1, {rgb(0x102030)}}));
    EXPECT_EQ(handle->image.width, 2);
    // One exchange after the load gives generation 1, so swapping pixels counts as a change for
    // whoever draws the texture.
    EXPECT_EQ(handle->generation, 1u);
    TextureHandle stranger = std::make_shared<const Texture>();
    EXPECT_EQ(store.exchange(stranger, back).width, 1) << "not the store's: the image comes back";
}

}  // namespace
}  // namespace tarvel::ui
