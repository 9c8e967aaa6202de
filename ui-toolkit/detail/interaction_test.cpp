/*
 * Runs whole frames of scripted input through the toolkit and checks what widgets, popups,
 * tooltips, ImGui and the accessibility output report afterwards. The interaction tests share one
 * pattern: a body lambda declares the widgets and stores their responses in captured locals, each
 * run call feeds it one frame, and the expectations then read the latest values. State such as
 * focus, held keys and open popups carries over between the runs of one test, so the order of its
 * calls matters. The popup placement and SDL conversion tests need no frames and compare the
 * results of plain function calls.
 */
#include "ui-toolkit/interaction.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui-toolkit/frame.hpp"
#include "ui-toolkit/popup.hpp"
#include "ui-toolkit/sdl_input.hpp"

#include <SDL.h>

namespace tarvel::ui {
namespace {

// Frames of one context at 60 per second with scripted events.
struct Frames {
    // Declared before the driver, which is built with a reference to it; members are constructed
    // in the order of their declaration.
    Context context;
    FrameDriver driver{context};
    // Seconds given to the next frame. Tests add to it directly to let time pass without running
    // frames.
    double time = 0.0;

    // Stamps the frame with the current time and only then moves the clock on, so the first frame
    // is at 0. Events passed in one call share a frame; events in successive calls are at least
    // 1/60 second apart.
    void run(std::vector<InputEvent> events, const std::function<void(Region&)>& body) {
        FrameInput input;
        input.time = time;
        input.events = std::move(events);
        driver.run(input, body);
        time += 1.0 / 60.0;
    }
    Interaction& in() { return context.interaction(); }
};

// The two rectangles leave a gap from y 40 to y 50, so a point such as (20, 20) hits the first one
// only.
constexpr Rect button_a{{10, 10}, {110, 40}};
constexpr Rect button_b{{10, 50}, {110, 80}};

InputEvent press(Vec2 p) { return InputEvent::pointer(PointerButton::primary, true, p); }
InputEvent release(Vec2 p) { return InputEvent::pointer(PointerButton::primary, false, p); }
// Sends only the press. The key counts as held in later frames until a key_up event for it
// arrives.
InputEvent key(Key k, Modifiers m = {}) { return InputEvent::key_event(k, true, m); }
InputEvent key_up(Key k) { return InputEvent::key_event(k, false); }

TEST(Interaction, ClicksDoubleTripleAndDragsWithTheirOrigin) {
    Frames f;
    Response seen;
    // The response is overwritten in each frame, so an expectation has to follow the run it is
    // about.
    auto body = [&](Region& root) { seen = root.interact(button_a, widget_id("a"), Sense::clicks_and_drags()); };
    f.run({InputEvent::moved({20, 20})}, body);
    EXPECT_TRUE(seen.hovered);
    // Six frames take a tenth of a second, so the three clicks form one series. Each of them
    // counts as a click, but the totals of one show that the third is not reported as a second
    // double click.
    int clicks = 0, doubles = 0, triples = 0;
    for (int i = 0; i < 3; ++i) {
        f.run({press({20, 20})}, body);
        EXPECT_TRUE(seen.pressed);
        f.run({release({20, 20})}, body);
        clicks += seen.clicked;
        doubles += seen.double_clicked;
        triples += seen.triple_clicked;
    }
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(triples, 1);

    f.time += 1.0;  // far from the last click: a fresh press
    f.run({press({30, 25})}, body);
    // Two units from the press at (30, 25) still count as a click in the making; the next move, to
    // (60, 30), is about 30 units away and starts the drag.
    f.run({InputEvent::moved({32, 25})}, body);
    EXPECT_FALSE(seen.dragged) << "within the click distance it is not yet a drag";
    f.run({InputEvent::moved({60, 30})}, body);
    EXPECT_TRUE(seen.drag_started && seen.dragged);
    // The origin is where the button went down, not where the pointer was when the movement became
    // a drag.
    EXPECT_EQ(seen.drag_origin, (Vec2{30, 25}));
    f.run({InputEvent::moved({70, 30})}, body);
    EXPECT_TRUE(seen.dragged && !seen.drag_started);
    // The point (70, 30) is still inside the button, so the missing click comes from the drag and
    // not from releasing outside.
    f.run({release({70, 30})}, body);
    EXPECT_TRUE(seen.drag_stopped);
    EXPECT_FALSE(seen.clicked) << "a drag ends without a click";
}

TEST(Interaction, ConsumedKeysAreHiddenFromImGuiAndModifiersMustMatch) {
    struct Case {
        const char* name;
        InputEvent event;
        Key consumed;
        bool taken;
    };
    const Case cases[] = {
        {"plain arrow", key(Key::arrow_down), Key::arrow_down, true},
        {"ctrl arrow is not a plain arrow", key(Key::arrow_down, {.ctrl = true}), Key::arrow_down, false},
        {"other key", key(Key::escape), Key::arrow_down, false},
    };
    for (const Case& c : cases) {
        // A new context for each case keeps a key held in one case from affecting the next.
        Frames f;
        bool taken = false, imgui_saw = false;
        f.run({c.event}, [&](Region&) {
            // Consuming has to come before the ImGui query in the same body, since the query is
            // meant to show the effect. The toolkit's key values serve directly as ImGui key
            // indices.
            taken = f.in().consume_key(c.consumed);
            imgui_saw = ImGui::IsKeyPressed(static_cast<int>(c.event.key));
        });
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(imgui_saw, !c.taken) << c.name;
        // A consumed key stays away from ImGui while it is held.
        f.run({}, [&](Region&) { imgui_saw = ImGui::IsKeyDown(static_cast<int>(c.event.key)); });
        EXPECT_EQ(imgui_saw, !c.taken) << c.name;
    }
}

TEST(Interaction, TabOrderEnterActivationAndFocusChanges) {
    Frames f;
    Response a, b;
    auto body = [&](Region& root) {
        a = root.interact(button_a, widget_id("a"), Sense::clicks_and_focus());
        b = root.interact(button_b, widget_id("b"), Sense::clicks_and_focus());
    };
    // A frame without input declares both widgets once before the first Tab arrives.
    f.run({}, body);
    // Press and release come together, so the next Tab is a new press and not a key still held.
    f.run({key(Key::tab), key_up(Key::tab)}, body);
    EXPECT_TRUE(a.has_focus && a.gained_focus);
    f.run({key(Key::tab), key_up(Key::tab)}, body);
    EXPECT_TRUE(a.lost_focus);
    EXPECT_TRUE(b.has_focus && b.gained_focus);
    // Shift reverses the direction, from the second widget back to the first.
    f.run({key(Key::tab, {.shift = true})}, body);
    EXPECT_TRUE(a.has_focus);
    f.run({key(Key::enter)}, body);
    EXPECT_TRUE(a.clicked && a.keyboard_activated);
    EXPECT_FALSE(f.in().key_pressed(Key::enter)) << "activation consumes the key";
    f.run({key(Key::space, {.ctrl = true})}, body);
    EXPECT_FALSE(a.clicked) << "activation counts only without modifiers";
    // Asked for between frames, the focus shows in the responses of the next run, together with
    // its gained flag.
    f.in().request_focus(widget_id("b"));
    f.run({}, body);
    EXPECT_TRUE(b.has_focus && b.gained_focus);
    // The point lies outside both buttons, so neither of them can take the focus in exchange.
    f.run({InputEvent::moved({500, 500}), press({500, 500})}, body);
    f.run({release({500, 500})}, body);
    EXPECT_FALSE(b.has_focus) << "a press elsewhere takes the keyboard's hold away";
}

TEST(Interaction, PopupsLayerInTheirOrderAndSizeThemselvesFirst) {
    Frames f;
    WidgetId p1 = widget_id("p1"), p2 = widget_id("p2");
    Response under, in_p1;
    // Gets one entry for each time the content of the first popup runs. Comparing the whole list
    // therefore also checks that it ran exactly once in each of the two frames.
    std::vector<bool> sizing;
    auto body = [&](Region& root) {
        // This area lies under both popup positions, so only the layer order can keep it from
        // being hovered at (60, 60).
        under = root.interact(Rect{{0, 0}, {400, 400}}, widget_id("under"), Sense::clicks());
        show_popup(root, p1, {50, 50}, 100, {}, [&](Region& r) {
            sizing.push_back(!r.visible());
            in_p1 = r.interact(r.allocate(r.available_width(), 28), widget_id("row"), Sense::clicks());
            r.allocate(100, 28);
        });
        show_popup(root, p2, {80, 60}, 100, {}, [&](Region& r) { r.allocate(100, 100); });
    };
    f.in().open_popup(p1);
    f.run({InputEvent::moved({60, 60})}, body);
    f.run({}, body);
    ASSERT_EQ(sizing, (std::vector<bool>{true, false})) << "the first frame is the hidden sizing pass";
    EXPECT_TRUE(in_p1.hovered);
    EXPECT_FALSE(under.hovered) << "a popup covers the window below it";
    f.in().open_popup(p2);
    // The point (90, 70) lies in both popups, which start at (50, 50) and (80, 60). The second
    // frame is needed because the newly opened popup spends its first one on the hidden sizing
    // pass.
    f.run({InputEvent::moved({90, 70})}, body);
    f.run({InputEvent::moved({91, 70})}, body);
    EXPECT_FALSE(in_p1.hovered) << "the later popup is on top";
    f.in().bring_to_front(p1);
    f.run({InputEvent::moved({90, 70})}, body);
    EXPECT_TRUE(in_p1.hovered);
    EXPECT_EQ(f.in().popup_order().back(), p1);
    // Inside the large area below but outside both popups; one press closes the two together, not
    // just the one in front.
    f.run({press({390, 390})}, body);
    EXPECT_FALSE(f.in().popup_open(p1));
    EXPECT_FALSE(f.in().popup_open(p2)) << "a press outside closes the popups";
}

// A popup taller than the window is cut to the window and scrolls: the wheel over it moves its rows,
// and a row that takes the keyboard focus is brought into view; its hidden pass asks for a frame.
TEST(Interaction, APopupTallerThanTheWindowScrolls) {
    Frames f;
    const WidgetId popup = widget_id("long");
    // Forty rows of 28 are at least 1120 high, well over the 694 the window offers.
    std::vector<Rect> rows(40);
    std::optional<WidgetId> focus_row;
    auto body = [&](Region& root) {
        show_popup(root, popup, {50, 50}, 100, {}, [&](Region& r) {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // The rows share a base name, and the number gives each its own id.
                const WidgetId id = widget_id("row").with_number(i);
                rows[i] = r.interact(r.allocate(100, 28), id, Sense::clicks_and_focus()).rect;
                // Focus is requested from inside the popup body, in the frames where a test step
                // has named this row.
                if (focus_row == id) r.context().interaction().request_focus(id);
            }
        });
    };
    f.in().open_popup(popup);
    f.run({}, body);
    ASSERT_EQ(f.context.repaint_delay(), std::optional<double>(0.0)) << "the measuring pass asks for the next frame";
    f.run({}, body);
    ASSERT_EQ(f.in().shown_popups().size(), 1u);
    const Rect shown = f.in().shown_popups().front().rect;
    // The popup was asked for at y 50 but starts at 0, because it needs the whole height.
    EXPECT_EQ(shown.min.y, 0.0f);
    EXPECT_EQ(shown.max.y, 694.0f) << "cut to the window";
    const float first_row = rows.front().min.y;

    InputEvent wheel{InputEvent::Kind::wheel};
    // A negative vertical amount scrolls towards the end, which moves the rows up and lowers their
    // y.
    wheel.wheel = {0, -2};
    // The move comes first in the list so that the pointer is over the popup when the wheel event
    // is handled. The rows' new positions are read after one more frame.
    f.run({InputEvent::moved({100, 300}), wheel}, body);
    f.run({}, body);
    EXPECT_LT(rows.front().min.y, first_row) << "the wheel scrolled the rows up";

    // Rows count from 0, so 39 is the last. The request is made in a single frame and then
    // withdrawn; the two frames after it let the scrolling reach the row rectangles.
    focus_row = widget_id("row").with_number(39);
    f.run({}, body);
    focus_row.reset();
    f.run({}, body);
    f.run({}, body);
    EXPECT_LE(rows.back().max.y, shown.max.y) << "the focused last row came into view";
}

TEST(Interaction, TooltipWaitsForTheDelay) {
    Frames f;
    auto body = [&](Region& root) {
        Response r = root.interact(button_a, widget_id("a"), Sense::hover());
        show_tooltip(root, r, "Tip");
    };
    f.run({InputEvent::moved({20, 20})}, body);
    // The hover starts at time 0. The second frame is at 1/60 + 0.40, about 0.417 seconds, and
    // shows nothing yet; the third is at about 0.483 and shows the tip. The delay must lie between
    // these two.
    f.time += 0.40;
    f.run({}, body);
    EXPECT_TRUE(f.in().tooltips().empty());
    f.time += 0.05;
    f.run({}, body);
    EXPECT_EQ(f.in().tooltips(), std::vector<std::string>{"Tip"});
}

// A key pressed and released between two frames reaches ImGui in the next frame, with the
// modifiers it was pressed with, and is up again in the one after; a consumed tap hides nothing
// from the key's next press.
TEST(Interaction, AKeyTappedBetweenFramesReachesImGuiOnce) {
    Frames f;
    bool pressed = false, down = false, ctrl = false;
    auto look = [&](Region&) {
        // The false turns off ImGui's key repeat, so only a new press is reported.
        pressed = ImGui::IsKeyPressed(static_cast<int>(Key::a), false);
        down = ImGui::IsKeyDown(static_cast<int>(Key::a));
        ctrl = ImGui::GetIO().KeyCtrl;
    };
    f.run({key(Key::a, {.ctrl = true}), InputEvent::key_event(Key::a, false)}, look);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(ctrl) << "Ctrl was held while the key went down";
    f.run({}, look);
    EXPECT_FALSE(pressed);
    EXPECT_FALSE(down);

    // The release comes in the same frame as the consumed press, so the key is no longer held and
    // the Enter of the next frame must reach ImGui.
    f.run({key(Key::enter), key_up(Key::enter)}, [&](Region&) { (void)f.in().consume_key(Key::enter); });
    f.run({key(Key::enter)}, [&](Region&) { pressed = ImGui::IsKeyPressed(static_cast<int>(Key::enter), false); });
    EXPECT_TRUE(pressed) << "the next press of a consumed tap";
}

// A popup opens on its anchor's side where it fits, flips to the other side where only that one
// has room, shifts where neither has, and is never taller than the window.
TEST(PopupPlacement, FlipsShiftsAndFitsTheWindow) {
    const Rect window{{0, 0}, {800, 574}};
    using Side = PopupAnchor::Side;
    struct Case {
        const char* name;
        PopupAnchor anchor;
        Vec2 size;
        Rect expected;
    };
    // Below, the flip happens because 530 + 300 passes the bottom at 574 while 500 - 300 leaves
    // 200 above. With a height of 400 neither side fits (280 + 400 and 250 - 400), so the top
    // becomes 574 - 400 = 174. To the right, the offset of -6 moves the top from 100 to 94, and
    // 700 + 200 passes the edge at 800, so the popup ends at the anchor's left side, 500.
    const Case cases[] = {
        {"below, room enough", {{{100, 20}, {160, 44}}}, {200, 300}, {{100, 44}, {300, 344}}},
        {"below flips above", {{{100, 500}, {160, 530}}}, {200, 300}, {{100, 200}, {300, 500}}},
        {"below, no room either side: as low as fits",
         {{{100, 250}, {160, 280}}},
         {200, 400},
         {{100, 174}, {300, 574}}},
        {"below, shifted left at the right edge", {{{700, 20}, {760, 44}}}, {200, 100}, {{600, 44}, {800, 144}}},
        {"taller than the window", {{{100, 20}, {160, 44}}}, {200, 900}, {{100, 0}, {300, 574}}},
        {"right, room enough", {{{300, 100}, {500, 128}}, Side::right, -6}, {200, 150}, {{500, 94}, {700, 244}}},
        {"right flips left", {{{500, 100}, {700, 128}}, Side::right, -6}, {200, 150}, {{300, 94}, {500, 244}}},
        {"right, shifted up at the bottom",
         {{{300, 500}, {500, 528}}, Side::right, -6},
         {200, 150},
         {{500, 424}, {700, 574}}},
    };
    for (const Case& c : cases) EXPECT_EQ(place_popup(c.anchor, c.size, window), c.expected) << c.name;
}

TEST(Interaction, DiscardRecordsItsReasonOnceAndAsksForAFrame) {
    Frames f;
    // The same reason is given twice in one frame, yet the list must hold it once.
    f.run({}, [&](Region& root) {
        root.context().request_discard("align menu row widths");
        root.context().request_discard("align menu row widths");
    });
    EXPECT_EQ(f.in().discard_reasons(), std::vector<std::string>{"align menu row widths"});
    EXPECT_EQ(f.context.repaint_delay(), 0.0);
    // Called outside a frame, it answers false even though a discard was just requested.
    EXPECT_FALSE(Interaction::may_run_another_pass());
}

TEST(Interaction, AccessibilityTreeAndEventsInPublishOrder) {
    Frames f;
    auto body = [&](Region& root) {
        Response r = root.interact(button_a, widget_id("a"), Sense::clicks_and_focus());
        f.in().publish({.role = AccessRole::button, .label = "Say \"hi\""}, r);
        // Senses hovering only and adds no event, so the list below holds just the two of the
        // button.
        Response p = root.interact(button_b, widget_id("p"), Sense::hover());
        f.in().publish({.role = AccessRole::progress_indicator, .label = "Load", .value = "42"}, p);
    };
    // Requested before the frame, so that the Space key in it already finds the button focused and
    // activates it.
    f.in().request_focus(widget_id("a"));
    f.run({key(Key::space)}, body);
    using K = AccessEvent::Kind;
    // The click is listed ahead of the focus gain, although the focus had to be there for the key
    // to click.
    EXPECT_EQ(f.in().access_events(),
              (std::vector<AccessEvent>{{K::clicked, widget_id("a")}, {K::focus_gained, widget_id("a")}}));
    std::string json = f.in().access_tree_json();
    // The quotes inside the label must come out escaped, or the JSON string would end early.
    EXPECT_NE(json.find("\"role\":\"button\",\"label\":\"Say \\\"hi\\\"\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"value\":\"42\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"focused\":true"), std::string::npos) << json;
}

TEST(SdlInput, EventsBecomeToolkitEventsInTheirOrder) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_DOWN;
    // One of the two Ctrl keys is enough to set the ctrl modifier.
    key.key.keysym.mod = KMOD_LCTRL;
    auto k = input_event_from_sdl(key);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->key, Key::arrow_down);
    EXPECT_TRUE(k->pressed && k->modifiers.ctrl && !k->modifiers.shift);
    EXPECT_FALSE(k->repeat);
    key.key.repeat = 1;
    EXPECT_TRUE(input_event_from_sdl(key)->repeat) << "auto-repeats stay distinguishable";
    key.key.repeat = 0;
    key.key.keysym.sym = SDLK_q;
    EXPECT_EQ(input_event_from_sdl(key)->key, Key::q);
    key.key.keysym.sym = SDLK_F5;
    EXPECT_EQ(input_event_from_sdl(key)->key, Key::f5);
    key.key.keysym.sym = SDLK_PERIOD;
    EXPECT_EQ(input_event_from_sdl(key)->key, Key::period) << "punctuation an embedded editor takes";
    // A key without a counterpart still gives an event, marked as other, where an unused mouse
    // button gives none.
    key.key.keysym.sym = SDLK_CAPSLOCK;
    EXPECT_EQ(input_event_from_sdl(key)->key, Key::other);

    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONUP;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.x = 12;
    button.button.y = 34;
    auto b = input_event_from_sdl(button);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->button, PointerButton::secondary);
    EXPECT_FALSE(b->pressed);
    EXPECT_EQ(b->pos, (Vec2{12, 34}));
    button.button.button = 9;  // an extra button the toolkit has no use for
    EXPECT_FALSE(input_event_from_sdl(button));

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // SDL keeps the text in a fixed array inside the event, so it is copied with a bound and a
    // terminating zero.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "é");
    EXPECT_EQ(input_event_from_sdl(text)->text, "é");
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    EXPECT_EQ(input_event_from_sdl(leave)->kind, InputEvent::Kind::pointer_left);
}

TEST(SdlInput, EventsNameTheirWindow) {
    // Each event type keeps its window id in its own member of the SDL union, so the caller names
    // the member to write through.
    auto for_window = [](Uint32 type, auto member, Uint32 id) {
        SDL_Event e{};
        e.type = type;
        (e.*member).windowID = id;
        return e;
    };
    struct Case {
        const char* name;
        SDL_Event event;
        // Empty means that the event belongs to no window, which differs from an id of 0.
        std::optional<std::uint32_t> window;
    };
    // The last two cases write 7 into the event as well but expect no window: the event type
    // decides whether the id is read, not the bytes found there.
    const Case cases[] = {
        {"window", for_window(SDL_WINDOWEVENT, &SDL_Event::window, 7), 7},
        {"key", for_window(SDL_KEYUP, &SDL_Event::key, 7), 7},
        {"text", for_window(SDL_TEXTINPUT, &SDL_Event::text, 7), 7},
        {"composition", for_window(SDL_TEXTEDITING, &SDL_Event::edit, 7), 7},
        {"motion", for_window(SDL_MOUSEMOTION, &SDL_Event::motion, 7), 7},
        {"button", for_window(SDL_MOUSEBUTTONDOWN, &SDL_Event::button, 7), 7},
        {"wheel", for_window(SDL_MOUSEWHEEL, &SDL_Event::wheel, 7), 7},
        {"finger, its id after the touch ids", for_window(SDL_FINGERDOWN, &SDL_Event::tfinger, 7), 7},
        {"drop", for_window(SDL_DROPFILE, &SDL_Event::drop, 7), 7},
        {"motion without a focused window", for_window(SDL_MOUSEMOTION, &SDL_Event::motion, 0), 0},
        {"quit, whatever its other bytes", for_window(SDL_QUIT, &SDL_Event::user, 7), std::nullopt},
        {"the program's own", for_window(SDL_USEREVENT, &SDL_Event::user, 7), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sdl_event_window_id(c.event), c.window) << c.name;
}

}  // namespace
}  // namespace tarvel::ui
