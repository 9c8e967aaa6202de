#pragma once
// Surface mode: a host that offers the private frame-surface type passes a table of callbacks; the
// editor then runs on an "olvan-editor" thread of its own, paces its passes, turns the host's input
// records into toolkit events, renders premultiplied R,G,B,A frames and presents them through the
// table. Every callback is made from that thread, never after `close` returned.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "plugin-kit/editor/view_app_adapter.hpp"
#include "plugin-kit/editor/view_attachment.hpp"
#include "ui-toolkit/input.hpp"
#include "ui-toolkit/interaction.hpp"
#include "vst3-abi/editor.hpp"

namespace tarvel::ui {
class Context;
}

namespace tarvel::vst {

// A copy of the host's descriptor, or none when it is unusable (null, another version, smaller than
// 48 bytes, a null callback); a null user pointer is accepted. Later changes to the host's table are
// not seen.
[[nodiscard]] std::optional<vst3::FrameSurfaceDescriptor> check_frame_surface(const void* pointer);

struct SurfaceAdapter {
    vst3::FrameSurfaceDescriptor descriptor{};
    std::optional<std::uint32_t> last_cursor;
    std::optional<std::uint32_t> pending_language;
    std::optional<std::uint8_t> pending_theme;
    ui::Modifiers sticky{};  // each record's modifiers replace them
};

[[nodiscard]] SurfaceAdapter new_surface_adapter(const vst3::FrameSurfaceDescriptor& descriptor);

// Records read per batch.
inline constexpr std::uint32_t surface_batch = 64;

struct SurfaceBatch {
    std::vector<ui::InputEvent> events;
    bool applied = false;  // a language or theme arrived
};

// One batch of the host's records as toolkit events; a language is set on the context at once, a
// theme stored for the next pass.
[[nodiscard]] SurfaceBatch poll_surface_events(SurfaceAdapter& adapter, ui::Context& context);

// Calls present only when 1 <= width × height <= count.
void surface_present(SurfaceAdapter& adapter, const std::uint32_t* pixels, std::size_t count, std::uint32_t width,
                     std::uint32_t height);

// Sends the cursor's code when it differs from the last one sent.
void surface_set_cursor(SurfaceAdapter& adapter, ui::CursorIcon icon);

// Waits in the host for at most 100 ms (at least 1); true when woken by work.
bool wait_on_surface(SurfaceAdapter& adapter, std::chrono::nanoseconds duration);

// The cursor code of a toolkit cursor.
[[nodiscard]] std::uint32_t surface_cursor_code(ui::CursorIcon icon);
// The toolkit key of a key record's code; none for codes outside 1..35 and for keys the toolkit has
// no key for.
[[nodiscard]] std::optional<ui::Key> surface_key(std::uint32_t code);

// Starts the UI thread and waits for it to be ready; null when the size or scale is unusable or the
// thread cannot start.
[[nodiscard]] std::unique_ptr<ViewAttachment> attach_surface_view(ViewAppAdapter view_adapter,
                                                                  SurfaceAdapter surface_adapter, std::uint32_t width,
                                                                  std::uint32_t height, float scale);

}  // namespace tarvel::vst
