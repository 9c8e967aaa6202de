/*
 * Defines draw_kit_finish with an empty body, so a call paints nothing.
 */
#include "player-kit/stage/kit/kit_finish.hpp"

namespace tarvel::player_kit {

void draw_kit_finish(const ui::Region&, ui::Painter&, ui::Rect, std::uint8_t) {}

}  // namespace tarvel::player_kit
