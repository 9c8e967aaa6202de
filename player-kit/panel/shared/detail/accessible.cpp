/*
 * Turns a control's response into at most one event kind and completes the description sent with
 * it.
 */
#include "player-kit/panel/shared/accessible.hpp"

namespace tarvel::player_kit {

std::optional<ui::AccessEvent::Kind> access_event_kind(const ui::Response& response) {
    using Kind = ui::AccessEvent::Kind;
    // Tests primary_clicked rather than clicked. Keyboard activation comes before the change it
    // may also cause, so it is reported once, as a click.
    if (response.keyboard_activated || response.primary_clicked) return Kind::clicked;
    if (response.double_clicked) return Kind::double_clicked;
    if (response.triple_clicked) return Kind::triple_clicked;
    if (response.gained_focus) return Kind::focus_gained;
    if (response.changed) return Kind::value_changed;
    return std::nullopt;
}

ui::AccessNode completed_description(ui::AccessNode node, const ui::Response& response) {
    node.id = response.id;
    node.rect = response.rect;
    node.focused = response.has_focus;
    // Either side can disable the control, but neither can enable it against the other.
    node.enabled = node.enabled && response.enabled;
    return node;
}

std::string joined_label(std::string_view first, std::string_view second) {
    std::string label;
    label.reserve(first.size() + label_separator.size() + second.size());
    label.append(first).append(label_separator).append(second);
    return label;
}

}  // namespace tarvel::player_kit
