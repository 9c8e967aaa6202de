#pragma once
// The settings and documents the player hands to its session, and the worker's verdicts on them:
// an edit goes out here and comes back here, so its whole course reads in one file.

#include "player-core/document/document.hpp"
#include "tarvel/player/player.hpp"

namespace tarvel::shell {

// Commits the chart editor's trimmed text (a changed chart drops the variations), then publishes.
void publish_chart_text(Player& player);
// Loads a document, or says "failed" and leaves the player as it was.
void load_or_fail(Player& player, player::Document document, InsertHandover handover);
// Applies every report the worker has sent since the last frame.
void apply_session_reports(Player& player);

}  // namespace tarvel::shell
