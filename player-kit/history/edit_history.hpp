#pragma once
// Undo and redo over whole performance documents. The player records a snapshot before each change
// it makes to its document and steps back and forth through them; the changes of one gesture (a
// drag on a control) arrive within a short interval and merge into one undo step.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "player-core/document/document.hpp"

namespace tarvel::player_kit {

inline constexpr std::size_t edit_history_depth = 64;
// Records closer together than this belong to one gesture when merging is allowed.
inline constexpr std::chrono::milliseconds edit_history_merge_window{450};

struct EditHistory {
    std::deque<player::Document> undo;   // oldest at the front
    std::vector<player::Document> redo;  // the back is the next redo
    // The last record that allowed merging; none after a step or an unmerged record.
    std::optional<std::chrono::steady_clock::time_point> last_record;
};

// Called before the document changes: pushes a snapshot of `current` unless it merges into the
// running gesture or equals the newest snapshot; always empties the redo stack.
void record_edit_history(EditHistory& history, const player::Document& current, bool allow_merge,
                         std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The snapshot to restore (the current document moves to the other stack), or none when there is
// nothing to undo or redo.
[[nodiscard]] std::optional<player::Document> step_edit_history(EditHistory& history, bool redo,
                                                                const player::Document& current);

}  // namespace tarvel::player_kit
