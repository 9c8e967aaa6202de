/*
 * Manages a toolkit context's lifetime and its repaint requests. Creating, destroying and entering
 * an ImGui context all take one process-wide lock, because ImGui's current context is by default a
 * global. Changes to the look in use and discards lead to request_repaint_after, which keeps the
 * earliest delay until begin_frame_clock clears it.
 */
#include "ui-toolkit/context.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui-toolkit/ui_lock.hpp"

namespace tarvel::ui {

std::recursive_mutex& process_ui_lock() {
    // Recursive, so a thread already inside a pass can nest another or create a context without
    // deadlocking.
    static std::recursive_mutex lock;
    return lock;
}

UiPass::UiPass(const Context& context) : lock_(process_ui_lock()), previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context.imgui());
}

// The body runs before lock_ is released, so the earlier context is current again before another
// thread enters.
UiPass::~UiPass() { ImGui::SetCurrentContext(static_cast<ImGuiContext*>(previous_)); }

Context::Context()
    : dark_(std::make_shared<const KitStyle>(default_dark_style())),
      light_(std::make_shared<const KitStyle>(default_light_style())) {
    std::lock_guard lock(process_ui_lock());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the shell saves our own memory, not ImGui's ini file
    io.LogFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::SetCurrentContext(previous);
}

Context::~Context() {
    std::lock_guard lock(process_ui_lock());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::DestroyContext(imgui_);
    // If the destroyed context was the current one, setting it again would leave ImGui with a
    // dangling pointer.
    if (previous != imgui_) ImGui::SetCurrentContext(previous);
}

std::shared_ptr<const KitStyle> Context::style() const { return style_for(theme_); }

std::shared_ptr<const KitStyle> Context::style_for(Theme theme) const { return theme == Theme::dark ? dark_ : light_; }

// A new look is shown by the next frame, which nothing else may ask for.
void Context::set_style_for(Theme theme, std::shared_ptr<const KitStyle> style) {
    auto& kept = theme == Theme::dark ? dark_ : light_;
    // Compares snapshot pointers, not contents: an equal style in a new snapshot still counts as a
    // change.
    if (kept == style) return;
    kept = std::move(style);
    if (theme == theme_) request_repaint();
}

Theme Context::theme() const { return theme_; }
void Context::set_theme(Theme theme) {
    if (theme == theme_) return;
    theme_ = theme;
    request_repaint();
}

void Context::request_repaint() { request_repaint_after(0.0); }

void Context::request_repaint_after(double seconds) {
    std::function<void()> waker;
    {
        std::lock_guard lock(repaint_mutex_);
        double delay = std::max(0.0, seconds);
        // With 0.5 pending, a request for 2.0 leaves 0.5, and one for -1 is raised to 0 and wins.
        repaint_delay_ = repaint_delay_ ? std::min(*repaint_delay_, delay) : delay;
        waker = waker_;
    }
    // Called on a copy after the mutex is released, so a waker may call back into the repaint
    // methods without deadlocking.
    if (waker) waker();
}

void Context::request_discard(std::string reason) {
    interaction_.request_discard(std::move(reason));
    request_repaint();
}

std::optional<double> Context::repaint_delay() const {
    std::lock_guard lock(repaint_mutex_);
    return repaint_delay_;
}

void Context::set_repaint_waker(std::function<void()> waker) {
    std::lock_guard lock(repaint_mutex_);
    waker_ = std::move(waker);
}

void Context::begin_frame_clock(double time, float pixels_per_point) {
    std::lock_guard lock(repaint_mutex_);
    // Requests made from here on count towards the following frame.
    repaint_delay_.reset();
    input_time_ = time;
    pixels_per_point_ = pixels_per_point;
    ++frame_number_;
}

}  // namespace tarvel::ui
