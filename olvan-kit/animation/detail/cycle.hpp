#pragma once
// The clock of looping animations (the busy band of the progress bar): a phase in [0, 1) that starts
// at 0 the first frame it runs and restarts after any frame in which it was stopped.

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::olvan {

float cycle_phase(float period_seconds, ui::Context& context, ui::WidgetId id, bool reduce_motion, bool running);

}  // namespace tarvel::olvan
