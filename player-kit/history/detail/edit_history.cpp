#include "player-kit/history/edit_history.hpp"

namespace tarvel::player_kit {

void record_edit_history(EditHistory& history, const player::Document& current, bool allow_merge,
                         std::chrono::steady_clock::time_point now) {
    // Renewing the stamp on every merged call keeps a long, continuous gesture one step.
    const bool merges = allow_merge && history.last_record && now - *history.last_record < edit_history_merge_window;
    history.last_record = allow_merge ? std::optional(now) : std::nullopt;
    // Document equality compares floats as floats, so a NaN level never equals a snapshot.
    if (!merges && (history.undo.empty() || !(history.undo.back() == current))) {
        history.undo.push_back(current);
        if (history.undo.size() > edit_history_depth) history.undo.pop_front();
    }
    history.redo.clear();
}

std::optional<player::Document> step_edit_history(EditHistory& history, bool redo, const player::Document& current) {
    history.last_record.reset();
    if (redo) {
        if (history.redo.empty()) return std::nullopt;
        player::Document taken = std::move(history.redo.back());
        history.redo.pop_back();
        history.undo.push_back(current);  // undo and redo together never pass the depth
        return taken;
    }
    if (history.undo.empty()) return std::nullopt;
    player::Document taken = std::move(history.undo.back());
    history.undo.pop_back();
    history.redo.push_back(current);
    return taken;
}

}  // namespace tarvel::player_kit
