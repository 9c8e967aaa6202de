/*
 * Runs one pass of the editor: input events go in, a UI frame runs under the UI and engine locks,
 * and its draw data is rasterised into a pixel buffer. What outlives a pass (held events, pointer,
 * context, renderer, texture generations, buffer) sits in one state object, which can be parked
 * when an editor closes and taken up by the next. Events are split before the locks are taken, and
 * texture changes are collected after the frame, since the frame itself can add glyphs to the
 * atlas.
 */
#include "plugin-kit/editor/editor_pass.hpp"

#include <algorithm>

#include "raster-kit/imgui/draw_data.hpp"
#include "raster-kit/renderer/tiles.hpp"
#include "raster-kit/surface/surface_view.hpp"
#include "ui-toolkit/region.hpp"
#include "ui-toolkit/ui_lock.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::vst {
namespace {

using ui::InputEvent;

// Kind 0 marks the font atlas and 1 the rest. TextureMirror::updates builds its free keys by the
// same rule, and the two must agree.
raster::TextureSet texture_set(const ui::Texture& texture, bool atlas) {
    raster::TextureSet set;
    set.key = {static_cast<std::uint8_t>(atlas ? 0 : 1), texture.id};
    set.image.width = static_cast<std::size_t>(texture.image.width);
    set.image.height = static_cast<std::size_t>(texture.image.height);
    set.image.pixels.reserve(set.image.width * set.image.height);
    texture.for_each_colour(
        [&](const ui::Color32 c) { set.image.pixels.push_back(raster::pack_pixel(c.r, c.g, c.b, c.a)); });
    const auto filter = [](ui::TextureFilter f) {
        return f == ui::TextureFilter::nearest ? raster::filter_nearest : raster::filter_linear;
    };
    set.options = {filter(texture.options.magnification), filter(texture.options.minification), raster::wrap_clamp, 0};
    return set;
}

// The pointer state the events leave behind: the driver turns a state change into events when a
// pass has none, so the states must never lag the events.
void follow_pointer(EditorPassState& state, const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) {
        if (e.kind == InputEvent::Kind::pointer_moved || e.kind == InputEvent::Kind::pointer_button)
            state.pointer = e.pos;
        if (e.kind == InputEvent::Kind::pointer_left) state.pointer = {-1.0f, -1.0f};
        if (e.kind == InputEvent::Kind::pointer_button && e.button == ui::PointerButton::primary) {
            state.primary_down = e.pressed;
        }
    }
}

}  // namespace

raster::TextureUpdates TextureMirror::updates(const ui::TextureStore& store) {
    raster::TextureUpdates updates;
    std::unordered_map<std::uint64_t, std::uint64_t> live;
    for (const ui::TextureHandle& texture : store.live()) {
        const bool atlas = texture->name == "font atlas";
        if (atlas) atlas_ = texture->id;
        live.emplace(texture->id, texture->generation);
        const auto known = generations_.find(texture->id);
        if (known == generations_.end() || known->second != texture->generation) {
            updates.set.push_back(texture_set(*texture, atlas));
            // The renderer's copy dates from the known generation. With known 5 and
            // drawn_texels_since 4, what was drawn from that copy still matches; with
            // drawn_texels_since 6 the texels changed afterwards, so it does not. A texture
            // without a known generation gets false.
            updates.set.back().keeps_sampled_texels =
                known != generations_.end() && known->second >= texture->drawn_texels_since;
        }
    }
    // generations_ still holds the previous call's set here, so it may be replaced only after this
    // loop: an id in it but not in live has vanished.
    for (const auto& [id, generation] : generations_) {
        if (!live.contains(id)) updates.free.push_back({static_cast<std::uint8_t>(id == atlas_ ? 0 : 1), id});
    }
    generations_ = std::move(live);
    return updates;
}

EditorPassState::EditorPassState(bool swap_rb, std::uint32_t width, std::uint32_t height)
    : renderer(raster::create_raster_renderer(swap_rb)), buffer(std::size_t{width} * height, 0) {
    context->memory().insert_temp(ui::widget_id(editor_wake_key), std::weak_ptr<std::atomic<bool>>(wake));
}

// Hands out the parked state at most once, as the move leaves parked_ null. The size matters just
// for a new state; render_editor_frame corrects a reused buffer of another size.
std::unique_ptr<EditorPassState> PassKeeper::take(bool swap_rb, std::uint32_t width, std::uint32_t height) {
    std::unique_ptr<EditorPassState> state;
    {
        std::lock_guard lock(mutex_);
        state = std::move(parked_);
    }
    if (state && state->renderer.swap_rb == swap_rb) return state;
    // A parked state of the other channel order is still held by the local here and is destroyed
    // on return, outside the mutex.
    return std::make_unique<EditorPassState>(swap_rb, width, height);
}

void PassKeeper::park(std::unique_ptr<EditorPassState> state) {
    if (!state) return;
    state->deferred.clear();
    state->pointer = {-1.0f, -1.0f};
    state->primary_down = false;
    std::unique_ptr<EditorPassState> dropped;
    std::lock_guard lock(mutex_);
    dropped = std::exchange(parked_, std::move(state));  // freed after the lock is let go
}

std::unique_ptr<EditorPassState> take_pass_state(const std::shared_ptr<PassKeeper>& keeper, bool swap_rb,
                                                 std::uint32_t width, std::uint32_t height) {
    return keeper ? keeper->take(swap_rb, width, height) : std::make_unique<EditorPassState>(swap_rb, width, height);
}

void park_pass_state(const std::shared_ptr<PassKeeper>& keeper, std::unique_ptr<EditorPassState> state) {
    if (keeper) keeper->park(std::move(state));
}

std::weak_ptr<std::atomic<bool>> editor_wake_flag(const ui::Context& context) {
    return context.memory()
        .get_temp<std::weak_ptr<std::atomic<bool>>>(ui::widget_id(editor_wake_key))
        .value_or(std::weak_ptr<std::atomic<bool>>{});
}

// Cuts the batch at the first release whose press is in the same batch, and moves that release and
// what follows it to the front of deferred, in order. Move, press 0, release 0, move becomes move,
// press 0 now and release 0, move later. A release of an earlier batch's press does not cut.
void split_latched_events(std::vector<InputEvent>& events, std::vector<InputEvent>& deferred) {
    // Indexed by the button's enum value, which must stay below 3.
    std::array<bool, 3> pressed{};
    for (std::size_t i = 0; i < events.size(); ++i) {
        const InputEvent& e = events[i];
        if (e.kind != InputEvent::Kind::pointer_button) continue;
        const auto b = static_cast<std::size_t>(e.button);
        if (e.pressed) {
            pressed[b] = true;
        } else if (pressed[b]) {
            deferred.insert(deferred.begin(), std::make_move_iterator(events.begin() + static_cast<long>(i)),
                            std::make_move_iterator(events.end()));
            events.erase(events.begin() + static_cast<long>(i), events.end());
            return;
        }
    }
}

PassResult run_editor_pass(EditorPassState& state, ViewAppAdapter& adapter, PassInput input, EngineWait wait) {
    PassResult result;
    // Held events go ahead of new input. A double click in one batch takes three passes: press,
    // then release and press, then release.
    std::vector<InputEvent> events = std::exchange(state.deferred, {});
    for (InputEvent& e : input.events) events.push_back(std::move(e));
    split_latched_events(events, state.deferred);

    const ImDrawData* draw_data = nullptr;
    {
        // The UI lock is taken before the engine lock; keep that order wherever both are needed.
        ui::UiPass ui_lock(*state.context);
        std::optional<vst3host::PoisonMutex::Guard> engine_guard =
            wait == EngineWait::wait ? std::optional(adapter.engine->mutex.lock()) : adapter.engine->mutex.try_lock();
        if (!engine_guard) {
            // A busy engine: nothing of this input is lost, the next tick tries again.
            events.insert(events.end(), std::make_move_iterator(state.deferred.begin()),
                          std::make_move_iterator(state.deferred.end()));
            state.deferred = std::move(events);
            return result;
        }
        // A poisoned engine mutex gives a null engine, yet the pass still runs, so the calls that
        // receive the engine must accept null.
        PluginEngine* engine = engine_guard->poisoned() ? nullptr : adapter.engine->engine.get();
        // Cleared before the frame runs, so a wake set during the frame survives it.
        state.wake->store(false);
        prepare_ui_pass(adapter, *state.context, engine);

        ui::FrameInput frame;
        // Points, not pixels: 300x200 pixels at scale 2 make a 150x100 display.
        frame.display_size = {static_cast<float>(input.width) / input.scale,
                              static_cast<float>(input.height) / input.scale};
        frame.pixels_per_point = input.scale;
        frame.time = input.time;
        follow_pointer(state, events);
        frame.pointer = state.pointer;
        frame.primary_down = state.primary_down;
        frame.events = std::move(events);
        frame.window.active = input.focused;
        draw_data = state.driver.run(frame, [&](ui::Region& root) { run_frame_update(adapter, root, engine); });
        result.cursor = state.context->interaction().cursor();
        result.repaint_delay = state.context->repaint_delay();
        // Held events need another pass even if no new input arrives, so one is requested at once.
        if (!state.deferred.empty()) result.repaint_delay = 0.0;
    }
    result.ran = true;
    // The draw data belongs to this context alone, which no other thread touches: converting and
    // rendering it needs neither lock.
    const raster::TextureUpdates updates = state.textures.updates(state.context->textures());
    // Relies on updates() above having recorded this frame's atlas id.
    const std::vector<raster::ClippedPrimitive> primitives =
        raster::primitives_from_draw_data(*draw_data, state.textures.atlas());
    render_editor_frame(state, primitives, updates, input.width, input.height, input.scale);
    return result;
}

void render_editor_frame(EditorPassState& state, std::span<const raster::ClippedPrimitive> primitives,
                         const raster::TextureUpdates& updates, std::uint32_t width, std::uint32_t height,
                         float scale) {
    const std::size_t pixels = std::size_t{width} * height;
    raster::render_tiled(state.renderer, width, height, primitives, updates, scale);
    const auto& tiles = state.renderer.dirty_tiles;
    // The buffer starts at its full size, so the rendered flag is what forces the first present.
    // The pixel count alone cannot tell 300x200 from 200x300, both 60000, so the renderer's
    // resized flag is tested too.
    const bool unchanged =
        state.buffer.size() == pixels && state.rendered && !state.renderer.resized &&
        std::none_of(tiles.begin(), tiles.end(), [](std::uint8_t t) { return (t & raster::tile_dirty) != 0; });
    if (unchanged) return;
    state.buffer.assign(pixels, 0);
    raster::present_tiles(state.renderer, raster::make_surface_view(state.buffer.data(), pixels, width, height));
    state.rendered = true;
}

}  // namespace tarvel::vst
