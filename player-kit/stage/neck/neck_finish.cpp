/*
 * Fills a rectangle with the flat colour listed for a finish kind. Kinds jump from 3 to 7, so the
 * table is searched, not indexed, and an unlisted kind paints nothing.
 */
#include "player-kit/stage/neck/neck_finish.hpp"

namespace tarvel::player_kit {
namespace {

struct FinishBase {
  std::uint8_t kind;
  ui::Color32 colour;
};
constexpr FinishBase finish_bases[] = {
    {0, ui::rgb(0x694432)}, {1, ui::rgb(0xE5B769)}, {2, ui::rgb(0xD17329)}, {3, ui::rgb(0x219687)}, {7, ui::rgb(0x562A1C)},
};

}  // namespace

void draw_neck_finish(const ui::Region&, ui::Painter& painter, ui::Rect rect, std::uint8_t kind) {
  for (const FinishBase& f : finish_bases) {
    if (f.kind == kind) painter.rect(rect, 0, f.colour, {});
  }
}

}  // namespace tarvel::player_kit
