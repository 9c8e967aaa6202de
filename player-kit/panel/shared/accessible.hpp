#pragma once
// How a hand-painted player control tells the toolkit what it is. Right after its interaction the
// control hands over a description (kind, enabled, label, value, selected, text fields) by one
// rule: the first of clicked (pointer or keyboard), double-clicked, triple-clicked, focus gained or
// changed becomes an event carrying it; otherwise, while the frame's accessibility tree is being
// built, it fills the control's node. The description is made only on the path that uses it, so a
// control nobody reads builds no label.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/interaction.hpp"

namespace tarvel::player_kit {

// The separator of a label joining two texts.
inline constexpr std::string_view label_separator = " \u00B7 ";

// The event a response fires, first match winning; none when it fires nothing.
[[nodiscard]] std::optional<ui::AccessEvent::Kind> access_event_kind(const ui::Response& response);

// Fills in what the response knows (id, rectangle, focus) and, unless the control said otherwise,
// the enabled flag.
[[nodiscard]] ui::AccessNode completed_description(ui::AccessNode node, const ui::Response& response);

// Publishes the control's description by the rule above; `describe` is called at most once.
template <std::invocable Describe>
void publish_description(ui::Context& context, const ui::Response& response, Describe&& describe) {
    ui::Interaction& interaction = context.interaction();
    if (const auto kind = access_event_kind(response)) {
        interaction.publish_event(
            {*kind, response.id, completed_description(std::forward<Describe>(describe)(), response)});
        return;
    }
    if (interaction.access_tree_active()) {
        interaction.add_access_node(completed_description(std::forward<Describe>(describe)(), response));
    }
}

// Two texts joined by the label separator.
[[nodiscard]] std::string joined_label(std::string_view first, std::string_view second);

}  // namespace tarvel::player_kit
