/*
 * The last pointer position lives in the interface memory under a key derived from the control's
 * id, which gives this stateless function a previous frame to measure against.
 */
#include "player-kit/panel/record/drag_delta.hpp"

namespace tarvel::player_kit {
namespace {

struct LastPointer {
    ui::Vec2 at;
};

}  // namespace

ui::Vec2 drag_delta(const ui::Region& region, const ui::Response& response, ui::WidgetId id) {
    ui::Memory& memory = region.context().memory();
    ui::WidgetId key = id.with("drag-pointer");
    std::optional<ui::Vec2> pointer = region.context().interaction().pointer();
    if (!response.dragged || !pointer) {
        memory.remove<LastPointer>(key);
        return {};
    }
    // A press at x 10 followed by frames at 13 and 14 returns 3 and then 1.
    ui::Vec2 from = response.drag_started
                        ? response.drag_origin
                        : memory.get_temp<LastPointer>(key).value_or(LastPointer{response.drag_origin}).at;
    memory.insert_temp(key, LastPointer{*pointer});
    return *pointer - from;
}

}  // namespace tarvel::player_kit
