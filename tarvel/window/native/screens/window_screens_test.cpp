// The App in the real window (under a virtual display, Mesa's software OpenGL): SDL events pushed
// between frames as the window system would deliver them, and every checked frame read back from
// OpenGL and saved as PNG in the test output folder for a person to look at.

#include <gtest/gtest.h>

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "device-core/alsa/alsa_host.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "player-core/hosting/slot/plugin_editor_host.hpp"
#include "tarvel/app/app.hpp"
#include "tarvel/inserts/host/slot_insert_host.hpp"
#include "tarvel/player/product_session.hpp"
#include "tarvel/shell/central_area.hpp"
#include "tarvel/shell/title_bar.hpp"
#include "tarvel/window/native/native_window.hpp"
#include "tarvel/window/native/screens/x_display.hpp"
#include "test-support/alsa_fifo/alsa_fifo.hpp"
#include "test-support/fake_audio/fake_audio_host.hpp"
#include "test-support/player/preview_onsets.hpp"
#include "test-support/player/scripted_session.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"
#include "test-support/vst3-fixtures/fixture_test.hpp"

namespace tarvel::window {
namespace {

// alsa-lib reads its configuration once per process: the default PCM goes into a FIFO from the start.
const test_support::RedirectedPcm redirected_pcm;

bool has_display() { return std::getenv("DISPLAY") != nullptr; }

// The App as the window's client, reachable by the test's script.
class TestClient final : public WindowClient {
public:
    explicit TestClient(std::unique_ptr<shell::App> app) : app(std::move(app)) {}
    void logic(ui::Context& context) override { shell::run_app_logic(*app, context); }
    void draw(ui::Region& root) override { shell::draw_app_ui(*app, root); }
    ClearColour clear_colour() const override { return shell::app_clear_colour(); }
    std::unique_ptr<shell::App> app;
};

// A script of steps a person takes: looked at after every frame the program draws and, while it
// draws none, every few milliseconds (a look draws nothing). Each step returns true when it is done.
struct Script {
    std::vector<std::function<bool(FrameProbe&)>> steps;
    std::size_t next = 0;
    double give_up_after_seconds = 60.0;
    std::function<void()> on_stop;  // runs before the window closes, whatever the outcome
    std::function<void(FrameProbe&)> every_frame;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::uint64_t frames_seen = 0;
    bool finished() const { return next == steps.size(); }

    bool operator()(FrameProbe& probe) {
        if (every_frame && probe.frames() != frames_seen) every_frame(probe);
        frames_seen = probe.frames();
        if (next < steps.size() && steps[next](probe)) ++next;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (finished() || elapsed.count() > give_up_after_seconds) {
            if (on_stop) on_stop();
            return false;
        }
        probe.look_again_in(0.005);
        return true;
    }
};

std::optional<ui::AccessNode> find_node(FrameProbe& probe, std::string_view label) {
    for (const ui::AccessNode& n : probe.context().interaction().access_tree()) {
        if (n.label == label) return n;
    }
    return std::nullopt;
}

// A pointer move or a primary button change in the window with SDL id `window`.
void push_mouse_to(Uint32 window, Uint32 type, ui::Vec2 at) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = window;
        e.motion.x = static_cast<Sint32>(at.x);
        e.motion.y = static_cast<Sint32>(at.y);
    } else {
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<Sint32>(at.x);
        e.button.y = static_cast<Sint32>(at.y);
    }
    SDL_PushEvent(&e);
}

void push_mouse(FrameProbe& probe, Uint32 type, ui::Vec2 at) { push_mouse_to(probe.sdl_window_id(), type, at); }

// A click on what the accessibility record calls `label`, once it is on screen: the pointer arrives,
// presses and lets go, each after the window has drawn what the last one changed, as a person's
// hand is slower than a frame. (On a loaded machine, three events in one frame would be a click
// no person makes.)
std::function<bool(FrameProbe&)> click(std::string label) {
    return [label = std::move(label), stage = 0, pushed_at = std::uint64_t{0}](FrameProbe& probe) mutable {
        if (stage > 0 && probe.frames() <= pushed_at) return false;
        std::optional<ui::AccessNode> node = find_node(probe, label);
        if (!node) return false;
        const ui::Vec2 at = node->rect.center();
        if (stage == 0) push_mouse(probe, SDL_MOUSEMOTION, at);
        if (stage == 1) push_mouse(probe, SDL_MOUSEBUTTONDOWN, at);
        if (stage == 2) push_mouse(probe, SDL_MOUSEBUTTONUP, at);
        pushed_at = probe.frames();
        return ++stage == 3;
    };
}

std::function<bool(FrameProbe&)> key(SDL_Keycode code) {
    return [code](FrameProbe& probe) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = probe.sdl_window_id();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = code;
            SDL_PushEvent(&e);
        }
        return true;
    };
}

std::function<bool(FrameProbe&)> until_shown(std::string label) {
    return [label = std::move(label)](FrameProbe& probe) { return find_node(probe, label).has_value(); };
}

// A person waiting a moment, whatever the window draws meanwhile.
std::function<bool(FrameProbe&)> pause(double seconds) {
    return [seconds, since = std::optional<std::chrono::steady_clock::time_point>()](FrameProbe&) mutable {
        const auto now = std::chrono::steady_clock::now();
        if (!since) since = now;
        return std::chrono::duration<double>(now - *since).count() >= seconds;
    };
}

// A moment after a click or hover that may open a popup: the look waits out the popup's hidden
// measuring frame as well, since a sanitized build on a loaded machine can take longer than the
// moment to draw it. A popup that never leaves that frame is still seen, a second on.
constexpr double popup_show_limit_seconds = 1.0;
std::function<bool(FrameProbe&)> popup_moment(double seconds) {
    return [seconds, since = std::optional<std::chrono::steady_clock::time_point>()](FrameProbe& probe) mutable {
        const auto now = std::chrono::steady_clock::now();
        if (!since) since = now;
        const double waited = std::chrono::duration<double>(now - *since).count();
        if (waited < seconds) return false;
        const ui::Interaction& in = probe.context().interaction();
        const bool measuring = std::ranges::any_of(
            in.shown_popups(), [&](const ui::PopupLayer& layer) { return in.in_sizing_pass(layer.id); });
        return !measuring || waited >= popup_show_limit_seconds;
    };
}

// The sRGB relative luminance's contrast ratio of two opaque colours.
double contrast(ui::Color32 a, ui::Color32 b) {
    auto luminance = [](ui::Color32 c) {
        auto channel = [](std::uint8_t v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ui::Color32 pixel(const ui::Image& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

// Pixels of a rectangle that differ from the fill by more than a little: drawn text or marks.
int ink_in(const ui::Image& image, ui::Rect rect, ui::Color32 fill) {
    int ink = 0;
    for (int y = static_cast<int>(rect.min.y); y < static_cast<int>(rect.max.y); ++y) {
        for (int x = static_cast<int>(rect.min.x); x < static_cast<int>(rect.max.x); ++x) {
            const ui::Color32 p = pixel(image, x, y);
            if (std::abs(p.r - fill.r) + std::abs(p.g - fill.g) + std::abs(p.b - fill.b) > 60) ++ink;
        }
    }
    return ink;
}

void save(const ui::Image& image, const std::string& name) {
    EXPECT_TRUE(ui::write_png(ui::test_output_folder() / name, image)) << name;
}

// An audio system without any device: the output never starts.
std::shared_ptr<test_support::FakeHostScript> no_audio_device() {
    auto script = std::make_shared<test_support::FakeHostScript>();
    script->default_device.reset();
    return script;
}

shell::AppServices scripted_services(std::shared_ptr<test_support::FakeHostScript> devices, int* host_starts) {
    shell::AppServices s;
    s.start_session = [](sync::RepaintNotifier) -> std::expected<std::unique_ptr<shell::SessionLink>, std::string> {
        auto session = std::make_unique<test_support::ScriptedSession>();
        session->automatic = test_support::ScriptedAnswer::prepared;
        return session;
    };
    s.audio_host = [devices, host_starts] {
        ++*host_starts;
        return std::make_shared<test_support::FakeAudioHost>(*devices);
    };
    return s;
}

struct AppRun {
    shell::App* app = nullptr;
    ui::Rect instrument{};
    std::expected<void, std::string> result;
};

// Waits until the App's session has its audio port and is not busy.
std::function<bool(FrameProbe&)> until_session_ready(AppRun*& current) {
    return [&current](FrameProbe&) {
        return current->app && current->app->player->session->audio_port() != nullptr &&
               !current->app->player->session->busy();
    };
}

// Runs the App in a window with the script; the panels' area records its rectangle.
void run_app_window(AppRun& run, shell::AppServices services, Script& script, bool persist_memory = false) {
    auto panels = services.panels.instrument_area;
    services.panels.instrument_area = [&run, panels](ui::Region& area, const player_kit::PlayerView& view,
                                                     player_kit::WorkingSettings& working) {
        run.instrument = area.rect();
        return panels(area, view, working);
    };
    const WindowOptions options{
        .title = "Tarvel", .app_id = "com.morveksoftware.tarvel", .persist_memory = persist_memory};
    // A broken icon is no reason not to open.
    const std::uint8_t not_a_png[] = {'G', 'I', 'F', '8'};
    run.result = run_native_window(
        options, not_a_png,
        [&](ui::Context& context) -> std::expected<std::unique_ptr<WindowClient>, std::string> {
            auto app = shell::create_app(context, shell::tarvel_identity, {}, services);
            if (!app) return std::unexpected(app.error());
            run.app = app->get();
            return std::make_unique<TestClient>(std::move(*app));
        },
        std::ref(script));
}

TEST(RealWindow, TitleBarStatusLineAndTextAsAUserSeesThem) {
    if (!has_display()) GTEST_SKIP() << "no display";
    auto devices = no_audio_device();
    int host_starts = 0;
    ui::Image full, small;
    olvan::ChromeColors chrome{};
    olvan::ThemeTokens tokens{};
    ui::Rect instrument_small{};
    std::optional<ui::AccessNode> name_label, status_label;
    AppRun* current = nullptr;
    Script script;
    script.steps = {
        until_shown("Audio unavailable  \u00b7  Reconnect"),
        pause(0.1),
        [&](FrameProbe& probe) {
            full = probe.read_pixels();
            chrome = olvan::chrome_colors_from_style(probe.context());
            tokens = olvan::resolve_ctx_theme(probe.context());
            name_label = find_node(probe, "Audio unavailable  \u00b7  Reconnect");
            status_label = name_label;
            return true;
        },
        click("Reconnect"),
        pause(0.1),
        [&](FrameProbe& probe) {
            SDL_SetWindowSize(SDL_GetWindowFromID(probe.sdl_window_id()), 800, 574);
            return true;
        },
        pause(0.2),
        [&](FrameProbe& probe) {
            if (probe.read_pixels().width != 800) return false;
            small = probe.read_pixels();
            instrument_small = current->instrument;
            return true;
        },
    };
    AppRun run;
    current = &run;
    run_app_window(run, scripted_services(devices, &host_starts), script);
    ASSERT_TRUE(run.result) << run.result.error();
    ASSERT_TRUE(script.finished()) << "stopped at step " << script.next;
    save(full, "window-1080x694.png");
    save(small, "window-800x574.png");

    ASSERT_EQ(full.width, 1080);
    ASSERT_EQ(full.height, 694);
    EXPECT_EQ(pixel(full, 700, 22), chrome.canvas) << "the title bar's bare background in its colour";
    EXPECT_EQ(pixel(full, 700, 2), chrome.canvas);
    EXPECT_NE(pixel(full, 700, 43), chrome.canvas) << "the separator closes the 44-point bar";
    EXPECT_NE(pixel(full, 700, 44), chrome.canvas);
    EXPECT_GT(ink_in(full, {{14, 9}, {200, 35}}, chrome.canvas), 30) << "the product's name and model label";
    ASSERT_TRUE(status_label);
    EXPECT_GE(status_label->rect.min.y, 44.0f);
    EXPECT_LE(status_label->rect.max.y, 73.0f);
    EXPECT_GT(ink_in(full, {{20, 50}, {300, 68}}, tokens.surface), 30) << "the status text";
    EXPECT_GE(contrast(chrome.text, chrome.canvas), 4.5) << "title text on the title bar";
    EXPECT_GE(contrast(tokens.text, tokens.surface), 4.5) << "status text on the status line";
    EXPECT_EQ(host_starts, 2) << "the retry button restarted the output";
    EXPECT_EQ(small.width, 800);
    EXPECT_EQ(instrument_small, (ui::Rect{{0, 73}, {800, 574}})) << "800 × 501 for the panels";
    EXPECT_EQ(run.instrument.height(), 501.0f);
}

TEST(RealWindow, ThePlayerPageFillsTheCentralAreaInBothPalettes) {
    if (!has_display()) GTEST_SKIP() << "no display";
    auto devices = no_audio_device();
    int host_starts = 0;
    ui::Image dark, light;
    olvan::ChromeColors dark_chrome{}, light_chrome{};
    Script script;
    script.steps = {
        until_shown("Audio unavailable  \u00b7  Reconnect"),
        pause(0.1),
        [&](FrameProbe& probe) {
            dark = probe.read_pixels();
            dark_chrome = olvan::chrome_colors_from_style(probe.context());
            return true;
        },
        click("Settings"),
        until_shown("Panel finish"),
        click("Panel finish"),
        pause(0.1),
        [&](FrameProbe& probe) {
            light = probe.read_pixels();
            light_chrome = olvan::chrome_colors_from_style(probe.context());
            return true;
        },
    };
    AppRun run;
    run_app_window(run, scripted_services(devices, &host_starts), script);
    ASSERT_TRUE(run.result) << run.result.error();
    ASSERT_TRUE(script.finished()) << "stopped at step " << script.next;
    save(dark, "window-player-page-dark.png");
    save(light, "window-player-page-light.png");
    EXPECT_EQ(run.instrument, (ui::Rect{{0, 73}, {1080, 694}})) << "1080 × 621 for the panels";
    EXPECT_GT(ink_in(dark, {{0, 80}, {1080, 690}}, pixel(dark, 2, 690)), 5000) << "the panels drew";
    EXPECT_NE(dark_chrome.canvas, light_chrome.canvas) << "the finish switched the palette";
    EXPECT_EQ(pixel(light, 700, 22), light_chrome.canvas);
}

// The page in each CJK language, chosen from the Settings menu as a user does: every label the frame
// draws, the studio faces' included, has its glyphs in the atlas the product set up.
TEST(RealWindow, ThePageDrawsEveryGlyphInTheCjkLanguages) {
    if (!has_display()) GTEST_SKIP() << "no display";
    const std::pair<std::string, std::string> languages[] = {
        {"简体中文", "zh-CN"}, {"繁體中文", "zh-Hant"}, {"日本語", "ja"}, {"한국어", "ko"}};
    for (const auto& [name, tag] : languages) {
        auto devices = no_audio_device();
        int host_starts = 0;
        ui::Image page;
        std::vector<char32_t> replaced;
        std::size_t labels = 0;
        Script script;
        script.steps = {
            click("Settings"),
            until_shown("Language"),
            click("Language"),
            until_shown(name),
            click(name),
            pause(0.3),
            [&](FrameProbe& probe) {
                page = probe.read_pixels();
                replaced = probe.context().fonts().drawn_without_glyph();
                labels = probe.context().interaction().access_tree().size();
                return true;
            },
        };
        AppRun run;
        run_app_window(run, scripted_services(devices, &host_starts), script);
        ASSERT_TRUE(run.result) << run.result.error();
        ASSERT_TRUE(script.finished()) << tag << ": stopped at step " << script.next;
        save(page, "window-page-" + tag + ".png");
        std::string listed;
        for (char32_t c : replaced) listed += fmt::format(" U+{:04X}", static_cast<unsigned>(c));
        EXPECT_TRUE(replaced.empty()) << tag << ": drawn with the replacement glyph:" << listed;
        EXPECT_GT(labels, 20u) << tag;
    }
}

// Steps that may add steps of their own: what a finished step added runs next, before the rest.
struct StepQueue {
    std::deque<std::function<bool(FrameProbe&)>> todo;
    std::vector<std::function<bool(FrameProbe&)>> added;
    void then(std::function<bool(FrameProbe&)> step) { added.push_back(std::move(step)); }
    bool run(FrameProbe& probe) {
        while (!todo.empty()) {
            // A step keeps its own state between calls: it is called in place, never copied.
            if (!todo.front()(probe)) return false;
            todo.pop_front();
            todo.insert(todo.begin(), added.begin(), added.end());
            added.clear();
        }
        return true;
    }
};

std::function<bool(FrameProbe&)> move_to(ui::Vec2 at) {
    return [at](FrameProbe& probe) {
        push_mouse(probe, SDL_MOUSEMOTION, at);
        return true;
    };
}

ui::Vec2 window_size(FrameProbe& probe) {
    int w = 0, h = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(probe.sdl_window_id()), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

bool inside(ui::Rect r, ui::Vec2 size) {
    return r.min.x >= -0.5f && r.min.y >= -0.5f && r.max.x <= size.x + 0.5f && r.max.y <= size.y + 0.5f;
}

std::string describe(ui::Rect r) { return fmt::format("({}, {})-({}, {})", r.min.x, r.min.y, r.max.x, r.max.y); }

// What a walk over the popups saw: every popup and tooltip on screen at each look, and the rows
// that lay wholly in view in the popups whose rows are collected.
struct PopupWalk {
    std::shared_ptr<StepQueue> queue = std::make_shared<StepQueue>();
    std::vector<std::string> outside;    // popups or tooltips seen reaching out of the window
    std::vector<std::string> not_drawn;  // popups still in their hidden pass a second after opening
    std::set<std::uint64_t> popups;
    std::set<std::string> tooltips;
    std::set<std::string> collected_rows;

    // One look at the window: everything shown must lie inside it and be drawn.
    void check(FrameProbe& probe, const std::string& after) {
        const ui::Vec2 size = window_size(probe);
        const ui::Interaction& in = probe.context().interaction();
        for (const ui::PopupLayer& layer : in.shown_popups()) {
            popups.insert(layer.id.value);
            if (in.in_sizing_pass(layer.id)) not_drawn.push_back(after);
            if (!inside(layer.rect, size)) outside.push_back(after + ": popup " + describe(layer.rect));
        }
        for (std::size_t i = 0; i < in.tooltips().size(); ++i) {
            tooltips.insert(in.tooltips()[i]);
            if (!inside(in.tooltip_rects()[i], size))
                outside.push_back(after + ": tooltip \"" + in.tooltips()[i] + "\" " + describe(in.tooltip_rects()[i]));
        }
    }
    std::function<bool(FrameProbe&)> look(std::string after) {
        return [this, after](FrameProbe& probe) {
            check(probe, after);
            return true;
        };
    }
    // Runs next: with `depth` above 0, hovers every row of the popup in turn, looking 100 ms later;
    // a popup that opens is walked with one less.
    void walk_rows(FrameProbe& probe, ui::WidgetId id, int depth, bool collect, bool collect_children) {
        const ui::Interaction& in = probe.context().interaction();
        std::optional<ui::Rect> area;
        for (const ui::PopupLayer& layer : in.shown_popups()) {
            if (layer.id == id) area = layer.rect;
        }
        if (!area) return;
        const ui::Vec2 size = window_size(probe);
        for (const ui::AccessNode& row : in.access_tree()) {
            const ui::Vec2 c = row.rect.center();
            if (row.role != ui::AccessRole::button || c.x < area->min.x || c.x > area->max.x || c.y < area->min.y ||
                c.y > area->max.y)
                continue;
            if (collect && row.rect.min.y >= area->min.y - 0.5f && row.rect.max.y <= area->max.y + 0.5f &&
                inside(row.rect, size))
                collected_rows.insert(row.label);
            if (depth == 0) continue;
            queue->then(move_to(c));
            queue->then(popup_moment(0.1));
            queue->then([this, id, depth, collect_children, label = row.label](FrameProbe& p) {
                check(p, "hovering " + label);
                for (const ui::PopupLayer& layer : p.context().interaction().shown_popups()) {
                    if (layer.parent == id) walk_rows(p, layer.id, depth - 1, collect_children, false);
                }
                return true;
            });
        }
    }
    // Clicks what the accessibility record calls `opener`, looks a moment later (the frames before
    // and after kept), walks what opened, and clicks the opener again to close it. `collect` takes
    // the rows of the popups opened from the first one's rows.
    void open_and_walk(const std::string& opener, int depth, bool collect, ui::Image& before, ui::Image& after) {
        queue->todo.push_back(pause(0.2));
        queue->todo.push_back([&before](FrameProbe& probe) {
            before = probe.read_pixels();
            return true;
        });
        queue->todo.push_back(click(opener));
        queue->todo.push_back(popup_moment(0.1));
        queue->todo.push_back([this, opener, depth, collect, &after](FrameProbe& probe) {
            after = probe.read_pixels();
            check(probe, "clicking " + opener);
            const auto& shown = probe.context().interaction().shown_popups();
            if (!shown.empty()) walk_rows(probe, shown.back().id, depth, false, collect);
            queue->then(click(opener));
            return true;
        });
    }
};

// Pixels of a rectangle that differ between two images of the same size.
int changed_in(const ui::Image& a, const ui::Image& b, ui::Rect rect) {
    int changed = 0;
    for (int y = std::max(0, static_cast<int>(rect.min.y)); y < std::min(a.height, static_cast<int>(rect.max.y)); ++y) {
        for (int x = std::max(0, static_cast<int>(rect.min.x)); x < std::min(a.width, static_cast<int>(rect.max.x));
             ++x) {
            if (pixel(a, x, y) != pixel(b, x, y)) ++changed;
        }
    }
    return changed;
}

class PopupsAtSize : public ::testing::TestWithParam<std::pair<int, int>> {};

// One click on each menu title and on the style drawer shows its popup within 100 ms with no other
// input; every menu, submenu and tooltip met on the way lies inside the window, and every style can
// be seen in the drawer's genre submenus.
TEST_P(PopupsAtSize, PopupsShowOnOneClickAndStayInsideTheWindow) {
    if (!has_display()) GTEST_SKIP() << "no display";
    const auto [width, height] = GetParam();
    auto devices = no_audio_device();
    int host_starts = 0;
    PopupWalk walk;
    std::vector<std::string> titles{"File", "Edit", "Performance", "Settings", "Help"};
    std::map<std::string, std::pair<ui::Image, ui::Image>> shots;
    std::string drawer;
    Script script;
    script.give_up_after_seconds = 100.0;
    script.steps = {
        until_shown("Audio unavailable  \u00b7  Reconnect"),
        [&](FrameProbe& probe) {
            SDL_SetWindowSize(SDL_GetWindowFromID(probe.sdl_window_id()), width, height);
            return true;
        },
        [&](FrameProbe& probe) { return probe.read_pixels().width == width; },
        [&](FrameProbe& probe) {
            for (const ui::AccessNode& n : probe.context().interaction().access_tree()) {
                if (n.role == ui::AccessRole::combo_box) drawer = n.label;
            }
            for (const std::string& title : titles)
                walk.open_and_walk(title, 2, false, shots[title].first, shots[title].second);
            walk.open_and_walk(drawer, 1, true, shots["drawer"].first, shots["drawer"].second);
            return !drawer.empty();
        },
        [&](FrameProbe& probe) { return walk.queue->run(probe); },
        // Tooltips of the controls near the right and bottom edges, where they could run out.
        [&](FrameProbe& probe) {
            const ui::Vec2 size = window_size(probe);
            for (const ui::AccessNode& n : probe.context().interaction().access_tree()) {
                const ui::Vec2 c = n.rect.center();
                if (c.y < 74.0f || (c.x < size.x * 0.7f && c.y < size.y * 0.7f)) continue;
                walk.queue->todo.push_back(move_to(c));
                walk.queue->todo.push_back(pause(0.6));
                walk.queue->todo.push_back(walk.look("resting on " + n.label));
            }
            return true;
        },
        [&](FrameProbe& probe) { return walk.queue->run(probe); },
    };
    AppRun run;
    run_app_window(run, scripted_services(devices, &host_starts), script);
    ASSERT_TRUE(run.result) << run.result.error();
    ASSERT_TRUE(script.finished()) << "stopped at step " << script.next;
    const std::string size = fmt::format("{}x{}", width, height);
    for (const auto& [name, images] : shots) {
        save(images.second, "window-popup-" + name + "-" + size + ".png");
        EXPECT_GT(
            changed_in(images.first, images.second, {{0, 0}, {static_cast<float>(width), static_cast<float>(height)}}),
            2000)
            << name << " drew its popup a moment after the click";
    }
    for (const std::string& s : walk.outside) ADD_FAILURE() << s;
    for (const std::string& s : walk.not_drawn) ADD_FAILURE() << "still hidden a second after " << s;
    EXPECT_GT(walk.popups.size(), 15u) << "the menus, their submenus and the drawer's genres were opened";
    EXPECT_GT(walk.tooltips.size(), 4u) << "tooltips shown near the right and bottom edges";
    EXPECT_EQ(walk.collected_rows.size(), 54u) << "every style shows in view in the drawer's genre submenus";
}

INSTANTIATE_TEST_SUITE_P(RealWindow, PopupsAtSize, ::testing::Values(std::pair{1080, 694}, std::pair{800, 574}));

// A tap of a key as a hand makes it, all pushed in one look: Ctrl down first when `ctrl`, the key
// down, `hold_ms` later the key up, then Ctrl up.
std::function<bool(FrameProbe&)> tap(SDL_Keycode code, bool ctrl = false, Uint32 hold_ms = 0) {
    return [code, ctrl, hold_ms](FrameProbe& probe) {
        auto push_key = [&](Uint32 type, SDL_Keycode key, Uint16 mod) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = probe.sdl_window_id();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = key;
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        };
        const Uint16 held = ctrl ? KMOD_LCTRL : KMOD_NONE;
        if (ctrl) push_key(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL);
        push_key(SDL_KEYDOWN, code, held);
        if (hold_ms > 0) SDL_Delay(hold_ms);
        push_key(SDL_KEYUP, code, held);
        if (ctrl) push_key(SDL_KEYUP, SDLK_LCTRL, KMOD_NONE);
        return true;
    };
}

// Places along the 1-point border of a rectangle where the image turned towards a colour since
// `before`: a line drawn there, anti-aliased over the pixel pair it straddles.
int border_turned_towards(const ui::Image& before, const ui::Image& image, ui::Rect rect, ui::Color32 colour) {
    auto distance = [&](const ui::Image& from, int x, int y) {
        const ui::Color32 p = pixel(from, x, y);
        return std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b);
    };
    auto turned = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
        return distance(image, x, y) + 30 < distance(before, x, y);
    };
    const int x0 = static_cast<int>(std::floor(rect.min.x + 0.5f)),
              x1 = static_cast<int>(std::floor(rect.max.x - 0.5f));
    const int y0 = static_cast<int>(std::floor(rect.min.y + 0.5f)),
              y1 = static_cast<int>(std::floor(rect.max.y - 0.5f));
    int places = 0;
    for (int x = x0 + 1; x < x1; ++x) {
        places += turned(x, y0) || turned(x, y0 - 1) || turned(x, y0 + 1);
        places += turned(x, y1) || turned(x, y1 - 1) || turned(x, y1 + 1);
    }
    for (int y = y0 + 1; y < y1; ++y) {
        places += turned(x0, y) || turned(x0 - 1, y) || turned(x0 + 1, y);
        places += turned(x1, y) || turned(x1 - 1, y) || turned(x1 + 1, y);
    }
    return places;
}

// Tab walks every control that takes the keyboard, the pointer away from the window: each focused
// control looks different from the unfocused page, and one without a focus look of its own shows
// the 1-point accent outline.
TEST(RealWindow, EveryTabStopShowsItsFocus) {
    if (!has_display()) GTEST_SKIP() << "no display";
    auto devices = no_audio_device();
    int host_starts = 0;
    struct Stop {
        std::uint64_t id;
        ui::Rect rect;
        int changed;
        std::optional<int> outline_pixels;  // where the toolkit drew the outline
        float perimeter;
    };
    std::vector<Stop> stops;
    ui::Image plain;
    std::optional<ui::Image> transport_focused;
    auto queue = std::make_shared<StepQueue>();
    std::function<void()> next_tab;
    next_tab = [&] {
        queue->then(tap(SDLK_TAB));
        queue->then(pause(0.1));
        queue->then([&](FrameProbe& probe) {
            const ui::Interaction& in = probe.context().interaction();
            const auto focus = in.focused();
            const auto& place = in.focused_place();
            if (!focus || !place) return true;
            if (!stops.empty() && stops.front().id == focus->value) return true;  // round the page once
            const ui::Image now = probe.read_pixels();
            Stop stop{focus->value, place->rect, changed_in(plain, now, place->rect.shrink(-2.0f)), std::nullopt,
                      2.0f * (place->rect.width() + place->rect.height())};
            if (const auto& outline = in.focus_outline())
                stop.outline_pixels = border_turned_towards(plain, now, outline->rect, outline->color);
            if (!transport_focused && place->rect.min.y > 73.0f && place->rect.max.y < 180.0f) transport_focused = now;
            stops.push_back(stop);
            if (stops.size() < 120) next_tab();
            return true;
        });
    };
    Script script;
    script.steps = {
        until_shown("Audio unavailable  \u00b7  Reconnect"),
        pause(0.3),
        [&](FrameProbe& probe) {
            plain = probe.read_pixels();
            next_tab();
            queue->todo.insert(queue->todo.end(), queue->added.begin(), queue->added.end());
            queue->added.clear();
            return true;
        },
        [&](FrameProbe& probe) { return queue->run(probe); },
    };
    AppRun run;
    run_app_window(run, scripted_services(devices, &host_starts), script);
    ASSERT_TRUE(run.result) << run.result.error();
    ASSERT_TRUE(script.finished()) << "stopped at step " << script.next;
    if (transport_focused) save(*transport_focused, "window-focus-transport.png");
    EXPECT_GT(stops.size(), 15u) << "Tab reached the page's controls";
    int outlined = 0;
    for (const Stop& s : stops) {
        EXPECT_GE(s.changed, 12) << "focus on " << describe(s.rect) << " changed nothing visible";
        if (!s.outline_pixels) continue;
        ++outlined;
        EXPECT_GE(*s.outline_pixels, static_cast<int>(0.5f * s.perimeter))
            << "the accent outline around " << describe(s.rect);
    }
    EXPECT_GT(outlined, 10) << "the transport's and the panels' controls take the toolkit's outline";
    EXPECT_TRUE(transport_focused.has_value()) << "Tab reached the transport";
}

// A device that takes its blocks at the pace of real time, so the page plays as it would on a sound
// card, and keeps none of what it is sent.
std::shared_ptr<device::AudioHost> real_time_fake_audio_host() {
    test_support::FakeHostScript script;
    test_support::FakeDeviceScript device;
    device.pacing = test_support::FakePacing::real_time;
    device.keep_output = false;
    script.devices = {device};
    return std::make_shared<test_support::FakeAudioHost>(script);
}

// While the page plays, a chart typed over the old one (Ctrl+A, then the text) is applied by an
// Enter tap of 2 ms, pressed and released between two frames.
TEST(RealWindow, AShortEnterTapAppliesTheChartWhilePlaying) {
    if (!has_display()) GTEST_SKIP() << "no display";
    shell::AppServices services;
    services.start_session = shell::product_session_starter();
    services.audio_host = real_time_fake_audio_host;
    const std::string chart = "C | Am | F | G";
    std::string applied;
    bool played = false;
    AppRun* current = nullptr;
    Script script;
    script.steps = {
        until_session_ready(current),
        click("Play"),
        [&](FrameProbe&) { return current->app->player->output_level->playing(); },
        [&](FrameProbe& probe) {
            for (const ui::AccessNode& n : probe.context().interaction().access_tree()) {
                if (n.role != ui::AccessRole::text_edit) continue;
                const ui::Vec2 at = n.rect.center();
                push_mouse(probe, SDL_MOUSEMOTION, at);
                push_mouse(probe, SDL_MOUSEBUTTONDOWN, at);
                push_mouse(probe, SDL_MOUSEBUTTONUP, at);
                return true;
            }
            return false;
        },
        pause(0.2),
        tap(SDLK_a, true),
        pause(0.1),
        [&](FrameProbe& probe) {
            SDL_Event e{};
            e.text.type = SDL_TEXTINPUT;
            e.text.windowID = probe.sdl_window_id();
            std::snprintf(e.text.text, sizeof e.text.text, "%s", chart.c_str());
            SDL_PushEvent(&e);
            return true;
        },
        pause(0.2),
        tap(SDLK_RETURN, false, 2),
        [&](FrameProbe&) {
            applied = current->app->player->working.settings.chart;
            return applied == chart;
        },
        [&](FrameProbe&) {
            played = current->app->player->output_level->playing();
            return true;
        },
    };
    script.give_up_after_seconds = 30.0;
    AppRun run;
    current = &run;
    run_app_window(run, services, script);
    ASSERT_TRUE(run.result) << run.result.error();
    EXPECT_TRUE(script.finished()) << "stopped at step " << script.next << " with the chart \"" << applied << "\"";
    EXPECT_EQ(applied, chart);
    EXPECT_TRUE(played) << "the page was still playing";
}

TEST(RealWindow, MenusOpenByClickAndMoveWithTheArrowKeys) {
    if (!has_display()) GTEST_SKIP() << "no display";
    auto devices = no_audio_device();
    int host_starts = 0;
    ui::Image file_open, performance_open, style_menu;
    std::optional<arranger::BuiltinStyle> chosen;
    AppRun* current = nullptr;
    Script script;
    script.steps = {
        click("File"),
        until_shown("New performance"),
        pause(0.1),
        [&](FrameProbe& probe) {
            file_open = probe.read_pixels();
            return true;
        },
        key(SDLK_RIGHT),
        until_shown("Copy to other take"),
        key(SDLK_RIGHT),
        until_shown("Whole phrase"),
        pause(0.1),
        [&](FrameProbe& probe) {
            performance_open = probe.read_pixels();
            return !find_node(probe, "Copy to other take").has_value();
        },
        // Style ▸, its first genre ▸, its first style, all by key.
        key(SDLK_RIGHT),
        pause(0.1),
        key(SDLK_DOWN),
        pause(0.1),
        key(SDLK_RIGHT),
        pause(0.1),
        pause(0.1),
        [&](FrameProbe& probe) {
            style_menu = probe.read_pixels();
            return true;
        },
        key(SDLK_RETURN),
        pause(0.1),
        [&](FrameProbe&) {
            chosen = current->app->player->working.settings.style;
            return true;
        },
    };
    AppRun run;
    current = &run;
    run_app_window(run, scripted_services(devices, &host_starts), script);
    ASSERT_TRUE(run.result) << run.result.error();
    ASSERT_TRUE(script.finished()) << "stopped at step " << script.next;
    save(file_open, "window-file-menu.png");
    save(performance_open, "window-performance-menu.png");
    save(style_menu, "window-style-submenu.png");
    EXPECT_TRUE(chosen.has_value()) << "the current settings took the style chosen in the Style submenu";
}

// Dialogs the user always dismisses, so a random Ctrl+O or Ctrl+S never waits for a person.
class DismissedDialogs final : public player_kit::FileDialogs {
public:
    player_kit::DialogAnswer pick_file(const player_kit::DialogRequest&) override { return std::nullopt; }
    player_kit::DialogAnswer save_file(const player_kit::DialogRequest&) override { return std::nullopt; }
};

TEST(RealWindow, OurCloseButtonEndsTheRun) {
    if (!has_display()) GTEST_SKIP() << "no display";
    int host_starts = 0;
    Script script;
    script.give_up_after_seconds = 30.0;
    // After the click nothing ends the script: only the window closing itself ends the run early.
    script.steps = {click("Close"), [](FrameProbe&) { return false; }};
    AppRun run;
    const auto start = std::chrono::steady_clock::now();
    run_app_window(run, scripted_services(no_audio_device(), &host_starts), script);
    ASSERT_TRUE(run.result) << run.result.error();
    EXPECT_EQ(script.next, 1u) << "the click was made";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the window closed by itself";
}

TEST(RealWindow, RandomPointerKeyAndResizeSequencesRunClean) {
    if (!has_display()) GTEST_SKIP() << "no display";
    auto devices = no_audio_device();
    int host_starts = 0;
    shell::AppServices services = scripted_services(devices, &host_starts);
    services.file_services.dialogs = std::make_shared<DismissedDialogs>();
    std::uint32_t seed = 0x5eed1234u;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    constexpr SDL_Keycode keys[] = {SDLK_LEFT,   SDLK_RIGHT, SDLK_UP,  SDLK_DOWN, SDLK_HOME, SDLK_END, SDLK_ESCAPE,
                                    SDLK_RETURN, SDLK_SPACE, SDLK_TAB, SDLK_z,    SDLK_o,    SDLK_s,   SDLK_a};
    int events = 0;
    Script script;
    script.steps = {[&](FrameProbe& probe) {
        SDL_Window* window = SDL_GetWindowFromID(probe.sdl_window_id());
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        const ui::Vec2 at{static_cast<float>(next(static_cast<std::uint32_t>(w))),
                          static_cast<float>(next(static_cast<std::uint32_t>(h)))};
        switch (next(6)) {
            case 0:
                push_mouse(probe, SDL_MOUSEMOTION, at);
                break;
            case 1:
                push_mouse(probe, SDL_MOUSEBUTTONDOWN, at);
                break;
            case 2:
                push_mouse(probe, SDL_MOUSEBUTTONUP, at);
                break;
            case 3: {
                SDL_Event e{};
                e.type = SDL_KEYDOWN;
                e.key.windowID = probe.sdl_window_id();
                e.key.keysym.sym = keys[next(std::size(keys))];
                e.key.keysym.mod = next(3) == 0 ? KMOD_LCTRL : KMOD_NONE;
                e.key.repeat = next(4) == 0;
                SDL_PushEvent(&e);
                e.type = SDL_KEYUP;
                SDL_PushEvent(&e);
                break;
            }
            case 4:
                SDL_SetWindowSize(window, 800 + static_cast<int>(next(400)), 574 + static_cast<int>(next(300)));
                break;
            default:
                push_mouse(probe, SDL_MOUSEMOTION, {at.x, 20.0f});
                break;  // along the title bar
        }
        return ++events == 600;
    }};
    AppRun run;
    run_app_window(run, std::move(services), script);
    ASSERT_TRUE(run.result) << run.result.error();
    EXPECT_GE(events, 1);
}

TEST(RealWindow, TheChosenLanguageComesBackAtTheNextStart) {
    if (!has_display()) GTEST_SKIP() << "no display";
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("tarvel-window-data-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    auto devices = no_audio_device();
    int host_starts = 0;
    Script first;
    first.steps = {click("Settings"),      until_shown("Language"), click("Language"),
                   until_shown("Deutsch"), click("Deutsch"),        until_shown("Datei")};
    AppRun run;
    run_app_window(run, scripted_services(devices, &host_starts), first, true);
    ASSERT_TRUE(first.finished()) << "stopped at step " << first.next;
    Script second;
    second.steps = {until_shown("Datei")};
    AppRun again;
    run_app_window(again, scripted_services(devices, &host_starts), second, true);
    ASSERT_TRUE(again.result) << again.result.error();
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(data);
    EXPECT_TRUE(second.finished()) << "the menus start in German";
}

TEST(RealWindow, PlayOnTheAlsaDeviceSoundsTheScore) {
    if (!has_display()) GTEST_SKIP() << "no display";
    constexpr std::size_t kept_frames = 48000 * 3;
    test_support::FifoReader reader(redirected_pcm.fifo(), kept_frames * 2 * 4, test_support::FifoReader::Start::held);
    shell::AppServices services;
    services.start_session = shell::product_session_starter();
    services.audio_host = [] { return std::shared_ptr<device::AudioHost>(device::make_alsa_host()); };
    std::vector<std::string> statuses;
    std::shared_ptr<const player::PreparedScore> score;
    auto note_status = [&](FrameProbe& probe) {
        for (const char* status : {"Preparing", "Ready", "Playing"}) {
            const std::string label = std::string("Acoustic drums  \u00b7  ") + status;
            if (find_node(probe, label) && (statuses.empty() || statuses.back() != status)) statuses.push_back(status);
        }
    };
    AppRun* current = nullptr;
    Script script;
    script.steps = {
        until_session_ready(current),
        // A new take keeps the worker busy for a while: the status reads "Preparing" until it is ready.
        click("Performance"),
        until_shown("New take"),
        click("New take"),
        [&](FrameProbe&) {
            return !current->app->player->session->busy() && !statuses.empty() && statuses.back() == "Ready";
        },
        click("Performance"),
        until_shown("Play"),
        click("Play"),
        [&](FrameProbe&) {
            if (!current->app->player->output_level->playing()) return false;
            score = current->app->player->session->score();
            reader.release();
            return true;
        },
        [&](FrameProbe&) { return !statuses.empty() && statuses.back() == "Playing"; },
        [&](FrameProbe&) { return reader.wait_for_bytes(); },
    };
    script.on_stop = [&reader] { reader.release(); };  // a held reader would block the output's teardown
    script.every_frame = note_status;
    AppRun run;
    current = &run;
    run_app_window(run, services, script);
    ASSERT_TRUE(run.result) << run.result.error();
    std::string seen;
    for (const std::string& status : statuses) seen += status + " ";
    ASSERT_TRUE(script.finished()) << "stopped at step " << script.next << " after statuses " << seen;
    ASSERT_NE(score, nullptr);
    // The worker's preparations (the opening take for the device's engine, the new take) show as
    // "Preparing"; a quick one may fall between two frames, so only their order is checked.
    const auto preparing = std::find(statuses.begin(), statuses.end(), "Preparing");
    EXPECT_NE(preparing, statuses.end()) << seen;
    EXPECT_LT(preparing - statuses.begin(), std::find(statuses.begin(), statuses.end(), "Playing") - statuses.begin())
        << seen;
    EXPECT_EQ(statuses.back(), "Playing") << seen;

    const std::vector<std::uint8_t> bytes = reader.kept();
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    std::size_t first = 0;
    while (first < samples.size() && samples[first] == 0.0f) ++first;
    ASSERT_LT(first, samples.size()) << "the stream turned non-silent";
    first -= first % 2;
    const std::vector<float> played(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end());
    std::vector<test_support::NoteStart> notes = test_support::note_start_frames(*score, 48000, played.size() / 2);
    ASSERT_FALSE(notes.empty());
    const std::size_t lead = notes.front().frame;  // playback's first sound is the score's first note
    for (test_support::NoteStart& note : notes) note.frame -= std::min(note.frame, lead);
    const std::vector<std::size_t> onsets = test_support::find_onsets(played, 48000);
    EXPECT_EQ(test_support::onsets_away_from_notes(onsets, notes, 240), std::vector<std::size_t>{});
    EXPECT_TRUE(test_support::loud_notes_without_onset(onsets, notes, 80, 240, 48000).empty());
}

// The product's client, with what each pass of the main UI was given recorded.
class RecordingClient final : public WindowClient {
public:
    explicit RecordingClient(std::unique_ptr<WindowClient> product) : product_(std::move(product)) {}
    void logic(ui::Context& context) override { product_->logic(context); }
    void draw(ui::Region& root) override {
        const ui::Interaction& seen = root.context().interaction();
        events.insert(events.end(), seen.events().begin(), seen.events().end());
        pointer = seen.pointer();
        primary_down = seen.primary_down();
        product_->draw(root);
    }
    ClearColour clear_colour() const override { return product_->clear_colour(); }
    bool handle_other_window_event(const SDL_Event& event) override {
        return product_->handle_other_window_event(event);
    }

    std::vector<ui::InputEvent> events;
    std::optional<ui::Vec2> pointer;
    bool primary_down = false;

private:
    std::unique_ptr<WindowClient> product_;
};

// The App with an insert host whose slot holds the editor fixture, its embedded editor open, so the
// companion-editor window opens beside the main one at the first frame.
class CompanionWindow : public vst3fixture::FixturePlugInTest {
protected:
    void SetUp() override {
        if (!has_display()) GTEST_SKIP() << "no display";
        use("fixture_editor");
    }

    std::expected<void, std::string> run(Script& script) {
        int host_starts = 0;
        shell::AppServices services = scripted_services(no_audio_device(), &host_starts);
        return run_native_window(
            {.title = "Tarvel", .app_id = "com.morveksoftware.tarvel"}, {},
            [&](ui::Context& context) -> std::expected<std::unique_ptr<WindowClient>, std::string> {
                auto app = shell::create_app(context, shell::tarvel_identity, {}, services);
                if (!app) return std::unexpected(app.error());
                auto slot = std::make_unique<player::InsertSlot>(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel",
                                                                 player::plugin_editor_host((*app)->repaint));
                if (player::install_insert(*slot, loaded.descriptor, nullptr) != player::InsertStatus::done ||
                    player::open_insert_editor(*slot, 1.0f) != player::InsertStatus::done) {
                    return std::unexpected("the fixture's editor did not open");
                }
                this->slot = slot.get();
                (*app)->insert_host = std::make_unique<shell::SlotInsertHost>(std::move(slot), *(*app)->player,
                                                                              std::make_shared<DismissedDialogs>());
                auto client = std::make_unique<RecordingClient>(shell::app_window_client(std::move(*app)));
                recorded = client.get();
                return client;
            },
            std::ref(script));
    }

    // The SDL window the viewport opened, found by its title.
    static SDL_Window* companion_window(FrameProbe& probe) {
        for (Uint32 id = 1; id < 64; ++id) {
            SDL_Window* window = SDL_GetWindowFromID(id);
            if (id != probe.sdl_window_id() && window != nullptr &&
                std::strcmp(SDL_GetWindowTitle(window), "Fixture Gain") == 0) {
                return window;
            }
        }
        return nullptr;
    }

    bool echoed(std::uint32_t kind) {
        for (const auto& echo : control->echoes()) {
            if (echo.kind == kind) return true;
        }
        return false;
    }

    player::InsertSlot* slot = nullptr;
    RecordingClient* recorded = nullptr;
};

void push(SDL_Event event) { SDL_PushEvent(&event); }

SDL_Event window_event(Uint32 window, SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = window;
    return e;
}

// Every kind of input the companion window takes, as SDL would deliver it there; the button stays down.
void push_companion_input(Uint32 window) {
    push_mouse_to(window, SDL_MOUSEMOTION, {30, 20});
    push_mouse_to(window, SDL_MOUSEBUTTONDOWN, {30, 20});
    SDL_Event e{};
    e.wheel.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window;
    e.wheel.y = 1;
    e.wheel.preciseY = 1.0f;
    push(e);
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        e = {};
        e.key.type = type;
        e.key.windowID = window;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = SDLK_TAB;
        push(e);
    }
    e = {};
    e.text.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "a");
    push(e);
    push(window_event(window, SDL_WINDOWEVENT_FOCUS_GAINED));
}

TEST_F(CompanionWindow, ItsInputGoesToTheEditorAndItsCloseClosesOnlyTheEditor) {
    Uint32 companion = 0;
    SDL_Cursor* main_cursor = nullptr;
    std::vector<ui::InputEvent> main_saw;
    std::optional<ui::Vec2> main_pointer;
    bool main_primary_down = false;
    bool closed_by_window = true;
    Script script;
    script.give_up_after_seconds = 30.0;
    script.on_stop = [&] { closed_by_window = false; };
    script.steps = {
        [&](FrameProbe& probe) {
            SDL_Window* window = companion_window(probe);
            if (window == nullptr) return false;
            companion = SDL_GetWindowID(window);
            SDL_WarpMouseGlobal(2, 2);  // away from both windows: no crossing comes from the real pointer
            return true;
        },
        pause(0.2),
        [&](FrameProbe& probe) {
            push_mouse(probe, SDL_MOUSEMOTION, {150, 400});
            return true;
        },
        [&](FrameProbe&) {
            if (recorded->pointer != ui::Vec2{150, 400} || SDL_GetMouseFocus() != nullptr) return false;
            main_cursor = SDL_GetCursor();  // the main UI's, applied while no window has the pointer
            recorded->events.clear();
            return true;
        },
        // The real pointer into the companion window, then the rest as pushed events.
        [&](FrameProbe&) {
            SDL_WarpMouseInWindow(SDL_GetWindowFromID(companion), 40, 30);
            push_companion_input(companion);
            return true;
        },
        [&](FrameProbe&) {
            using namespace vst3::surface_event;
            return echoed(kPointerMoved) && echoed(kButtonPressed) && echoed(kWheel) && echoed(kKeyPressed) &&
                   echoed(kKeyReleased) && echoed(kText) && SDL_GetMouseFocus() == SDL_GetWindowFromID(companion);
        },
        // The fixture sets a hand cursor on the press; the main UI leaves it while the pointer is there.
        [&](FrameProbe&) { return SDL_GetCursor() != main_cursor; },
        [&](FrameProbe&) {
            // The button is still held in the companion window; the main UI must not think so.
            main_saw = recorded->events;
            main_pointer = recorded->pointer;
            main_primary_down = recorded->primary_down;
            push_mouse_to(companion, SDL_MOUSEBUTTONUP, {30, 20});
            return true;
        },
        [&](FrameProbe&) { return echoed(vst3::surface_event::kButtonReleased); },
        [&](FrameProbe&) {
            push(window_event(companion, SDL_WINDOWEVENT_CLOSE));
            return true;
        },
        [&](FrameProbe&) { return SDL_GetWindowFromID(companion) == nullptr && !slot->embedded_editor; },
        pause(0.4),  // the program keeps running without its companion
        [&](FrameProbe& probe) {
            push(window_event(probe.sdl_window_id(), SDL_WINDOWEVENT_CLOSE));
            return true;
        },
        [](FrameProbe&) { return false; },  // only the main window's close ends the run now
    };
    const std::expected<void, std::string> result = run(script);
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(script.next, script.steps.size() - 1) << "stopped at step " << script.next;
    EXPECT_TRUE(closed_by_window) << "the main window's close ended the run";
    EXPECT_TRUE(main_saw.empty()) << main_saw.size() << " of the companion's events reached the main UI";
    EXPECT_EQ(main_pointer, (ui::Vec2{150, 400})) << "the main UI's pointer stays where its own window put it";
    EXPECT_FALSE(main_primary_down) << "a press in the companion window holds no button in the main UI";
    bool removed = false;
    for (const auto& call : control->editor_journal()) removed |= std::string_view(call.name) == "removed";
    EXPECT_TRUE(removed) << "closing the companion window closed the editor";
}

// A click as a person's hand makes it, through the X server: the pointer onto what the accessibility
// record calls `label`, a moment for the window to see it there, then a press and release.
std::function<bool(FrameProbe&)> hand_click(std::string label) {
    using Clock = std::chrono::steady_clock;
    return [label = std::move(label), moved = std::optional<Clock::time_point>()](FrameProbe& probe) mutable {
        if (!moved) {
            const std::optional<ui::AccessNode> node = find_node(probe, label);
            if (!node) return false;
            int left = 0, top = 0;
            SDL_GetWindowPosition(SDL_GetWindowFromID(probe.sdl_window_id()), &left, &top);
            move_pointer(left + static_cast<int>(node->rect.center().x), top + static_cast<int>(node->rect.center().y));
            moved = Clock::now();
            return false;
        }
        if (Clock::now() - *moved < std::chrono::milliseconds(80)) return false;
        click_pointer_button(1);
        return true;
    };
}

// The pointer through the X server to a point of the window.
std::function<bool(FrameProbe&)> hand_move(ui::Vec2 at) {
    return [at](FrameProbe& probe) {
        int left = 0, top = 0;
        SDL_GetWindowPosition(SDL_GetWindowFromID(probe.sdl_window_id()), &left, &top);
        move_pointer(left + static_cast<int>(at.x), top + static_cast<int>(at.y));
        return true;
    };
}

// The first image dimmed, with the pixels where the second differs in magenta: where to look.
ui::Image difference_picture(const ui::Image& a, const ui::Image& b) {
    ui::Image out = a;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const ui::Color32 p = a.pixels[i];
        out.pixels[i] = p == b.pixels[i]
                            ? ui::Color32{static_cast<std::uint8_t>(p.r / 3), static_cast<std::uint8_t>(p.g / 3),
                                          static_cast<std::uint8_t>(p.b / 3), 255}
                            : ui::Color32{255, 0, 255, 255};
    }
    return out;
}

// Every frame drawn from what changed since the last one equals the same frame drawn whole, through
// a person's ordinary use: each menu and the style drawer opened and closed, the pointer over the
// stage, a few seconds of playing, another language and its menus.
TEST(RealWindow, EveryPartlyRedrawnFrameEqualsTheWholeRedraw) {
    if (!has_display()) GTEST_SKIP() << "no display";
    shell::AppServices services;
    services.start_session = shell::product_session_starter();
    services.audio_host = real_time_fake_audio_host;
    std::uint64_t compared = 0, frames_differing = 0, screens_differing = 0;
    int most_differing = 0;
    std::string during;
    ui::Image worst_shown, worst_whole, last_shown;
    AppRun* current = nullptr;
    auto queue = std::make_shared<StepQueue>();
    const auto step = [&](std::string what, std::function<bool(FrameProbe&)> f) {
        queue->todo.push_back([&during, what = std::move(what), f = std::move(f)](FrameProbe& probe) mutable {
            during = what;
            return f(probe);
        });
    };
    const auto open_and_close = [&](const std::string& opener) {
        step("opening " + opener, hand_click(opener));
        step("opening " + opener, pause(0.4));
        step("closing " + opener, hand_click(opener));
        step("closing " + opener, pause(0.3));
    };
    Script script;
    script.give_up_after_seconds = 120.0;
    script.every_frame = [&](FrameProbe& probe) {
        ++compared;
        last_shown = probe.read_pixels();
        const ui::Image whole = probe.read_whole_redraw();
        const ui::Rect all{{0, 0}, {static_cast<float>(whole.width), static_cast<float>(whole.height)}};
        // The window shows only the parts that changed: what the server holds must be the frame too.
        const ui::Image on_screen = grab_sdl_window(probe.sdl_window_id(), whole.width, whole.height);
        ASSERT_EQ(on_screen.width, whole.width) << "the window could not be read from the server";
        const int on_screen_differing = changed_in(on_screen, whole, all);
        if (on_screen_differing > 0 && ++screens_differing == 1) {
            ADD_FAILURE() << on_screen_differing << " pixels of frame " << probe.frames()
                          << " on the screen differ from its whole redraw, " << during;
            save(difference_picture(on_screen, whole), "window-partial-redraw-screen-first-difference.png");
        }
        const int differing = changed_in(last_shown, whole, all);
        if (differing == 0) return;
        if (++frames_differing == 1)
            save(difference_picture(last_shown, whole), "window-partial-redraw-first-difference.png");
        if (differing <= most_differing) return;
        most_differing = differing;
        worst_shown = last_shown;
        worst_whole = whole;
        ADD_FAILURE() << differing << " pixels of frame " << probe.frames() << " differ from its whole redraw, "
                      << during;
    };
    script.steps = {
        until_session_ready(current),
        pause(0.5),
        [&](FrameProbe& probe) {
            for (const char* title : {"File", "Edit", "Performance", "Settings", "Help"}) open_and_close(title);
            for (const ui::AccessNode& n : probe.context().interaction().access_tree()) {
                if (n.role == ui::AccessRole::combo_box) open_and_close(n.label);
            }
            const ui::Rect stage = current->instrument;
            for (int row = 0; row < 4; ++row) {
                for (int column = 0; column < 8; ++column) {
                    const ui::Vec2 at{stage.min.x + stage.width() * (column + 0.5f) / 8.0f,
                                      stage.min.y + stage.height() * (row + 0.5f) / 4.0f};
                    step("hovering the stage", hand_move(at));
                    step("hovering the stage", pause(0.08));
                }
            }
            step("playing", hand_click("Play"));
            step("playing", [&](FrameProbe&) { return current->app->player->output_level->playing(); });
            step("playing", pause(3.0));
            step("stopping", hand_click("Stop"));
            step("stopping", pause(0.3));
            step("changing the language", hand_click("Settings"));
            step("changing the language", hand_click("Language"));
            step("changing the language", hand_click("繁體中文"));
            step("changing the language", until_shown("檔案"));
            step("changing the language", pause(0.3));
            return true;
        },
        [&](FrameProbe& probe) { return queue->run(probe); },
        [&](FrameProbe&) {
            for (const char* title : {"檔案", "編輯"}) open_and_close(title);
            return true;
        },
        [&](FrameProbe& probe) { return queue->run(probe); },
    };
    AppRun run;
    current = &run;
    run_app_window(run, services, script);
    ASSERT_TRUE(run.result) << run.result.error();
    EXPECT_TRUE(script.finished()) << "stopped at step " << script.next << ", " << during;
    EXPECT_GT(compared, 100u) << "frames compared";
    EXPECT_EQ(frames_differing, 0u) << "of " << compared << " frames, the worst with " << most_differing << " pixels";
    EXPECT_EQ(screens_differing, 0u) << "of " << compared << " frames on the screen";
    std::printf("[ figure ] %llu frames compared, %llu differing, at most %d pixels; %llu differing on the screen\n",
                static_cast<unsigned long long>(compared), static_cast<unsigned long long>(frames_differing),
                most_differing, static_cast<unsigned long long>(screens_differing));
    save(last_shown, "window-partial-redraw-last-frame.png");
    if (most_differing > 0) {
        save(worst_shown, "window-partial-redraw-worst.png");
        save(worst_whole, "window-partial-redraw-worst-whole.png");
        save(difference_picture(worst_shown, worst_whole), "window-partial-redraw-worst-difference.png");
    }
}

// A person presses a button in another of the program's windows, clicks the main window's File
// title right after, then presses there again and the process gets a SIGTERM. Pointer and buttons
// come through the X server, as a person's do; the menu and the end of the run are timed.
struct PressInAnotherWindow {
    using Clock = std::chrono::steady_clock;
    std::function<SDL_Window*(FrameProbe&)> other;  // the window pressed in, once it is there
    unsigned button = 1;
    std::string screenshot;
    SDL_Window* pressed_in = nullptr;
    SDL_Window* main = nullptr;
    Clock::time_point clicked, terminated;
    double menu_ms = -1.0;
    bool ended_by_script = false;
    Script script;

    static bool point_at(SDL_Window* window, ui::Vec2 at) {
        int left = 0, top = 0;
        SDL_GetWindowPosition(window, &left, &top);
        move_pointer(left + static_cast<int>(at.x), top + static_cast<int>(at.y));
        return true;
    }

    explicit PressInAnotherWindow(std::function<SDL_Window*(FrameProbe&)> other_window, unsigned pressed,
                                  std::string picture)
        : other(std::move(other_window)), button(pressed), screenshot(std::move(picture)) {
        const auto press_there = [this] {
            return std::vector<std::function<bool(FrameProbe&)>>{
                [this](FrameProbe&) {
                    return point_at(pressed_in, {40, 30});
                },
                [this](FrameProbe&) { return SDL_GetMouseFocus() == pressed_in; },
                [this](FrameProbe&) {
                    click_pointer_button(button);
                    return true;
                },
                pause(0.2),
            };
        };
        script.give_up_after_seconds = 30.0;
        script.on_stop = [this] { ended_by_script = true; };
        script.steps = {[this](FrameProbe& probe) {
                            pressed_in = other(probe);
                            main = SDL_GetWindowFromID(probe.sdl_window_id());
                            return pressed_in != nullptr;
                        },
                        pause(0.3)};
        for (auto& step : press_there()) script.steps.push_back(std::move(step));
        for (auto& step : std::vector<std::function<bool(FrameProbe&)>>{
                 [this](FrameProbe& probe) {
                     const std::optional<ui::AccessNode> file = find_node(probe, "File");
                     return file && point_at(main, file->rect.center());
                 },
                 [this](FrameProbe&) { return SDL_GetMouseFocus() == main; }, pause(0.3),
                 [this](FrameProbe&) {
                     clicked = Clock::now();
                     click_pointer_button(1);
                     return true;
                 },
                 [this](FrameProbe& probe) {
                     if (!find_node(probe, "New performance")) return false;
                     menu_ms = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
                     save(probe.read_pixels(), screenshot);
                     return true;
                 }}) {
            script.steps.push_back(std::move(step));
        }
        for (auto& step : press_there()) script.steps.push_back(std::move(step));
        script.steps.push_back([this](FrameProbe&) {
            terminated = Clock::now();
            ::kill(::getpid(), SIGTERM);
            return true;
        });
        script.steps.push_back([](FrameProbe&) { return false; });  // only the signal ends the run now
    }

    void check(const std::expected<void, std::string>& result) {
        const double end_ms = std::chrono::duration<double, std::milli>(Clock::now() - terminated).count();
        ASSERT_TRUE(result) << result.error();
        ASSERT_EQ(script.next, script.steps.size() - 1) << "stopped at step " << script.next;
        EXPECT_FALSE(ended_by_script) << "the signal ended the run";
        // A held loop never drew the menu; the printed figure is the latency itself, which a loaded or
        // sanitized build stretches, so the bound here is the hold's, not the goal's.
        EXPECT_LT(menu_ms, 1000.0) << "the File menu showed " << menu_ms << " ms after the click";
        EXPECT_LT(end_ms, 1000.0) << "the run ended " << end_ms << " ms after the signal";
        std::printf("[ figure ] %s: File menu %.1f ms after the click; end %.1f ms after SIGTERM\n", screenshot.c_str(),
                    menu_ms, end_ms);
    }
};

// A side button the companion's editor has no use for holds nothing of the main window.
TEST_F(CompanionWindow, ASideButtonThereLeavesTheMainWindowAnswering) {
    PressInAnotherWindow person(companion_window, 9, "window-file-menu-after-companion-side-button.png");
    person.check(run(person.script));
}

// A window of the program that no client owns declines its events; a press there holds nothing.
TEST(RealWindow, APressInAWindowNobodyOwnsLeavesTheMainWindowAnswering) {
    if (!has_display()) GTEST_SKIP() << "no display";
    SDL_Window* bare = nullptr;
    PressInAnotherWindow person(
        [&](FrameProbe&) {
            if (bare == nullptr) bare = SDL_CreateWindow("Other", 0, 0, 200, 150, SDL_WINDOW_SHOWN);
            return bare;
        },
        1, "window-file-menu-after-press-in-other-window.png");
    int host_starts = 0;
    AppRun run;
    run_app_window(run, scripted_services(no_audio_device(), &host_starts), person.script);
    person.check(run.result);
}

}  // namespace
}  // namespace tarvel::window
