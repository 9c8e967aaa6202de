#pragma once
// Reference counting and interface lookup shared by every COM object of the plug-in: one atomic
// 64-bit count over all of an object's faces, and `queryInterface` answered from the object's
// table of ids and faces.

#include <atomic>
#include <cstdint>
#include <span>

#include "vst3-abi/base.hpp"

namespace tarvel::vst {

// One row of an object's interface table: an id and the face that answers it.
struct FaceEntry {
    const vst3::Uid* iid;
    void* face;
};

// The shared count of an object's faces; it starts at 1 (the creator's reference).
class RefCount {
public:
    // The new count, truncated to 32 bits. A count already past the signed range means references
    // were leaked or forged; the process ends rather than free a live object later.
    std::uint32_t add();
    // The new count; the caller frees the object when it is 0.
    std::uint64_t drop();
    [[nodiscard]] std::uint64_t now() const { return count_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> count_{1};
};

// `obj` null or `iid` null: kInvalidArgument; an id not in the table: kNoInterface with `*obj`
// null; else a reference is added and `*obj` is the face.
vst3::tresult answer_query(std::span<const FaceEntry> table, const char* iid, void** obj, RefCount& count);

}  // namespace tarvel::vst
