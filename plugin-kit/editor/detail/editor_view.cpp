/*
 * Implements the view a VST3 host talks to: it answers interface queries, counts references, and
 * turns the host's calls into an attachment that shows the editor in an X11 window or on a frame
 * surface. The size is stored in logical units and converted with the content scale when the host
 * needs pixels. Once attached() succeeds, size, focus and scale changes are posted to the
 * attachment, until removed() or destruction detaches it. Entries that do real work run inside
 * guarded_entry, and many end by flushing notifications to the host.
 */
#include "plugin-kit/editor/editor_view.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "plugin-kit/com/entry_guard.hpp"
#include "plugin-kit/editor/detail/window_attachment.hpp"
#include "plugin-kit/editor/surface_client.hpp"

namespace tarvel::vst {
namespace {

using vst3::kInvalidArgument;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::kResultTrue;

bool exactly(const char* text, const char* expected) { return text != nullptr && std::strcmp(text, expected) == 0; }

// 3000000000 becomes 2147483647, where a plain cast would turn negative.
std::int32_t capped(std::uint32_t side) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(side, std::numeric_limits<std::int32_t>::max()));
}

// Subtracts in 64 bits: right 2147483647 and left -1 give 2147483648, which is clamped to
// 2147483647 instead of overflowing.
std::int32_t saturating_difference(std::int32_t a, std::int32_t b) {
    const std::int64_t d = std::int64_t{a} - b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

EditorView::EditorView(EditorViewParts parts) : parts_(std::move(parts)) {}

EditorView::~EditorView() {
    // Detaching comes first, while the host's frame is still held; notifications still queued
    // after both steps go out last.
    detach_view(*state_);
    release_view_frame(*state_);
    flush_host_notifications(*parts_.bridge);
}

vst3::tresult EditorView::queryInterface(const vst3::TUID iid, void** obj) {
    return guarded_entry("IPlugView::queryInterface", vst3::kNoInterface, [&] {
        // Each interface needs its own cast, because the two bases lie at different addresses
        // within the object. FUnknown answers with the IPlugView pointer, so a query for it yields
        // the same identity whichever interface it is made through.
        const FaceEntry table[] = {
            {&vst3::FUnknown::iid, static_cast<vst3::IPlugView*>(this)},
            {&vst3::IPlugView::iid, static_cast<vst3::IPlugView*>(this)},
            {&vst3::IPlugViewContentScaleSupport::iid, static_cast<vst3::IPlugViewContentScaleSupport*>(this)},
        };
        return answer_query(table, iid, obj, count_);
    });
}

std::uint32_t EditorView::addRef() { return count_.add(); }

std::uint32_t EditorView::release() {
    // The remaining count is kept in a local because no member may be read after the delete.
    const std::uint64_t left = count_.drop();
    if (left == 0) {
        guarded_entry("IPlugView::release", 0, [&] {
            delete this;
            return 0;
        });
    }
    return static_cast<std::uint32_t>(left);
}

ViewSize EditorView::logical_view_size() {
    auto guard = size_lock_.lock();
    if (guard.poisoned()) return default_view_size;
    return logical_;
}

void EditorView::request_view_resize() {
    const auto frame = view_frame(*state_);
    if (!frame) return;
    // The size lock is free again before resizeView runs, so a host that answers by calling onSize
    // from inside it can take that lock.
    const ViewSize physical = physical_size(logical_view_size(), scale_);
    vst3::ViewRect rect{0, 0, capped(physical.width), capped(physical.height)};
    frame->resizeView(this, &rect);
}

// A change that arrives while nothing is attached is dropped here; a later attached() reads the
// stored size and scale itself.
void EditorView::post_to_attachment(const ViewChange& change) {
    auto guard = state_->attachment_lock.lock();
    if (guard.poisoned() || !state_->attachment) return;
    post_view_change(*state_->attachment, change);
}

vst3::tresult EditorView::isPlatformTypeSupported(vst3::FIDString type) {
    return guarded_entry("IPlugView::isPlatformTypeSupported", kResultFalse, [&] {
        if (type == nullptr) return kInvalidArgument;
        return exactly(type, vst3::kPlatformTypeX11EmbedWindowID) || exactly(type, vst3::kPlatformTypeFrameSurface)
                   ? kResultTrue
                   : kResultFalse;
    });
}

vst3::tresult EditorView::attached(void* parent, vst3::FIDString type) {
    return guarded_entry("IPlugView::attached", kResultFalse, [&] {
        if (parent == nullptr || type == nullptr || isPlatformTypeSupported(type) != kResultTrue)
            return kInvalidArgument;
        if (parts_.bridge->closed() || is_view_attached(*state_)) return kResultFalse;
        const bool surface = exactly(type, vst3::kPlatformTypeFrameSurface);
        ViewAppAdapter adapter =
            create_view_app_adapter(parts_.engine, parts_.level, parts_.follow, parts_.reset, parts_.bridge,
                                    surface ? NotifyMode::queued : NotifyMode::direct);
        adapter.passes = parts_.passes;
        const ViewSize physical = physical_size(logical_view_size(), scale_);
        const float scale = clamped_view_scale(scale_);
        std::unique_ptr<ViewAttachment> attachment;
        if (surface) {
            const auto descriptor = check_frame_surface(parent);
            if (!descriptor) return kInvalidArgument;
            surface_mode_ = true;
            attachment = attach_surface_view(std::move(adapter), new_surface_adapter(*descriptor), physical.width,
                                             physical.height, scale);
        } else {
            surface_mode_ = false;
            const auto window = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(parent));
            attachment = attach_window_view(std::move(adapter), window, physical.width, physical.height, scale);
        }
        if (!attachment) {
            surface_mode_ = false;
            return kResultFalse;
        }
        bool stored = false;
        {
            // Attaching ran without this lock, so another attach or a close of the bridge may have
            // come in between. Both are checked again before the attachment is stored.
            auto guard = state_->attachment_lock.lock();
            if (!guard.poisoned() && !state_->attachment && !parts_.bridge->closed()) {
                state_->attachment = std::move(attachment);
                stored = true;
            }
        }
        // If it was not stored, the local still owns the attachment, and it is closed here with
        // the lock already released.
        if (!stored) {
            close_attachment(*attachment);
            surface_mode_ = false;
            return kResultFalse;
        }
        // Comes after the early returns, so a failed attach registers no timer.
        update_host_timer(*state_, parts_.bridge, surface_mode_);
        return kResultOk;
    });
}

// The host's frame stays: a detached view may be attached again without a new setFrame, and its
// run loop is what ticks a window attachment. setFrame, the view's release and the bridge's close
// let it go.
vst3::tresult EditorView::removed() {
    return guarded_entry("IPlugView::removed", kResultOk, [&] {
        detach_view(*state_);
        surface_mode_ = false;
        flush_host_notifications(*parts_.bridge);
        return kResultOk;
    });
}

// Input reaches the editor through its own window or the frame surface.
vst3::tresult EditorView::onWheel(float) { return kResultFalse; }
vst3::tresult EditorView::onKeyDown(vst3::char16, std::int16_t, std::int16_t) { return kResultFalse; }
vst3::tresult EditorView::onKeyUp(vst3::char16, std::int16_t, std::int16_t) { return kResultFalse; }

vst3::tresult EditorView::getSize(vst3::ViewRect* size) {
    return guarded_entry("IPlugView::getSize", kResultFalse, [&] {
        if (size == nullptr) return kInvalidArgument;
        const ViewSize physical = physical_size(logical_view_size(), scale_);
        *size = {0, 0, capped(physical.width), capped(physical.height)};
        return kResultOk;
    });
}

vst3::tresult EditorView::onSize(vst3::ViewRect* new_size) {
    return guarded_entry("IPlugView::onSize", kResultFalse, [&] {
        if (new_size == nullptr) return kInvalidArgument;
        const std::int32_t width = saturating_difference(new_size->right, new_size->left);
        const std::int32_t height = saturating_difference(new_size->bottom, new_size->top);
        if (width > static_cast<std::int32_t>(max_frame_side) || height > static_cast<std::int32_t>(max_frame_side)) {
            return kInvalidArgument;
        }
        // An empty or reversed rectangle becomes one pixel: left 10 and right 5 give -5, which is
        // raised to 1.
        const auto w = static_cast<std::uint32_t>(std::max(width, 1));
        const auto h = static_cast<std::uint32_t>(std::max(height, 1));
        // Multiplied in 64 bits so that the product cannot wrap below the limit.
        if (std::uint64_t{w} * h > max_frame_pixels) return kInvalidArgument;
        {
            auto guard = size_lock_.lock();
            // Kept in logical units, so a later scale change alters the pixel size and leaves this
            // value alone. The attachment is sent pixels instead.
            if (!guard.poisoned()) logical_ = logical_size({w, h}, scale_);
        }
        post_to_attachment(ViewChange::resize(w, h));
        flush_host_notifications(*parts_.bridge);
        return kResultOk;
    });
}

vst3::tresult EditorView::onFocus(vst3::TBool state) {
    return guarded_entry("IPlugView::onFocus", kResultOk, [&] {
        post_to_attachment(ViewChange::focus(state != 0));
        flush_host_notifications(*parts_.bridge);
        return kResultOk;
    });
}

vst3::tresult EditorView::setFrame(vst3::IPlugFrame* frame) {
    return guarded_entry("IPlugView::setFrame", kResultFalse, [&] {
        // The timer was registered through the frame held until now, so it is taken off before
        // that frame is replaced.
        unregister_host_timer(*state_);
        vst3host::ComPtr<vst3::IPlugFrame> held;
        if (frame != nullptr) {
            // adopt takes over a reference without adding one, so the view's own reference is
            // added first. A null frame leaves held empty, which lets the old frame go.
            frame->addRef();
            held = vst3host::ComPtr<vst3::IPlugFrame>::adopt(frame);
        }
        if (!set_view_frame(*state_, std::move(held))) return kResultFalse;
        // A detached view registers no timer here; attached() does so later with the frame stored
        // now.
        if (is_view_attached(*state_)) update_host_timer(*state_, parts_.bridge, surface_mode_);
        flush_host_notifications(*parts_.bridge);
        return kResultOk;
    });
}

vst3::tresult EditorView::canResize() { return kResultTrue; }

vst3::tresult EditorView::checkSizeConstraint(vst3::ViewRect* rect) {
    return guarded_entry("IPlugView::checkSizeConstraint", kResultFalse, [&] {
        if (rect == nullptr) return kInvalidArgument;
        constrain_view_rect(*rect, scale_);
        return kResultOk;
    });
}

vst3::tresult EditorView::setContentScaleFactor(vst3::ScaleFactor factor) {
    return guarded_entry("IPlugViewContentScaleSupport::setContentScaleFactor", kResultFalse, [&] {
        // The finite test is needed for NaN, for which both range comparisons are false.
        if (!std::isfinite(factor) || factor < 0.5f || factor > 4.0f) return kInvalidArgument;
        const float old = scale_;
        scale_ = factor;
        post_to_attachment(ViewChange::rescale(factor));
        // The logical size stays, so a new factor means a new pixel size that the host has to
        // grant. A factor equal to the old clamped one asks for nothing.
        if (std::fabs(clamped_view_scale(old) - factor) > 1.1920929e-7f) request_view_resize();
        flush_host_notifications(*parts_.bridge);
        return kResultOk;
    });
}

// Returns null for another name or for a missing or closed bridge, before anything is allocated.
// The view deletes itself when release() drops the count to zero, so a caller must not delete it.
vst3::IPlugView* create_editor_view(const char* name, EditorViewParts parts) {
    if (!exactly(name, "editor") || !parts.bridge || parts.bridge->closed()) return nullptr;
    // Copied out first, because parts is moved into the view on the next line and the bridge is
    // still needed after that.
    const std::shared_ptr<HostBridge> bridge = parts.bridge;
    auto* view = new EditorView(std::move(parts));
    register_view_state(*bridge, view->state());
    return view;
}

}  // namespace tarvel::vst
