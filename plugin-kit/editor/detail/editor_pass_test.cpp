/*
 * Checks the editor pass from its small pieces up to a whole pass: splitting click batches,
 * presenting frames without residue, mirroring texture changes, keeping input when the engine is
 * busy, and parking state between editors. Event lists are compared through short text forms, and
 * the rendering test feeds hand-made meshes straight to render_editor_frame without running a UI
 * frame. The busy-engine test is the one that needs an engine binding and an adapter.
 */
#include "plugin-kit/editor/editor_pass.hpp"

#include <gtest/gtest.h>

#include "test-support/vst_editor/test_editor_engine.hpp"

namespace tarvel::vst {
namespace {

using ui::InputEvent;
using ui::PointerButton;

// Reduces events to kind and button number and drops positions, so that batches compare as plain
// strings. "press 0" is the primary button and "press 1" the secondary.
std::vector<std::string> shapes(const std::vector<InputEvent>& events) {
    std::vector<std::string> out;
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::pointer_moved:
                out.push_back("move");
                break;
            case InputEvent::Kind::pointer_button:
                out.push_back(std::string(e.pressed ? "press " : "release ") +
                              std::to_string(static_cast<int>(e.button)));
                break;
            default:
                out.push_back("other");
                break;
        }
    }
    return out;
}

// ImGui sees buttons as states: a press released in the same batch is held for one pass.
TEST(EditorPass, PressAndReleaseInOneBatchAreSplit) {
    struct Case {
        const char* name;
        std::vector<InputEvent> batch;
        std::vector<std::string> now;
        std::vector<std::string> later;
    };
    const auto press = [](PointerButton b) { return InputEvent::pointer(b, true, {1, 1}); };
    const auto release = [](PointerButton b) { return InputEvent::pointer(b, false, {1, 1}); };
    const Case cases[] = {
        {"click",
         {InputEvent::moved({1, 1}), press(PointerButton::primary), release(PointerButton::primary),
          InputEvent::moved({2, 2})},
         {"move", "press 0"},
         {"release 0", "move"}},
        {"press only", {press(PointerButton::primary)}, {"press 0"}, {}},
        {"release of an earlier press",
         {release(PointerButton::primary), press(PointerButton::secondary)},
         {"release 0", "press 1"},
         {}},
        {"secondary click",
         {press(PointerButton::secondary), release(PointerButton::secondary)},
         {"press 1"},
         {"release 1"}},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> events = c.batch;
        std::vector<InputEvent> deferred;
        split_latched_events(events, deferred);
        EXPECT_EQ(shapes(events), c.now) << c.name;
        EXPECT_EQ(shapes(deferred), c.later) << c.name;
    }
}

// A 20 by 20 square with its top left corner at (x, 0), clipped to the 200x100 frame. Its vertices
// sample (0.5, 0.5), the middle of a one-texel white texture, so the colour comes from the
// vertices alone.
raster::ClippedPrimitive translucent_square(float x) {
    // The indices form the triangles 0-1-2 and 0-2-3, so the corners below must be pushed in order
    // round the outline.
    raster::Mesh mesh{{0, 1}, {0, 1, 2, 0, 2, 3}, {}};
    const raster::Pixel colour = raster::pack_pixel(40, 0, 0, 128);
    for (const auto& [px, py] :
         {std::pair{x, 0.0f}, std::pair{x + 20, 0.0f}, std::pair{x + 20, 20.0f}, std::pair{x, 20.0f}}) {
        mesh.vertices.push_back({px, py, 0.5f, 0.5f, colour});
    }
    return {{0, 0, 200, 100}, std::move(mesh)};
}

// The renderer composites its covered tiles over the buffer every frame: without a clear a
// translucent shape would turn opaque frame by frame and a vanished one would stay.
TEST(EditorPass, FramesDoNotAccumulateOverThePreviousOne) {
    EditorPassState state(false, 200, 100);
    // Key {0, 1} has to match the texture key in the meshes. Later frames pass empty updates and
    // rely on the renderer keeping this texture.
    const raster::TextureUpdates white{{{{0, 1}, {1, 1, {raster::opaque_white}}, {}, std::nullopt}}, {}};
    const std::vector<raster::ClippedPrimitive> two{translucent_square(10), translucent_square(150)};
    render_editor_frame(state, two, white, 200, 100, 1.0f);
    const auto first = state.buffer;
    // Row 5, column 15: inside the square that starts at column 10 and is 20 wide.
    EXPECT_EQ(first[5 * 200 + 15], raster::pack_pixel(40, 0, 0, 128));
    for (int i = 0; i < 3; ++i) render_editor_frame(state, two, {}, 200, 100, 1.0f);
    EXPECT_EQ(state.buffer, first);
    // The left square goes while the right one stays, so its old pixels must be cleared although
    // nothing is drawn there now.
    const std::vector<raster::ClippedPrimitive> one{translucent_square(150)};
    render_editor_frame(state, one, {}, 200, 100, 1.0f);
    EXPECT_EQ(state.buffer[5 * 200 + 15], 0u) << "the vanished square left nothing";
    EXPECT_EQ(state.buffer[5 * 200 + 155], raster::pack_pixel(40, 0, 0, 128));
}

// Looks at one store three times: two new textures are set, an unchanged store sets none, and the
// last look sets the replaced atlas and frees the dropped mark. The indexes into set rely on the
// store listing textures in load order.
TEST(EditorPass, TextureMirrorSetsNewAndChangedTexturesAndFreesVanishedOnes) {
    ui::TextureStore store;
    TextureMirror mirror;
    auto a = store.load("font atlas", {1, 1, {{10, 20, 30, 255}}});
    auto b = store.load("mark", {2, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
                        {ui::TextureFilter::nearest, ui::TextureFilter::nearest});
    const raster::TextureUpdates first = mirror.updates(store);
    ASSERT_EQ(first.set.size(), 2u);
    EXPECT_EQ(first.set[0].key, (raster::TextureKey{0, a->id}));
    EXPECT_EQ(first.set[0].image.pixels[0], raster::pack_pixel(10, 20, 30, 255));
    EXPECT_EQ(first.set[1].key, (raster::TextureKey{1, b->id}));
    EXPECT_EQ(first.set[1].options.magnification, raster::filter_nearest);
    EXPECT_EQ(mirror.atlas(), a->id);
    EXPECT_TRUE(mirror.updates(store).set.empty());
    store.replace(a, {1, 1, {{9, 9, 9, 255}}});
    // Letting go of the test's handle takes the texture off the store's live list, which the
    // mirror reports as a free.
    b.reset();
    const raster::TextureUpdates later = mirror.updates(store);
    ASSERT_EQ(later.set.size(), 1u);
    EXPECT_EQ(later.set[0].image.pixels[0], raster::pack_pixel(9, 9, 9, 255));
    ASSERT_EQ(later.free.size(), 1u);
    EXPECT_EQ(later.free[0].kind, 1);
}

// Glyphs added to the atlas since the renderer's copy leave its layers valid; a texture replaced, or
// grown, since then does not, even when later changes only added glyphs.
TEST(EditorPass, TextureMirrorTellsWhetherTheLayersDrawnBeforeStayValid) {
    using Change = void (*)(ui::TextureStore&, const ui::TextureHandle&);
    // The image keeps the 1x1 size of the loaded atlas, unlike in grow below, which makes it two
    // rows high.
    const Change extend = [](ui::TextureStore& s, const ui::TextureHandle& t) { s.extend(t, {1, 1, {{1, 1, 1, 1}}}); };
    const Change replace = [](ui::TextureStore& s, const ui::TextureHandle& t) {
        s.replace(t, {1, 1, {{2, 2, 2, 2}}});
    };
    const Change grow = [](ui::TextureStore& s, const ui::TextureHandle& t) {
        s.extend(t, {1, 2, {{3, 3, 3, 3}, {}}});
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;  // between two looks of the mirror
        bool keeps;
    };
    const Case cases[] = {
        {"glyphs added", {extend}, true}, {"glyphs added twice", {extend, extend}, true},
        {"replaced", {replace}, false},   {"replaced, then glyphs added", {replace, extend}, false},
        {"grown", {grow}, false},
    };
    for (const Case& c : cases) {
        ui::TextureStore store;
        TextureMirror mirror;
        auto atlas = store.load("font atlas", {1, 1, {{0, 0, 0, 0}}});
        const raster::TextureUpdates first = mirror.updates(store);
        ASSERT_EQ(first.set.size(), 1u);
        EXPECT_FALSE(first.set[0].keeps_sampled_texels) << "a texture new to the renderer";
        // The changes land between two looks, so the mirror sees one new generation. For
        // "replaced, then glyphs added" the answer must come from when the drawn texels last
        // changed, not from the kind of the latest change.
        for (Change change : c.changes) change(store, atlas);
        const raster::TextureUpdates later = mirror.updates(store);
        ASSERT_EQ(later.set.size(), 1u) << c.name;
        EXPECT_EQ(later.set[0].keeps_sampled_texels, c.keeps) << c.name;
    }
}

// A busy engine costs the pass, not the input: the next pass sees it.
TEST(EditorPass, BusyEngineKeepsTheInputForTheNextPass) {
    auto binding = test_support::new_test_editor_binding();
    ViewAppAdapter adapter = create_view_app_adapter(binding.cell, binding.level, binding.follow, binding.reset,
                                                     new_host_bridge(), NotifyMode::queued);
    EditorPassState state(false, 300, 200);
    {
        // The guard lives to the end of this block, so the second pass below finds the mutex free.
        auto held = binding.cell->mutex.lock();
        const PassResult result = run_editor_pass(
            state, adapter, {{InputEvent::moved({5, 5})}, 0.0, 1.0f, 300, 200, true}, EngineWait::try_only);
        EXPECT_FALSE(result.ran);
    }
    EXPECT_EQ(shapes(state.deferred), std::vector<std::string>{"move"});
    // This pass brings no input of its own: the move it consumes is the one the first pass put
    // back.
    EXPECT_TRUE(run_editor_pass(state, adapter, {{}, 0.1, 1.0f, 300, 200, true}, EngineWait::try_only).ran);
    EXPECT_TRUE(state.deferred.empty());
    // One entry for two runs: the first returned before it touched the engine.
    EXPECT_EQ(binding.engine->flags_calls(), (std::vector<test_support::UiFlagsCall>{{true, ui_theme_keep}}));
}

// A closed editor's pass state waits for the next attachment of the same plug-in object, without the
// input it was holding; only one waits, and a renderer of the other channel order is never reused.
TEST(EditorPass, AParkedStateComesBackWithoutItsInput) {
    PassKeeper keeper;
    std::unique_ptr<EditorPassState> first = keeper.take(false, 300, 200);
    EditorPassState* const kept = first.get();
    ui::Context* const context = first->context.get();
    first->deferred.push_back(InputEvent::pointer(ui::PointerButton::primary, false, {5, 5}));
    first->pointer = {5, 5};
    first->primary_down = true;
    keeper.park(std::move(first));

    // The size differs from the first take, yet the same state comes back: channel order decides
    // reuse, size does not.
    std::unique_ptr<EditorPassState> again = keeper.take(false, 400, 300);
    ASSERT_EQ(again.get(), kept);
    EXPECT_EQ(again->context.get(), context);
    EXPECT_TRUE(again->deferred.empty());
    EXPECT_EQ(again->pointer.x, -1.0f);
    EXPECT_FALSE(again->primary_down);
    // The kept state is still owned by again, so its address cannot be given to the new one and
    // the comparison is meaningful.
    EXPECT_NE(keeper.take(false, 300, 200).get(), kept) << "taken once only";

    keeper.park(std::move(again));
    // take() builds the new state while it still holds the rejected one, so the two addresses
    // differ here as well.
    std::unique_ptr<EditorPassState> swapped = keeper.take(true, 300, 200);
    EXPECT_NE(swapped.get(), kept);
    EXPECT_TRUE(swapped->renderer.swap_rb);
}

}  // namespace
}  // namespace tarvel::vst
