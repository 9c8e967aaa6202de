#pragma once
// The plug-in's IPlugView: what createView("editor") returns. It keeps the logical size and the
// content scale, converts between the host's pixels and the editor's points, checks everything the
// host sends, and hands all drawing to its attachment: a child of the host's X window
// ("X11EmbedWindowID"), or the host's frame surface ("MorvekFrameSurface") drawn by a thread of its
// own. The methods that change or remove the view also deliver the notifications queued so far.

#include <atomic>
#include <memory>

#include "plugin-kit/com/com_object.hpp"
#include "plugin-kit/editor/detail/view_sizes.hpp"
#include "plugin-kit/editor/detail/view_state.hpp"
#include "plugin-kit/editor/host_bridge.hpp"
#include "plugin-kit/engine/plugin_engine.hpp"
#include "vst3-abi/editor.hpp"

namespace tarvel::vst {

class PassKeeper;

// What the plug-in object hands a new view: fresh references to its shared records.
struct EditorViewParts {
    std::shared_ptr<EngineCell> engine;
    std::shared_ptr<player::OutputLevel> level;
    SharedFlag follow;
    SharedFlag reset;
    std::shared_ptr<HostBridge> bridge;
    std::shared_ptr<PassKeeper> passes;  // the plug-in object's, kept across its views
};

class EditorView final : public vst3::IPlugView, public vst3::IPlugViewContentScaleSupport {
public:
    explicit EditorView(EditorViewParts parts);

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;

    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult attached(void* parent, vst3::FIDString type) override;
    vst3::tresult removed() override;
    vst3::tresult onWheel(float distance) override;
    vst3::tresult onKeyDown(vst3::char16 key, std::int16_t key_code, std::int16_t modifiers) override;
    vst3::tresult onKeyUp(vst3::char16 key, std::int16_t key_code, std::int16_t modifiers) override;
    vst3::tresult getSize(vst3::ViewRect* size) override;
    vst3::tresult onSize(vst3::ViewRect* new_size) override;
    vst3::tresult onFocus(vst3::TBool state) override;
    vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult canResize() override;
    vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;
    vst3::tresult setContentScaleFactor(vst3::ScaleFactor factor) override;

    // The view's state record, as the host bridge holds it.
    [[nodiscard]] const std::shared_ptr<ViewState>& state() const { return state_; }

private:
    ~EditorView();
    [[nodiscard]] ViewSize logical_view_size();
    void request_view_resize();
    void post_to_attachment(const ViewChange& change);

    RefCount count_;
    EditorViewParts parts_;
    std::shared_ptr<ViewState> state_ = std::make_shared<ViewState>();
    vst3host::PoisonMutex size_lock_;
    ViewSize logical_ = default_view_size;
    float scale_ = 1.0f;
    bool surface_mode_ = false;
};

// The body of createView: a view for the name "editor" while the bridge is open, else null.
[[nodiscard]] vst3::IPlugView* create_editor_view(const char* name, EditorViewParts parts);

}  // namespace tarvel::vst
