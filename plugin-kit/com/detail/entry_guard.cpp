/*
 * Keeps one hook in an atomic pointer; the fault point loads it once, so the pointer tested is the
 * pointer called.
 */
#include "plugin-kit/com/entry_guard.hpp"

#include <atomic>

namespace tarvel::vst {
namespace {
std::atomic<EntryFaultHook> fault_hook{nullptr};
}  // namespace

void set_entry_fault_hook(EntryFaultHook hook) { fault_hook.store(hook, std::memory_order_relaxed); }

void entry_fault_point(std::string_view entry) {
    if (EntryFaultHook hook = fault_hook.load(std::memory_order_relaxed)) hook(entry);
}

}  // namespace tarvel::vst
