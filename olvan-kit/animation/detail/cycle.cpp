/*
 * Derives a looping phase from the time elapsed since a start time kept in the toolkit memory, and
 * drops that start time when stopped.
 */
#include "olvan-kit/animation/detail/cycle.hpp"

#include <cmath>

#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::olvan {

float cycle_phase(float period, ui::Context& context, ui::WidgetId id, bool reduce_motion, bool running) {
    // isnormal also rejects NaN, infinity and zero.
    if (reduce_motion || !running || !std::isnormal(period) || period <= 0.0f) {
        context.memory().remove<double>(id.with(memory_key::cycle));
        return 0.0f;
    }
    double now = context.input_time();
    if (!std::isfinite(now)) return 0.0f;
    double start = cycle_start_time(context, id);
    context.request_repaint_after(0.016);
    double r = std::fmod(now - start, static_cast<double>(period));
    // A clock behind the start gives a negative remainder: -0.3 with period 1.2 becomes 0.9.
    if (r < 0.0) r += period;
    float phase = static_cast<float>(r / period);
    // Narrowing to float can round up to 1, which lies outside the range.
    return phase < 1.0f ? phase : 0.0f;
}

}  // namespace tarvel::olvan
