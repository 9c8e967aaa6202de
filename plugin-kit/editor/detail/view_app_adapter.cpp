/*
 * Connects an editor pass to the plugin engine and to the host. prepare_ui_pass comes first and
 * hands a waiting theme to the engine; run_frame_update then runs the engine's frame and turns its
 * report into notifications, while view_needs_repaint tells whether another pass is due. The
 * adapter's editing flag spans passes and keeps every begin edit paired with one end edit.
 * Depending on the mode, notifications go to the bridge or wait in a DirectOutbox until deliver is
 * called.
 */
#include "plugin-kit/editor/view_app_adapter.hpp"

#include <bit>
#include <utility>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/region.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::vst {
namespace {

// An idle editor still draws this often, so clocks and slow animations keep moving.
constexpr std::chrono::nanoseconds idle_repaint_interval{300'000'000};

void notify(ViewAppAdapter& adapter, HostNotification notification) {
    if (adapter.mode == NotifyMode::direct) {
        adapter.outbox->post(notification);
    } else {
        post_host_notification(*adapter.bridge, false, notification);
    }
}

// Bit patterns are compared instead of floats because NaN differs from itself, so an unchanged NaN
// level would otherwise ask for a repaint every time.
std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace

ViewAppAdapter create_view_app_adapter(std::shared_ptr<EngineCell> engine, std::shared_ptr<player::OutputLevel> level,
                                       SharedFlag follow, SharedFlag reset, std::shared_ptr<HostBridge> bridge,
                                       NotifyMode mode) {
    ViewAppAdapter adapter;
    adapter.last_frame = std::chrono::steady_clock::now();
    adapter.engine = std::move(engine);
    adapter.level = std::move(level);
    adapter.follow = std::move(follow);
    adapter.reset = std::move(reset);
    adapter.bridge = std::move(bridge);
    adapter.mode = mode;
    return adapter;
}

void store_host_theme(ui::Context& context, std::uint8_t theme) {
    context.memory().insert_temp(ui::widget_id(host_theme_key), theme);
}

void prepare_ui_pass(ViewAppAdapter& adapter, ui::Context& context, PluginEngine* engine) {
    const ui::WidgetId key = ui::widget_id(host_theme_key);
    const std::uint8_t theme = context.memory().get_temp<std::uint8_t>(key).value_or(ui_theme_keep);
    context.memory().remove<std::uint8_t>(key);
    // The first pass goes on even without a theme, since the engine must get its one call with
    // first set to true. If the engine is null, started stays false and that call is still owed.
    if (theme == ui_theme_keep && adapter.started) return;
    if (engine == nullptr) return;
    engine->set_ui_flags(context, !adapter.started, theme);
    adapter.started = true;
}

void run_frame_update(ViewAppAdapter& adapter, ui::Region& root, PluginEngine* engine) {
    adapter.last_frame = std::chrono::steady_clock::now();
    if (engine == nullptr) return;
    const UiFrameReport report = engine->run_ui_frame(root);
    ui::Interaction& interaction = root.context().interaction();
    // A report from a pass that will be discarded is dropped, so the host is not told about a
    // frame that does not count.
    if (interaction.will_discard()) return;
    if (report.document_changed != 0) notify(adapter, {HostNotification::values_changed, 0, 0.0});
    if (report.level_changed != 0) {
        if (!adapter.editing) {
            adapter.editing = true;
            notify(adapter, {HostNotification::begin_edit, 0, 0.0});
        }
        notify(adapter, {HostNotification::perform_edit, 0, static_cast<double>(report.level)});
    }
    // The end depends on the pointer, not on the report, so a drag held still keeps its edit open.
    // A change made with no button down sends begin, perform and end in this one pass.
    if (adapter.editing && !interaction.primary_down()) {
        adapter.editing = false;
        notify(adapter, {HostNotification::end_edit, 0, 0.0});
    }
}

bool view_needs_repaint(ViewAppAdapter& adapter) {
    const player::OutputLevel& level = *adapter.level;
    const bool playing = level.playing();
    const std::uint32_t gain = bits_of(level.target_gain());
    const std::uint32_t peak = bits_of(level.peak());
    const float tempo_value = level.host_tempo();
    // Zero, negative and NaN tempos all become 0, so moving between them is not seen as a change.
    const std::uint32_t tempo = bits_of(tempo_value > 0.0f ? tempo_value : 0.0f);
    const bool changed = playing != adapter.seen_playing || gain != adapter.seen_gain || peak != adapter.seen_peak ||
                         tempo != adapter.seen_tempo;
    adapter.seen_playing = playing;
    adapter.seen_gain = gain;
    adapter.seen_peak = peak;
    adapter.seen_tempo = tempo;
    if (playing || changed || adapter.editing) return true;
    return std::chrono::steady_clock::now() - adapter.last_frame >= idle_repaint_interval;
}

// Closes an edit left open when the view goes away in mid-drag. A second call does nothing.
void end_pending_edit(ViewAppAdapter& adapter) {
    if (!adapter.editing) return;
    adapter.editing = false;
    notify(adapter, {HostNotification::end_edit, 0, 0.0});
}

void DirectOutbox::post(const HostNotification& notification) {
    std::scoped_lock lock(mutex_);
    waiting_.push_back(notification);
}

// A call made while another is delivering, including one from inside a host callback, returns at
// once; the running loop picks up whatever was added.
void DirectOutbox::deliver(HostBridge& bridge) {
    {
        std::scoped_lock lock(mutex_);
        if (delivering_) return;
        delivering_ = true;
    }
    for (;;) {
        HostNotification next;
        {
            std::scoped_lock lock(mutex_);
            // The empty check and the clearing of delivering_ share one lock. Otherwise a
            // notification posted between them, whose own deliver call had already returned, would
            // be left in the queue.
            if (waiting_.empty()) {
                delivering_ = false;
                return;
            }
            next = waiting_.front();
            waiting_.pop_front();
        }
        // The lock is released by now, so a callback that leads to another post does not block on
        // the mutex.
        post_host_notification(bridge, true, next);
    }
}

}  // namespace tarvel::vst
