/*
 * Fits the VST3 host's editors and the companion discovery to the seams that the insert slot works
 * through. Opening an editor wraps the host's object in an InsertEditor, or gives null when it
 * fails. A lookup wraps the discovery's handle in a job that the slot polls until it yields a
 * plug-in, a status or a loss. Both sides carry a repaint notifier.
 */
#include "player-core/hosting/slot/plugin_editor_host.hpp"

#include "vst3-host-core/editor/embedded_editor.hpp"
#include "vst3-host-core/editor/native_editor_window.hpp"

namespace tarvel::player {
namespace {

class EmbeddedInsertEditor final : public InsertEditor {
public:
    explicit EmbeddedInsertEditor(std::unique_ptr<vst3host::EmbeddedEditor> editor) : editor_(std::move(editor)) {}
    bool is_open() override { return editor_->is_open(); }
    void close() override { editor_->close(); }
    // The editor itself is the surface, so the pointer is valid only as long as this object.
    vst3host::FrameSurface* surface() override { return editor_.get(); }

private:
    std::unique_ptr<vst3host::EmbeddedEditor> editor_;
};

// Leaves surface() at the base class's null, since a window of its own needs no viewport in the
// application.
class NativeInsertEditor final : public InsertEditor {
public:
    explicit NativeInsertEditor(std::unique_ptr<vst3host::NativeEditorWindow> window) : window_(std::move(window)) {}
    bool is_open() override { return window_->running(); }
    void close() override { window_->close(); }

private:
    std::unique_ptr<vst3host::NativeEditorWindow> window_;
};

class PluginEditorHost final : public InsertEditorHost {
public:
    explicit PluginEditorHost(sync::RepaintNotifier repaint) : repaint_(std::move(repaint)) {}
    std::unique_ptr<InsertEditor> open_embedded(const vst3host::HostedInsert& insert, float scale) override {
        // The callback captures its own copy of the notifier and not this host, so it does not
        // depend on the host's lifetime.
        auto editor = vst3host::open_embedded_editor(insert, scale, [repaint = repaint_] { repaint.notify(); });
        if (!editor) return nullptr;
        return std::make_unique<EmbeddedInsertEditor>(std::move(*editor));
    }
    std::unique_ptr<InsertEditor> open_native(const vst3host::HostedInsert& insert, std::string_view title,
                                              float scale) override {
        auto window = vst3host::open_native_editor(insert, {std::string(title), scale});
        if (!window) return nullptr;
        return std::make_unique<NativeInsertEditor>(std::move(*window));
    }

private:
    sync::RepaintNotifier repaint_;
};

class DiscoveryJob final : public CompanionLoadJob {
public:
    explicit DiscoveryJob(std::unique_ptr<CompanionDiscoveryHandle> handle) : handle_(std::move(handle)) {}
    LoadPoll poll() override {
        // Asked before lost(), so a result that is ready always wins over a report that the thread
        // has ended.
        if (auto result = handle_->take_result()) {
            // The cast further down works only while CompanionNotFound numbers its values as
            // InsertStatus does: missing 0, incompatible 1, error 2.
            if (auto* found = std::get_if<vst3host::PluginDescriptor>(&*result)) return std::move(*found);
            // Nothing found: no candidate is "vstMissing", no match "vstIncompatible", no program path an error.
            return static_cast<InsertStatus>(std::get<CompanionNotFound>(*result));
        }
        if (handle_->lost()) return LoadLost{};
        return LoadRunning{};
    }

private:
    std::unique_ptr<CompanionDiscoveryHandle> handle_;
};

class MakerCompanionDiscovery final : public CompanionDiscovery {
public:
    MakerCompanionDiscovery(sync::RepaintNotifier repaint, CompanionSearch search)
        : repaint_(std::move(repaint)), search_(std::move(search)) {}
    std::expected<std::unique_ptr<CompanionLoadJob>, std::uint8_t> start(
        PartRole part, std::string_view host_name, const CompanionRequest& request,
        const std::optional<InsertState>& saved) override {
        // The search is kept and not moved from, so one discovery object can start any number of
        // lookups.
        auto started = start_companion_discovery(part, host_name, request.bundle, saved, repaint_, search_);
        // The refusal's numeric value becomes the reason byte, so its enumerators have to keep the
        // order that CompanionDiscovery documents.
        if (!started) return std::unexpected(static_cast<std::uint8_t>(started.error()));
        return std::make_unique<DiscoveryJob>(std::move(*started));
    }

private:
    sync::RepaintNotifier repaint_;
    CompanionSearch search_;
};

}  // namespace

std::unique_ptr<InsertEditorHost> plugin_editor_host(sync::RepaintNotifier repaint) {
    return std::make_unique<PluginEditorHost>(std::move(repaint));
}

std::unique_ptr<CompanionDiscovery> maker_companion_discovery(sync::RepaintNotifier repaint, CompanionSearch search) {
    return std::make_unique<MakerCompanionDiscovery>(std::move(repaint), std::move(search));
}

}  // namespace tarvel::player
