// The editor's two engine operations arrive with the editor view. Until then createView offers no
// view, so nothing can reach them; a call would be a broken invariant.

#include "base-core/invariant.hpp"
#include "tarvel/plugin/engine/engine_binding.hpp"

namespace tarvel::plugin {

void PlayerEngine::set_ui_flags(ui::Context&, bool, std::uint8_t) {
    base::invariant_failure("the plug-in offers no editor view yet");
}

vst::UiFrameReport PlayerEngine::run_ui_frame(ui::Region&) {
    base::invariant_failure("the plug-in offers no editor view yet");
}

}  // namespace tarvel::plugin
