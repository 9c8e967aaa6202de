#pragma once
// What the toolkit knows about interaction in one frame: the ordered input, which keys were consumed,
// pointer presses, clicks and drags, our own keyboard focus (ImGui's navigation stays off for kit
// widgets), popups and their order, tooltips, the pointer cursor, the accessibility record and the
// discard of a pass. One per context; the frame driver starts and ends its frames.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/input.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::ui {

// What a widget senses besides hovering.
struct Sense {
    bool click = false;
    bool drag = false;
    bool focusable = false;
    // The widget paints its own focus look; others get the toolkit's outline (Region::interact).
    bool own_focus_look = false;
    static Sense hover() { return {}; }
    static Sense clicks() { return {true, false, false}; }
    static Sense clicks_and_focus() { return {true, false, true}; }
    static Sense clicks_and_drags() { return {true, true, false}; }
};

// A widget's interaction in this frame.
struct Response {
    WidgetId id{};
    Rect rect{};
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;          // the primary button went down on it in this frame
    bool pointer_down_on = false;  // the primary button is held after a press on it
    bool clicked = false;          // primary click or keyboard activation
    bool keyboard_activated = false;
    bool primary_clicked = false;  // a click made with the primary button
    bool double_clicked = false;
    bool triple_clicked = false;
    bool secondary_clicked = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    Vec2 drag_origin{};
    bool has_focus = false;
    bool gained_focus = false;
    bool lost_focus = false;
    bool changed = false;  // set by the widget when its value changed
};

enum class CursorIcon : std::uint8_t {
    normal,
    pointing_hand,
    text,
    resize_horizontal,
    resize_vertical,
    resize_nesw,
    resize_nwse,
    grab,
    grabbing,
    not_allowed
};

// The last six are the kinds hand-painted controls describe themselves as.
enum class AccessRole : std::uint8_t {
    button,
    label,
    progress_indicator,
    slider,
    menu,
    window,
    group,
    checkbox,
    radio_button,
    combo_box,
    drag_value,
    text_edit,
    other
};

// One widget as the accessibility record saw it in a frame.
struct AccessNode {
    WidgetId id{};
    AccessRole role = AccessRole::label;
    std::string label{};
    std::optional<std::string> value{};
    Rect rect{};
    bool enabled = true;
    bool focused = false;
    // What a hand-painted control adds about itself.
    std::optional<double> number{};
    std::optional<bool> selected{};
    std::optional<std::string> text_value{};
    std::optional<std::string> previous_text_value{};
    std::optional<std::string> hint{};
    friend bool operator==(const AccessNode&, const AccessNode&) = default;
};

struct AccessEvent {
    enum class Kind : std::uint8_t { clicked, double_clicked, triple_clicked, focus_gained, value_changed };
    Kind kind;
    WidgetId id;
    std::optional<AccessNode> description{};  // the control's description, when it sent one
    friend bool operator==(const AccessEvent&, const AccessEvent&) = default;
};

// A popup on screen: its id, rectangle and whether this is its hidden first (sizing) frame.
struct PopupLayer {
    WidgetId id;
    WidgetId parent;  // the popup it was opened from; 0 for the root layer
    Rect rect;
};

// What the window the frame is drawn in is doing, as its shell reports it.
struct WindowState {
    bool maximized = false;
    bool fullscreen = false;
    bool active = true;
    Rect content{};  // the content rectangle in points; empty: the whole display
};

// A request to the window the frame is drawn in; the shell carries it out after the frame.
enum class WindowCommand : std::uint8_t { minimize, maximize, restore, close };

class Interaction {
public:
    // Starts a frame with its events (in the order they came) and the pointer state after them.
    void begin_frame(double time, std::vector<InputEvent> events, std::optional<Vec2> pointer);
    // Ends the frame: Tab moves focus, a press outside the focused widget drops focus.
    void end_frame();

    // --- Input ---
    const std::vector<InputEvent>& events() const { return events_; }
    std::optional<Vec2> pointer() const { return pointer_; }
    bool pointer_moved() const { return pointer_moved_; }
    // True when the frame's input holds nothing but pointer movement.
    bool only_pointer_motion() const;
    bool primary_down() const { return primary_down_; }
    bool primary_pressed() const { return primary_pressed_; }
    bool primary_released() const { return primary_released_; }
    // An unconsumed press of the key with exactly these modifiers in this frame.
    bool key_pressed(Key key, Modifiers modifiers = {}) const;
    // Removes one unconsumed press of the key with exactly these modifiers; true when there was one.
    // ImGui does not see the key in this frame, nor while it stays held.
    bool consume_key(Key key, Modifiers modifiers = {});
    // Removes every unconsumed press of the key with exactly these modifiers: how many there were, and
    // how many of them were fresh presses rather than the keyboard's auto-repeats.
    struct KeyPresses {
        int all = 0;
        int fresh = 0;
    };
    KeyPresses consume_key_presses(Key key, Modifiers modifiers);
    Modifiers modifiers() const { return modifiers_; }
    double time() const { return time_; }
    // Keys ImGui must not see this frame (consumed, or arrows of a cancelled focus move).
    bool hidden_from_imgui(Key key) const;
    bool key_held(Key key) const;
    // Whether this frame's events hold an unconsumed press of the key, with any modifiers.
    bool key_pressed_in_frame(Key key) const;
    // Text typed this frame that no key consumption took.
    std::string unconsumed_text() const;
    // Called when a key is hidden in mid-frame, so the driver can take it back from ImGui too.
    void set_hide_hook(std::function<void(Key)> hook) { hide_hook_ = std::move(hook); }

    // --- Widgets ---
    // The response of a widget this frame. `hoverable` is false where the widget cannot be hovered
    // (disabled, invisible, covered by a popup); `layer` is the popup (or 0) it lives on.
    Response interact(WidgetId id, Rect rect, Rect clip, Sense sense, bool enabled, WidgetId layer);
    // Whether the widget was hovered in the previous frame (a hover test before a widget is drawn).
    bool hovered_last_frame(WidgetId id) const;
    // Whether the widget, drawn already in this frame, is hovered.
    bool hovered_this_frame(WidgetId id) const;
    // Widgets that ImGui owns (a text field being edited) hold focus too.
    void set_text_field_active(bool active, WidgetId imgui_focus) {
        text_field_active_ = active;
        text_field_id_ = imgui_focus;
    }
    bool dragging_any() const { return active_ && drag_active_; }
    // Ends the current widget drag (a window resize takes over the pointer).
    void stop_dragging();

    // --- Focus ---
    std::optional<WidgetId> focused() const;
    void request_focus(WidgetId id);
    void surrender_focus(WidgetId id);
    // While `id` holds focus, the arrow keys belong to it and never move ImGui's focus.
    void lock_arrows(WidgetId id) { arrow_lock_ = id; }
    // The rectangle and layer of the focused widget as drawn in this frame, once it was drawn.
    struct FocusedPlace {
        Rect rect;
        WidgetId layer;
    };
    const std::optional<FocusedPlace>& focused_place() const { return focused_place_; }
    // The outline the frame paints over the focused widget once everything else is drawn.
    struct FocusOutline {
        Rect rect;
        Rect clip;
        void* draw_list = nullptr;  // the ImGui draw list of the widget's layer
        Color32 color;
    };
    void set_focus_outline(FocusOutline outline) { focus_outline_ = outline; }
    const std::optional<FocusOutline>& focus_outline() const { return focus_outline_; }
    // Stops ImGui's own arrow-key focus movement for this frame.
    void cancel_focus_move();
    bool focus_move_cancelled() const { return focus_move_cancelled_; }

    // --- Popups ---
    void open_popup(WidgetId id, WidgetId parent = {});
    void close_popup(WidgetId id);
    void toggle_popup(WidgetId id, WidgetId parent = {});
    bool popup_open(WidgetId id) const;
    // Moves a popup's layer above every other popup.
    void bring_to_front(WidgetId id);
    // The open popups, back to front.
    const std::vector<WidgetId>& popup_order() const { return popup_order_; }
    WidgetId popup_parent(WidgetId id) const;
    // Records a popup drawn this frame; false the first frame it is shown (its sizing pass).
    bool note_popup_shown(WidgetId id, Rect rect);
    bool in_sizing_pass(WidgetId id) const;
    // The popups drawn so far in this frame, with their rectangles.
    const std::vector<PopupLayer>& shown_popups() const { return layers_; }
    // The top layer (popup id, or 0 for the root) under a point, as the previous frame laid them out.
    WidgetId layer_at(Vec2 point) const;

    // --- The window ---
    void set_window_state(WindowState state) { window_ = state; }
    const WindowState& window_state() const { return window_; }
    void send_window_command(WindowCommand command) { window_commands_.push_back(command); }
    const std::vector<WindowCommand>& window_commands() const { return window_commands_; }

    // --- Tooltips, cursor, repaint-worthy changes ---
    // Whether a tooltip of a hovered widget is due (hovered for at least 0.45 s).
    bool tooltip_due(const Response& response) { return tooltip_wait(response) == std::optional<double>(0.0); }
    // Seconds until a hovered widget's tooltip is due (0 once it is), none while it is not hovered.
    std::optional<double> tooltip_wait(const Response& response);
    void note_tooltip(std::string text, Rect rect = {}) {
        tooltips_.push_back(std::move(text));
        tooltip_rects_.push_back(rect);
    }
    const std::vector<std::string>& tooltips() const { return tooltips_; }
    // Where each tooltip of this frame was drawn, in the order of tooltips().
    const std::vector<Rect>& tooltip_rects() const { return tooltip_rects_; }
    void set_cursor(CursorIcon cursor) { cursor_ = cursor; }
    CursorIcon cursor() const { return cursor_; }

    // --- Accessibility ---
    void publish(AccessNode node, const Response& response);
    void publish_event(AccessEvent event) { access_events_.push_back(std::move(event)); }
    // A node of this frame's tree as its control described it.
    void add_access_node(AccessNode node) { access_tree_.push_back(std::move(node)); }
    // Whether this frame's accessibility tree is being built (on unless a shell turns it off), so
    // that controls can skip building descriptions nobody reads.
    bool access_tree_active() const { return access_tree_active_; }
    void set_access_tree_active(bool active) { access_tree_active_ = active; }
    const std::vector<AccessNode>& access_tree() const { return access_tree_; }
    const std::vector<AccessEvent>& access_events() const { return access_events_; }
    std::string access_tree_json() const;

    // --- Passes ---
    // A pass whose layout was found wrong is thrown away and redrawn at once; the reason is kept.
    void request_discard(std::string reason);
    bool will_discard() const { return !discard_reasons_.empty(); }
    const std::vector<std::string>& discard_reasons() const { return discard_reasons_; }
    // ImGui 1.86 cannot run a second pass within one frame.
    static constexpr bool may_run_another_pass() { return false; }

private:
    struct HoverStart {
        WidgetId id;
        double since = 0.0;
    };

    double time_ = 0.0;
    std::vector<InputEvent> events_;
    std::vector<bool> consumed_;
    std::vector<Key> held_hidden_;
    std::vector<Key> held_;
    std::optional<Vec2> pointer_;
    std::optional<Vec2> last_pointer_;
    bool pointer_moved_ = false;
    Modifiers modifiers_{};
    bool primary_down_ = false;
    bool primary_pressed_ = false;
    bool primary_released_ = false;
    bool secondary_released_ = false;
    Vec2 press_origin_{};
    double last_press_time_ = -10.0;
    Vec2 last_press_pos_{};
    int click_count_ = 0;

    std::optional<WidgetId> active_;  // the widget the primary press went down on
    bool drag_active_ = false;
    bool drag_start_reported_ = false;
    std::vector<WidgetId> hovered_now_, hovered_prev_;

    std::optional<WidgetId> focus_;
    std::optional<WidgetId> reported_focus_;
    bool focus_requested_ = false;
    bool text_field_active_ = false;
    WidgetId text_field_id_{};
    std::optional<WidgetId> arrow_lock_;
    bool focus_move_cancelled_ = false;
    std::vector<WidgetId> focus_order_, focus_order_prev_;
    std::optional<FocusedPlace> focused_place_;
    std::optional<FocusOutline> focus_outline_;

    std::vector<WidgetId> popup_order_;
    std::vector<std::pair<WidgetId, WidgetId>> popup_parents_;
    std::vector<PopupLayer> layers_, layers_prev_;

    HoverStart hover_start_{};
    std::vector<std::string> tooltips_;
    std::vector<Rect> tooltip_rects_;
    CursorIcon cursor_ = CursorIcon::normal;

    std::vector<AccessNode> access_tree_;
    std::vector<AccessEvent> access_events_;
    bool access_tree_active_ = true;
    std::vector<std::string> discard_reasons_;
    std::function<void(Key)> hide_hook_;
    WindowState window_{};
    std::vector<WindowCommand> window_commands_;
};

}  // namespace tarvel::ui
