#pragma once
// One editor pass, the same in window and surface mode: the toolkit's pass over the collected input
// with the engine's frame as its body, under the process-wide UI lock and then the engine lock
// (never the other order), and the software renderer's frame of it. Each attachment keeps one
// `EditorPassState` for its whole life: context, renderer, frame buffer and the textures the
// renderer was given; between attachments of one plug-in object it waits in a `PassKeeper`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "plugin-kit/editor/view_app_adapter.hpp"
#include "raster-kit/renderer/renderer.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::vst {

// Whether a pass may wait for a busy engine (surface mode, on a thread of our own) or must give up
// the tick at once (window mode: a state load may hold the engine for seconds, and the host's UI
// thread must not wait for it).
enum class EngineWait : std::uint8_t { wait, try_only };

// The renderer's view of the context's textures: which ones (and which generation of each) it has.
class TextureMirror {
public:
    // What changed since the last call: new or replaced textures set, vanished ones freed.
    [[nodiscard]] raster::TextureUpdates updates(const ui::TextureStore& store);
    // The texture value that the font atlas's draw commands carry (the toolkit's own texture).
    [[nodiscard]] std::uint64_t atlas() const { return atlas_; }

private:
    std::unordered_map<std::uint64_t, std::uint64_t> generations_;
    std::uint64_t atlas_ = 0;
};

struct EditorPassState {
    explicit EditorPassState(bool swap_rb, std::uint32_t width, std::uint32_t height);

    std::unique_ptr<ui::Context> context = std::make_unique<ui::Context>();
    ui::FrameDriver driver{*context};
    raster::RasterRenderer renderer;
    std::vector<std::uint32_t> buffer;
    bool rendered = false;  // the buffer holds the renderer's last frame
    TextureMirror textures;
    // Events held back for the next pass (see `split_latched_events`).
    std::vector<ui::InputEvent> deferred;
    // The pointer as the events so far leave it, for the pass's state fields.
    ui::Vec2 pointer{-1.0f, -1.0f};
    bool primary_down = false;
    // Set by the player's workers through its repaint notifier (which holds only a weak reference,
    // so a notifier that outlives the attachment never reaches a freed context).
    std::shared_ptr<std::atomic<bool>> wake = std::make_shared<std::atomic<bool>>(false);
    // Zero of the toolkit's clock: it runs on across attachments, so a reopened editor's first click
    // is never taken for the second half of a double click made before.
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
};

// What one plug-in object's editors keep between attachments: the last pass state, with the context's
// baked fonts and atlas, the textures and the renderer with its caches, so a reopened editor draws its
// first frame without making them again. The input it had in hand is dropped when it is parked.
class PassKeeper {
public:
    // The parked state when its renderer swaps red and blue as asked, else a new one.
    [[nodiscard]] std::unique_ptr<EditorPassState> take(bool swap_rb, std::uint32_t width, std::uint32_t height);
    void park(std::unique_ptr<EditorPassState> state);

private:
    std::mutex mutex_;
    std::unique_ptr<EditorPassState> parked_;
};

// `take` and `park` through a keeper that may be absent (a new state each time, nothing kept).
[[nodiscard]] std::unique_ptr<EditorPassState> take_pass_state(const std::shared_ptr<PassKeeper>& keeper, bool swap_rb,
                                                               std::uint32_t width, std::uint32_t height);
void park_pass_state(const std::shared_ptr<PassKeeper>& keeper, std::unique_ptr<EditorPassState> state);

struct PassInput {
    std::vector<ui::InputEvent> events;  // positions in points
    double time = 0.0;
    float scale = 1.0f;       // pixels per point
    std::uint32_t width = 1;  // physical pixels
    std::uint32_t height = 1;
    bool focused = true;
};

struct PassResult {
    bool ran = false;  // false: the engine was busy, the input waits for the next pass
    ui::CursorIcon cursor = ui::CursorIcon::normal;
    std::optional<double> repaint_delay;  // seconds, as the pass asked
};

// ImGui 1.86 reads buttons as states: a press and its release in one pass would never click one of
// its own widgets. The batch is cut after the first press that its own batch also releases; the rest
// waits for the next pass (the SDL back end latches presses the same way).
void split_latched_events(std::vector<ui::InputEvent>& events, std::vector<ui::InputEvent>& deferred);

// Renders a pass's primitives into `state.buffer`. The renderer composites its covered tiles over
// what it finds, so the buffer is cleared to zero first; a frame that changed no tile leaves the
// buffer as the last frame made it, which is this frame already.
void render_editor_frame(EditorPassState& state, std::span<const raster::ClippedPrimitive> primitives,
                         const raster::TextureUpdates& updates, std::uint32_t width, std::uint32_t height, float scale);

// Runs one pass and renders it into `state.buffer` (width × height).
[[nodiscard]] PassResult run_editor_pass(EditorPassState& state, ViewAppAdapter& adapter, PassInput input,
                                         EngineWait wait);

// The key under which the pass keeps its wake flag in the context's temporary storage, for
// `set_ui_flags` to hand to the player's repaint notifier.
inline constexpr const char* editor_wake_key = "player-editor-wake";
[[nodiscard]] std::weak_ptr<std::atomic<bool>> editor_wake_flag(const ui::Context& context);

}  // namespace tarvel::vst
