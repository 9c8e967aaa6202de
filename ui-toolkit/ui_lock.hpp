#pragma once
// One ImGui at a time. Debian's ImGui keeps its current context in one global pointer, so every UI
// pass in the process (the standalone's frame, each plug-in editor's frame on its own thread) holds
// the process-wide UI lock and makes its own context current for the length of the pass.

#include <mutex>

namespace tarvel::ui {

class Context;

// The process-wide lock every UI pass holds. Recursive, so a pass may nest helpers that lock too.
std::recursive_mutex& process_ui_lock();

// A scope in which one context is ImGui's current context, under the process-wide lock; the
// previously current context is restored at the end.
class UiPass {
public:
    explicit UiPass(const Context& context);
    ~UiPass();
    UiPass(const UiPass&) = delete;
    UiPass& operator=(const UiPass&) = delete;

private:
    std::unique_lock<std::recursive_mutex> lock_;
    void* previous_ = nullptr;
};

}  // namespace tarvel::ui
