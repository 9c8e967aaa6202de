/*
 * Counts references and answers interface lookups; a match goes through `add` before its face is
 * handed out, so the caller already owns a reference.
 */
#include "plugin-kit/com/com_object.hpp"

#include <cstdlib>

namespace tarvel::vst {

std::uint32_t RefCount::add() {
    const std::uint64_t before = count_.fetch_add(1);
    // `before` is the old count: 2^63 reads as negative and ends the process.
    if (static_cast<std::int64_t>(before) < 0) std::abort();
    return static_cast<std::uint32_t>(before + 1);
}

std::uint64_t RefCount::drop() { return count_.fetch_sub(1) - 1; }

vst3::tresult answer_query(std::span<const FaceEntry> table, const char* iid, void** obj, RefCount& count) {
    if (obj == nullptr) return vst3::kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return vst3::kInvalidArgument;
    for (const FaceEntry& entry : table) {
        if (!entry.iid->matches(iid)) continue;
        count.add();
        *obj = entry.face;
        return vst3::kResultOk;
    }
    return vst3::kNoInterface;
}

}  // namespace tarvel::vst
