#pragma once
// Small scores of the roles the product does not play itself, so the gallery, the screenshots and
// the benchmark show a piano, bass or guitar page with something sounding: a chord in both hands,
// a bass line on four strings with placed frets, a guitar strumming a held grip.

#include <memory>

#include "player-core/document/document.hpp"
#include "player-core/parts/score/prepared_score.hpp"

namespace tarvel::player_kit::gallery {

// Four beats at 480 ticks per beat with two chord spans; the playhead of the pages sits at beat 0.5.
[[nodiscard]] std::shared_ptr<const player::PreparedScore> gallery_score(player::PartRole role);

}  // namespace tarvel::player_kit::gallery
