#pragma once
// Every VST3 entry of the plug-in runs its body under a guard: a fault that escapes the body (our
// invariant exception, a failed allocation, anything else) becomes the entry's failure value, so a
// bug in the plug-in never ends the host's process and the user's unsaved work. A lock held at that
// moment is poisoned by its own guard as the fault passes.

#include <new>
#include <string_view>
#include <utility>

namespace tarvel::vst {

// Called with the entry's name at the guard's fault point. Tests install one that throws to prove
// each entry's failure value; the shipped module never installs one.
using EntryFaultHook = void (*)(std::string_view entry);
void set_entry_fault_hook(EntryFaultHook hook);
// Runs the installed hook, if any.
void entry_fault_point(std::string_view entry);

template <class Result, class Body>
Result guarded_entry(std::string_view entry, Result failure, Body&& body) noexcept {
    try {
        entry_fault_point(entry);
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

// As `guarded_entry`, with a failed allocation answered by its own value.
template <class Result, class Body>
Result guarded_allocating_entry(std::string_view entry, Result failure, Result out_of_memory, Body&& body) noexcept {
    try {
        entry_fault_point(entry);
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        return out_of_memory;
    } catch (...) {
        return failure;
    }
}

}  // namespace tarvel::vst
