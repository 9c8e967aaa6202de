#pragma once
// What a view is attached to: a child window in the host's window, or a frame surface drawn by a UI
// thread of our own. The view reaches either only through changes and the close; dropping an
// attachment closes it first.

#include <cstdint>
#include <memory>

namespace tarvel::vst {

class ChildTimerSlot;

// A message from the host-facing view to its frame loop (sizes in physical pixels).
struct ViewChange {
    enum class Kind : std::uint8_t { resize, scale, focus, close };
    Kind kind = Kind::close;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float scale = 1.0f;
    bool focused = false;

    static ViewChange resize(std::uint32_t w, std::uint32_t h) { return {Kind::resize, w, h, 1.0f, false}; }
    static ViewChange rescale(float s) { return {Kind::scale, 0, 0, s, false}; }
    static ViewChange focus(bool f) { return {Kind::focus, 0, 0, 1.0f, f}; }
    static ViewChange close() { return {}; }
    friend bool operator==(const ViewChange&, const ViewChange&) = default;
};

class ViewAttachment {
public:
    virtual ~ViewAttachment() = default;
    // A resize beyond the frame limits or a non-finite scale never reaches this.
    virtual void post_change(const ViewChange& change) = 0;
    // Idempotent; a surface attachment joins its UI thread here.
    virtual void close() = 0;
    // The window's frame tick, which the host's run loop fires; none in surface mode.
    [[nodiscard]] virtual std::shared_ptr<ChildTimerSlot> frame_tick() const { return nullptr; }
};

// Drops an out-of-range resize or a non-finite scale, then hands the change on.
void post_view_change(ViewAttachment& attachment, const ViewChange& change);
void close_attachment(ViewAttachment& attachment);

}  // namespace tarvel::vst
