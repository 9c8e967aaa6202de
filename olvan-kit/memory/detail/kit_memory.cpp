/*
 * Keeps kit values in the context's temporary memory under the memory_key names, stamping the
 * window rectangle with the frame number and holding cycle starts per widget.
 */
#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::olvan {

void store_window_controls_rect(ui::Context& context, ui::Rect rect) {
    context.memory().insert_temp(ui::widget_id(memory_key::window_controls_rect),
                                 WindowControlsRect{context.frame_number(), rect});
}

std::optional<ui::Rect> current_window_controls_rect(const ui::Context& context) {
    auto stored = context.memory().get_temp<WindowControlsRect>(ui::widget_id(memory_key::window_controls_rect));
    // A reader that runs before this frame's store gets nothing, not last frame's rectangle.
    if (!stored || stored->pass != context.frame_number()) return std::nullopt;
    return stored->rect;
}

double cycle_start_time(ui::Context& context, ui::WidgetId id) {
    ui::WidgetId key = id.with(memory_key::cycle);
    double now = context.input_time();
    auto stored = context.memory().get_temp<double>(key);
    // A start later than now would make the elapsed time negative: 5.0 stored at time 3.0 restarts
    // at 3.0.
    double start = stored && *stored <= now ? *stored : now;
    context.memory().insert_temp(key, start);
    return start;
}

std::optional<std::uint8_t> control_style(const ui::Context& context) {
    return context.memory().get_temp<std::uint8_t>(ui::widget_id(memory_key::control_style));
}

}  // namespace tarvel::olvan
