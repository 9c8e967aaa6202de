/*
 * Works out, frame by frame, which widget the pointer and keyboard act on. begin_frame folds the
 * input events into press, drag, click-count and focus state; widgets then call interact and get a
 * Response, and end_frame lets go of a finished press. A frame's layout is complete only once it
 * has been drawn, so popup hit tests and Tab order use the previous frame's lists, which
 * begin_frame moves aside. Consumed events are flagged, so the first caller to consume a key press
 * takes it from later ones. Responses in turn drive tooltip timing and the accessibility tree.
 */
#include "ui-toolkit/interaction.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace tarvel::ui {
namespace {

constexpr double double_click_seconds = 0.3;
constexpr float click_distance = 6.0f;  // a press that moves further is a drag, not a click
constexpr double tooltip_delay = 0.45;

// Half-open: the left and top edges are inside, the right and bottom are not, so a point on the
// edge shared by two neighbours belongs to one of them.
bool contains(Rect r, Vec2 p) { return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y; }

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

template <class T>
bool listed(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_arrow(Key key) {
    return key == Key::arrow_left || key == Key::arrow_right || key == Key::arrow_up || key == Key::arrow_down;
}

std::string json_text(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                else out += c;
        }
    }
    return out + "\"";
}

// Indexed by the role's numeric value in access_tree_json, so the order must follow the role
// enumeration.
constexpr std::string_view role_names[] = {
    "button",   "label",        "progress_indicator", "slider",     "menu",      "window", "group",
    "checkbox", "radio_button", "combo_box",          "drag_value", "text_edit", "other"};

}  // namespace

// Must run before the frame's first interact call. The pointer argument is only a starting
// position: pointer events replace it in order, and the last one decides where hit tests happen.
void Interaction::begin_frame(double time, std::vector<InputEvent> events, std::optional<Vec2> pointer) {
    time_ = time;
    events_ = std::move(events);
    // One flag per event at the same index. Consuming sets the flag and leaves the event in place,
    // so indices hold for the whole frame.
    consumed_.assign(events_.size(), false);
    primary_pressed_ = primary_released_ = secondary_released_ = false;
    focus_move_cancelled_ = false;
    // Read before it is cleared, because the focus check below needs last frame's value.
    bool requested_last_frame = focus_requested_;
    focus_requested_ = false;
    hovered_prev_ = std::move(hovered_now_);
    hovered_now_.clear();
    focus_order_prev_ = std::move(focus_order_);
    focus_order_.clear();
    focused_place_.reset();
    focus_outline_.reset();
    layers_prev_ = std::move(layers_);
    layers_.clear();
    tooltips_.clear();
    tooltip_rects_.clear();
    cursor_ = CursorIcon::normal;
    access_tree_.clear();
    access_events_.clear();
    discard_reasons_.clear();
    window_commands_.clear();

    for (const InputEvent& e : events_) {
        switch (e.kind) {
            case InputEvent::Kind::pointer_moved:
                pointer = e.pos;
                break;
            case InputEvent::Kind::pointer_left:
                pointer.reset();
                break;
            case InputEvent::Kind::pointer_button:
                pointer = e.pos;
                if (e.button == PointerButton::primary) {
                    if (e.pressed) {
                        primary_pressed_ = true;
                        press_origin_ = e.pos;
                        // Each press is measured against the one before it, not the first: presses
                        // at 1.0, 1.2 and 1.45 s in one spot count 1, 2, 3, although the last
                        // comes 0.45 s after the first.
                        bool repeat = time - last_press_time_ <= double_click_seconds &&
                                      distance(e.pos, last_press_pos_) < click_distance;
                        click_count_ = repeat ? click_count_ + 1 : 1;
                        last_press_time_ = time;
                        last_press_pos_ = e.pos;
                    } else {
                        primary_released_ = true;
                    }
                    // A quick tap can deliver press and release in one frame. Both edge flags are
                    // then set while this ends false, and interact still reports the click.
                    primary_down_ = e.pressed;
                } else if (e.button == PointerButton::secondary && !e.pressed) {
                    secondary_released_ = true;
                }
                break;
            case InputEvent::Kind::key:
                modifiers_ = e.modifiers;
                if (e.pressed) {
                    // Auto-repeat sends further presses of a held key; the check keeps one entry
                    // for it.
                    if (!listed(held_, e.key)) held_.push_back(e.key);
                } else {
                    std::erase(held_, e.key);
                    std::erase(held_hidden_, e.key);
                }
                break;
            default:
                break;
        }
    }
    // last_pointer_ survives the pointer leaving, so coming back at the same position does not
    // count as movement.
    pointer_moved_ = pointer && (!last_pointer_ || *last_pointer_ != *pointer);
    if (pointer) last_pointer_ = pointer;
    pointer_ = pointer;
    // active_ still names the widget pressed in an earlier frame. With the press at (10, 10), a
    // pointer at (15, 10) can still click, while (16, 10) starts a drag. The flag then stays set
    // until the press ends, even if the pointer returns to its origin.
    if (active_ && pointer_ && primary_down_ && distance(*pointer_, press_origin_) >= click_distance)
        drag_active_ = true;
    // Focus requested during the last frame gets one frame's grace, since its widget may not have
    // been drawn in time to enter the list.
    if (focus_ && !requested_last_frame && !listed(focus_order_prev_, *focus_)) {
        // A widget that was not drawn in the last frame cannot keep the keyboard.
        bool text_field = text_field_active_ && *focus_ == text_field_id_;
        if (!text_field) focus_.reset();
    }

    // Tab and Shift+Tab walk the focusable widgets in the order they were drawn.
    for (bool backwards : {false, true}) {
        Modifiers m;
        m.shift = backwards;
        if (focus_order_prev_.empty() || !key_pressed(Key::tab, m)) continue;
        consume_key(Key::tab, m);
        auto it =
            focus_ ? std::find(focus_order_prev_.begin(), focus_order_prev_.end(), *focus_) : focus_order_prev_.end();
        std::ptrdiff_t n = std::ssize(focus_order_prev_);
        // The modulo wraps both ways. With three widgets and nothing focused, Tab goes from -1 to
        // 0, and Shift+Tab from 0 to -1, which wraps to 2. Tab on the last one gives 3 and wraps
        // to 0.
        std::ptrdiff_t i = it == focus_order_prev_.end() ? (backwards ? 0 : -1) : it - focus_order_prev_.begin();
        focus_ = focus_order_prev_[static_cast<std::size_t>(((backwards ? i - 1 : i + 1) % n + n) % n)];
    }
}

// Must follow the frame's interact calls: they set active_ on a press and still need it on the
// release frame to report a click or the end of a drag.
void Interaction::end_frame() {
    // Focus survives a press on the focused widget itself, a request made this frame, and a press
    // while the focused text field is active.
    if (primary_pressed_ && !focus_requested_ && focus_ && !(active_ && *active_ == *focus_)) {
        // Using the pointer elsewhere ends the keyboard's hold.
        if (!(text_field_active_ && *focus_ == text_field_id_)) focus_.reset();
    }
    if (!primary_down_) {
        active_.reset();
        drag_active_ = false;
    }
    // The lock belongs to one widget and ends as soon as focus is elsewhere.
    if (arrow_lock_ && focus_ != arrow_lock_) arrow_lock_.reset();
}

// Also true for a frame without events.
bool Interaction::only_pointer_motion() const {
    return std::all_of(events_.begin(), events_.end(),
                       [](const InputEvent& e) { return e.kind == InputEvent::Kind::pointer_moved; });
}

// Modifiers must match exactly, so Ctrl+Tab does not answer to a query for plain Tab.
bool Interaction::key_pressed(Key key, Modifiers modifiers) const {
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const InputEvent& e = events_[i];
        if (!consumed_[i] && e.kind == InputEvent::Kind::key && e.pressed && e.key == key && e.modifiers == modifiers)
            return true;
    }
    return false;
}

Interaction::KeyPresses Interaction::consume_key_presses(Key key, Modifiers modifiers) {
    KeyPresses presses;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const InputEvent& e = events_[i];
        if (consumed_[i] || e.kind != InputEvent::Kind::key || !e.pressed || e.key != key || e.modifiers != modifiers)
            continue;
        ++presses.all;
        if (!e.repeat) ++presses.fresh;
    }
    // Consuming goes through consume_key once per counted press, so key hiding and the dropping of
    // typed spaces apply here too.
    for (int n = 0; n < presses.all; ++n) consume_key(key, modifiers);
    return presses;
}

// Takes the earliest matching press only; a second press of the same key in the frame stays for
// the next call.
bool Interaction::consume_key(Key key, Modifiers modifiers) {
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const InputEvent& e = events_[i];
        if (!consumed_[i] && e.kind == InputEvent::Kind::key && e.pressed && e.key == key && e.modifiers == modifiers) {
            consumed_[i] = true;
            // Hidden while it stays held; a tap already released hides nothing from its next press.
            if (!listed(held_hidden_, key) && listed(held_, key)) held_hidden_.push_back(key);
            if (hide_hook_) hide_hook_(key);
            // A consumed Space must not type into a text field either.
            if (key == Key::space) {
                // The search starts after the key event, as the space it typed follows it, and
                // stops at the first match so that other typed spaces remain.
                for (std::size_t j = i + 1; j < events_.size(); ++j) {
                    if (events_[j].kind == InputEvent::Kind::text && events_[j].text == " ") {
                        consumed_[j] = true;
                        break;
                    }
                }
            }
            return true;
        }
    }
    return false;
}

// Two causes: a consumed key stays hidden until its release, and arrows are hidden while focus
// movement is cancelled for the frame or the focused widget holds the arrow lock.
bool Interaction::hidden_from_imgui(Key key) const {
    if (listed(held_hidden_, key)) return true;
    bool arrows_locked = arrow_lock_ && focus_ == arrow_lock_;
    return is_arrow(key) && (focus_move_cancelled_ || arrows_locked);
}

bool Interaction::key_held(Key key) const { return listed(held_, key); }

bool Interaction::key_pressed_in_frame(Key key) const {
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const InputEvent& e = events_[i];
        if (!consumed_[i] && e.kind == InputEvent::Kind::key && e.pressed && e.key == key) return true;
    }
    return false;
}

std::string Interaction::unconsumed_text() const {
    std::string text;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        if (!consumed_[i] && events_[i].kind == InputEvent::Kind::text) text += events_[i].text;
    }
    return text;
}

// Call once per widget and frame, in drawing order, since that order becomes the next frame's Tab
// order. A disabled widget gives up its focus and gets a Response without any interaction.
Response Interaction::interact(WidgetId id, Rect rect, Rect clip, Sense sense, bool enabled, WidgetId layer) {
    Response r;
    r.id = id;
    r.rect = rect;
    r.enabled = enabled;
    // Only the part inside the clip can be hit, and only if no popup of another layer covers the
    // pointer there.
    Rect visible = rect.intersect(clip);
    bool over = pointer_ && visible.width() > 0 && visible.height() > 0 && contains(visible, *pointer_) &&
                layer_at(*pointer_) == layer;
    bool interactive = sense.click || sense.drag;
    if (enabled && sense.focusable) focus_order_.push_back(id);
    if (!enabled) {
        if (focus_ == id) focus_.reset();
        return r;
    }
    bool someone_else_active = active_ && *active_ != id;
    // While one widget is held, other interactive ones do not hover, which keeps a drag from
    // lighting up what it passes over. Widgets that sense neither click nor drag still do.
    r.hovered = over && (!someone_else_active || !interactive);
    if (r.hovered) hovered_now_.push_back(id);

    // Where interactive widgets overlap, the first to call takes active_; later ones then see
    // someone else active and get no press.
    if (interactive && r.hovered && primary_pressed_) {
        active_ = id;
        drag_active_ = false;
        drag_start_reported_ = false;
        r.pressed = true;
    }
    bool active = active_ && *active_ == id;
    r.pointer_down_on = active && primary_down_;
    r.drag_origin = press_origin_;
    if (active && sense.drag && drag_active_) {
        // On the release frame primary_down_ is already false, so dragged turns off just as
        // drag_stopped turns on.
        r.dragged = primary_down_;
        r.drag_started = r.dragged && !drag_start_reported_;
        if (r.dragged) drag_start_reported_ = true;
        r.drag_stopped = primary_released_;
    }
    // The press must have begun on this widget and the release must land on it. Once a drag has
    // started, releasing over the widget is no click.
    if (active && primary_released_ && over && !drag_active_ && sense.click) {
        r.clicked = r.primary_clicked = true;
        // A third press and any quick one after it count as triple.
        r.double_clicked = click_count_ == 2;
        r.triple_clicked = click_count_ >= 3;
    }
    if (sense.click && r.hovered && secondary_released_) r.secondary_clicked = true;

    r.has_focus = focus_ == id;
    if (r.has_focus) focused_place_ = FocusedPlace{rect, layer};
    // Enter is tried first, and Space is left unconsumed if Enter matched. primary_clicked stays
    // false, which tells keyboard activation from a pointer click.
    if (r.has_focus && sense.focusable && (consume_key(Key::enter) || consume_key(Key::space))) {
        r.clicked = r.keyboard_activated = true;
    }
    // Comparing with the focus last reported makes this a single event instead of one repeated on
    // each frame the focus is held.
    if (r.has_focus && reported_focus_ != id) {
        r.gained_focus = true;
        reported_focus_ = id;
    } else if (!r.has_focus && reported_focus_ == id) {
        r.lost_focus = true;
        reported_focus_.reset();
    }
    return r;
}

bool Interaction::hovered_last_frame(WidgetId id) const { return listed(hovered_prev_, id); }

bool Interaction::hovered_this_frame(WidgetId id) const { return listed(hovered_now_, id); }

void Interaction::cancel_focus_move() {
    focus_move_cancelled_ = true;
    if (hide_hook_) {
        for (Key k : {Key::arrow_left, Key::arrow_right, Key::arrow_up, Key::arrow_down}) hide_hook_(k);
    }
}

// With active_ cleared, the later release reports neither a click nor drag_stopped for the widget.
void Interaction::stop_dragging() {
    active_.reset();
    drag_active_ = false;
}

// An active text field takes precedence over focus_.
std::optional<WidgetId> Interaction::focused() const {
    if (text_field_active_) return text_field_id_;
    return focus_;
}

void Interaction::request_focus(WidgetId id) {
    focus_ = id;
    focus_requested_ = true;
}

void Interaction::surrender_focus(WidgetId id) {
    if (focus_ == id) focus_.reset();
}

void Interaction::open_popup(WidgetId id, WidgetId parent) {
    // Opening an open popup changes neither its place in the stack nor its parent.
    if (popup_open(id)) return;
    popup_order_.push_back(id);
    std::erase_if(popup_parents_, [&](const auto& p) { return p.first == id; });
    popup_parents_.emplace_back(id, parent);
}

void Interaction::close_popup(WidgetId id) {
    if (!popup_open(id)) return;
    std::erase(popup_order_, id);
    // Popups opened from this one close with it.
    std::vector<WidgetId> children;
    // Children are gathered first because the recursive calls erase from popup_parents_, which
    // would invalidate this loop.
    for (const auto& [child, parent] : popup_parents_) {
        if (parent == id) children.push_back(child);
    }
    std::erase_if(popup_parents_, [&](const auto& p) { return p.first == id; });
    for (WidgetId child : children) close_popup(child);
}

void Interaction::toggle_popup(WidgetId id, WidgetId parent) {
    if (popup_open(id)) close_popup(id);
    else open_popup(id, parent);
}

bool Interaction::popup_open(WidgetId id) const { return listed(popup_order_, id); }

void Interaction::bring_to_front(WidgetId id) {
    if (!popup_open(id)) return;
    std::erase(popup_order_, id);
    popup_order_.push_back(id);
}

WidgetId Interaction::popup_parent(WidgetId id) const {
    for (const auto& [child, parent] : popup_parents_) {
        if (child == id) return parent;
    }
    return {};
}

// Call on each frame the popup is drawn: the rectangle stored now is what layer_at tests in the
// next frame. A repeated call replaces the earlier rectangle. Returns false on the popup's first
// frame, its sizing pass.
bool Interaction::note_popup_shown(WidgetId id, Rect rect) {
    std::erase_if(layers_, [&](const PopupLayer& l) { return l.id == id; });
    layers_.push_back({id, popup_parent(id), rect});
    return !in_sizing_pass(id);
}

bool Interaction::in_sizing_pass(WidgetId id) const {
    // The popup's first frame: it was not on screen in the previous one.
    return popup_open(id) &&
           std::none_of(layers_prev_.begin(), layers_prev_.end(), [&](const PopupLayer& l) { return l.id == id; });
}

// popup_order_ runs back to front, hence the reverse walk. An empty id means that no popup covers
// the point.
WidgetId Interaction::layer_at(Vec2 point) const {
    // Front to back in popup order; a popup first shown this frame covers nothing yet.
    for (auto it = popup_order_.rbegin(); it != popup_order_.rend(); ++it) {
        for (const PopupLayer& l : layers_prev_) {
            if (l.id == *it && contains(l.rect, point)) return l.id;
        }
    }
    return {};
}

// Returns nothing without hover, 0 once the tooltip is due, and otherwise the seconds left:
// hovering since 10.0, it gives 0.25 at 10.2 and 0 at 10.5.
std::optional<double> Interaction::tooltip_wait(const Response& response) {
    if (!response.hovered) {
        // Only the widget that owns the timer may clear it; the others, also not hovered, would
        // reset it every frame.
        if (hover_start_.id == response.id) hover_start_ = {};
        return std::nullopt;
    }
    if (hover_start_.id != response.id) hover_start_ = {response.id, time_};
    const double rested = time_ - hover_start_.since;
    return rested >= tooltip_delay ? 0.0 : tooltip_delay - rested;
}

// The Response overrides the node's id, rectangle, enabled and focused state, so callers supply
// only the rest, such as role and label.
void Interaction::publish(AccessNode node, const Response& response) {
    node.id = response.id;
    node.rect = response.rect;
    node.enabled = response.enabled;
    node.focused = response.has_focus;
    if (response.clicked) access_events_.push_back({AccessEvent::Kind::clicked, response.id});
    if (response.double_clicked) access_events_.push_back({AccessEvent::Kind::double_clicked, response.id});
    if (response.triple_clicked) access_events_.push_back({AccessEvent::Kind::triple_clicked, response.id});
    if (response.gained_focus) access_events_.push_back({AccessEvent::Kind::focus_gained, response.id});
    if (response.changed) access_events_.push_back({AccessEvent::Kind::value_changed, response.id});
    access_tree_.push_back(std::move(node));
}

std::string Interaction::access_tree_json() const {
    std::string out = "[";
    for (std::size_t i = 0; i < access_tree_.size(); ++i) {
        const AccessNode& n = access_tree_[i];
        if (i) out += ",";
        // Doubled braces print as single ones. The label is already quoted by json_text, so its
        // placeholder has no quotes, unlike the role's.
        out += fmt::format("{{\"id\":{},\"role\":\"{}\",\"label\":{},", n.id.value,
                           role_names[static_cast<int>(n.role)], json_text(n.label));
        out += n.value ? fmt::format("\"value\":{},", json_text(*n.value)) : std::string("\"value\":null,");
        out += fmt::format("\"rect\":[{},{},{},{}],\"enabled\":{},\"focused\":{}}}", n.rect.min.x, n.rect.min.y,
                           n.rect.max.x, n.rect.max.y, n.enabled, n.focused);
    }
    return out + "]";
}

void Interaction::request_discard(std::string reason) {
    // Each distinct reason is kept once per frame; begin_frame empties the list.
    if (!listed(discard_reasons_, reason)) discard_reasons_.push_back(std::move(reason));
}

}  // namespace tarvel::ui
