#pragma once
// The window mode in this process: the App built by its creator inside the window layer. Only the
// program that links the window uses it, so the headless program carries none of the UI.

#include <cstdint>
#include <span>

#include "tarvel/app/app.hpp"
#include "tarvel/app/run_app.hpp"
#include "tarvel/window/client/window_client.hpp"

namespace tarvel::shell {

// The window layer, the icon (also the product mark) and what the App is built with; the start's
// sessions replace the services' own. The mode runs the window until it closes and returns the
// window layer's, renderer's or creator's failure as its text.
[[nodiscard]] WindowMode window_in_process(window::WindowRunner run_window, std::span<const std::uint8_t> icon_png,
                                           AppServices services);

}  // namespace tarvel::shell
