#pragma once
// The per-attachment object through which every editor pass reaches the engine, and through which
// Volume edits and document changes become component-handler calls. It decides when an idle editor
// must draw again (a level, meter, tempo or transport change, an open edit, or 0.3 s passed).

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "player-core/stream/render/output_level.hpp"
#include "plugin-kit/editor/host_bridge.hpp"
#include "plugin-kit/engine/plugin_engine.hpp"

namespace tarvel::ui {
class Context;
class Region;
}  // namespace tarvel::ui

namespace tarvel::vst {

// Direct notifications in the order they were made. Delivery happens outside every editor lock; a
// host that reacts inside its handler (closing the view, which ends an open edit) appends to the
// same outbox, and the delivery already under way sends that after what came before it.
class DirectOutbox {
public:
    void post(const HostNotification& notification);
    // Delivers until empty; nothing when a delivery is already running (it sends these too).
    void deliver(HostBridge& bridge);

private:
    std::mutex mutex_;
    std::deque<HostNotification> waiting_;
    bool delivering_ = false;
};

class PassKeeper;

// Window mode delivers directly on the host's UI thread, surface mode queues for the host timer.
enum class NotifyMode : std::uint8_t { direct, queued };

struct ViewAppAdapter {
    std::chrono::steady_clock::time_point last_frame;
    std::uint32_t seen_gain = 0;  // bit patterns: a change is any change of bits
    std::uint32_t seen_peak = 0;
    bool seen_playing = false;
    std::uint32_t seen_tempo = 0;
    std::shared_ptr<EngineCell> engine;
    std::shared_ptr<player::OutputLevel> level;
    SharedFlag follow;
    SharedFlag reset;
    std::shared_ptr<HostBridge> bridge;
    NotifyMode mode = NotifyMode::direct;
    bool editing = false;  // a Volume edit is open at the host
    bool started = false;  // the engine has had its first-pass flags
    // Direct notifications wait here until the caller holds none of the editor's locks: a host
    // answering beginEdit with onSize or removed would otherwise re-enter the locks its own call is
    // waiting under.
    std::shared_ptr<DirectOutbox> outbox = std::make_shared<DirectOutbox>();
    // Where the attachment takes its pass state from and leaves it (none: nothing is kept).
    std::shared_ptr<PassKeeper> passes;
};

[[nodiscard]] ViewAppAdapter create_view_app_adapter(std::shared_ptr<EngineCell> engine,
                                                     std::shared_ptr<player::OutputLevel> level, SharedFlag follow,
                                                     SharedFlag reset, std::shared_ptr<HostBridge> bridge,
                                                     NotifyMode mode);

// Before every pass: the first pass, and a pass after the host sent a theme, set the UI flags. The
// theme comes from the context's temporary storage ("player-host-finish"). `engine` is the engine
// under its lock, held by the caller for the whole pass; null when that lock is poisoned.
void prepare_ui_pass(ViewAppAdapter& adapter, ui::Context& context, PluginEngine* engine);

// The body of every pass: the engine's frame, then the Volume edit and document notifications (none
// for a pass the toolkit will discard, nothing at all without an engine).
void run_frame_update(ViewAppAdapter& adapter, ui::Region& root, PluginEngine* engine);

// True when playing, an edit is open, a watched value changed, or 0.3 s passed since the last pass.
[[nodiscard]] bool view_needs_repaint(ViewAppAdapter& adapter);

// Closes an open Volume edit; run when the attachment closes.
void end_pending_edit(ViewAppAdapter& adapter);

// The key of the host's theme byte in a context's temporary storage.
inline constexpr const char* host_theme_key = "player-host-finish";
// Stores the host's theme byte for the next `prepare_ui_pass`.
void store_host_theme(ui::Context& context, std::uint8_t theme);

}  // namespace tarvel::vst
