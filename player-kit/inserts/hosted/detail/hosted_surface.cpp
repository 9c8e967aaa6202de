/*
 * Shows the frames of a hosted surface inside a ui region and passes the user's input back to it.
 * Each show call brings theme and language up to date, turns a new frame into a texture, reports a
 * changed size, paints the texture or a connection status, and then forwards focus, cursor and
 * events. The view remembers what was last sent, so unchanged state is not sent again, and it
 * keeps the pointer capture between calls. Sizing has to come before input, because its scale
 * factors convert points into surface coordinates.
 */
#include "player-kit/inserts/hosted/hosted_surface.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/text.hpp"
#include "olvan-kit/chrome/window_chrome.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "player-kit/inserts/hosted/hosted_surface_rules.hpp"

namespace tarvel::player_kit {
namespace {

vst3host::EmbeddedModifiers modifiers_of(const ui::Modifiers& m) { return {m.shift, m.ctrl, m.alt, m.super}; }

// Turns a stored language byte into a usable language. The unset value follows the context's
// active language; English stands in when that is unset too, or when the byte lies beyond the
// known languages.
olvan::Language language_in_force(const ui::Context& context, std::uint8_t language) {
    if (language == static_cast<std::uint8_t>(olvan::Language::unset)) {
        const olvan::Language active = olvan::active_language(context);
        return active == olvan::Language::unset ? olvan::Language::en : active;
    }
    return language < olvan::language_count ? static_cast<olvan::Language>(language) : olvan::Language::en;
}

// Moves each edge to a whole device pixel and converts back to points, so the image does not start
// or end between pixels. At 1.5 pixels per point an edge at 10.3 is 15.45 pixels, rounds to 15 and
// comes back as 10.
ui::Rect snapped_to_pixels(ui::Rect r, float pixels_per_point) {
    auto snap = [pixels_per_point](float v) { return std::round(v * pixels_per_point) / pixels_per_point; };
    return {{snap(r.min.x), snap(r.min.y)}, {snap(r.max.x), snap(r.max.y)}};
}

bool contains(ui::Rect r, ui::Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// Another widget (a kit control or a text field) holds the keyboard focus.
bool focus_elsewhere(const ui::Interaction& in, ui::WidgetId id) {
    const std::optional<ui::WidgetId> focused = in.focused();
    return focused && *focused != id;
}

// Sends one input per Unicode scalar. When the front of the text does not decode, one byte is
// skipped and decoding starts again at the next, so a malformed byte neither loses the rest nor
// stalls the loop.
void forward_text(const ui::InputEvent& e, vst3host::FrameSurface& surface) {
    std::string_view text = e.text;
    while (!text.empty()) {
        const auto scalar = base::decode_utf8_front(text);
        if (!scalar) {
            text.remove_prefix(1);
            continue;
        }
        surface.push_input(vst3host::TextInput{scalar->scalar, modifiers_of(e.modifiers)});
        text.remove_prefix(scalar->length);
    }
}

}  // namespace

// The language is compared after it has been resolved, so a change of the context's active
// language reaches the surface even while the stored byte stays unset. The resolved language is
// returned so that the connection text can use the same one.
olvan::Language sync_surface_appearance(HostedSurfaceView& view, const ui::Context& context, std::uint8_t language,
                                        std::uint8_t control_style, vst3host::FrameSurface& surface) {
    const bool dark = olvan::resolve_ctx_theme(context).dark;
    const olvan::Language in_force = language_in_force(context, language);
    const std::uint8_t style = control_style == 3 ? 0 : control_style;
    if (view.last_dark != dark) {
        view.last_dark = dark;
        surface.push_input(vst3host::HostFinishInput{dark});
    }
    if (view.last_language != in_force) {
        view.last_language = in_force;
        surface.push_input(vst3host::HostLanguageInput{static_cast<std::uint8_t>(in_force)});
    }
    // The surface's input records carry no control style; the view keeps the one in force.
    view.last_control_style = style;
    return in_force;
}

void update_hosted_texture(HostedSurfaceView& view, ui::Context& context, const std::string& name,
                           vst3host::FrameSurface& surface) {
    if (!surface.take_frame(view.frame_counter, view.frame)) return;
    const vst3host::EmbeddedFrame& f = view.frame;
    // A frame that fails the check leaves the previous texture on screen. The check must precede
    // the conversion, which reads the pixels without looking at the buffer's length.
    if (!frame_is_drawable(f.width, f.height, f.pixels.size())) return;
    premultiply_straight_rgba(f.pixels, f.width, f.height, view.spare);
    // The first frame creates the texture and gives its pixel storage away, so the spare is reset
    // to an empty image. Later frames swap images with the texture store, and the one handed back
    // becomes the target of the next conversion, whatever its size.
    if (!view.texture) {
        view.texture = context.textures().load("olvan-hosted-" + name, std::move(view.spare), {});
        view.spare = {};
    } else {
        view.spare = context.textures().exchange(*view.texture, std::move(view.spare));
    }
}

void forward_surface_input(HostedSurfaceView& view, ui::Context& context, ui::Rect rect, const ui::Response& response,
                           ui::WidgetId layer, vst3host::FrameSurface& surface, float scale_x, float scale_y) {
    ui::Interaction& in = context.interaction();
    if (response.clicked || response.drag_started) in.request_focus(response.id);
    const bool held = response.pointer_down_on || response.dragged;

    // The surface has the keyboard when it holds the focus itself, or when no other widget does
    // and the pointer is over it, pressed on it or captured. Hovering is therefore enough to type
    // into it, but never takes keys from a text field in use.
    bool focus = false;
    if (in.focused() == response.id) {
        focus = true;
    } else if (response.hovered) {
        focus = !focus_elsewhere(in, response.id);
    } else {
        focus = (held || view.captured) && !focus_elsewhere(in, response.id);
    }
    if (focus != view.focus_sent) {
        view.focus_sent = focus;
        surface.set_view_focus(focus);
    }
    if (response.hovered || held || view.captured) {
        in.set_cursor(cursor_icon(surface.cursor()));
    }

    // Makes a position relative to the rectangle's corner and scales it: at a factor of 2, a point
    // 30 to the right of the left edge becomes 60. During a capture the result can be negative or
    // beyond the surface's size.
    auto to_surface = [&](ui::Vec2 p) { return ui::Vec2{(p.x - rect.min.x) * scale_x, (p.y - rect.min.y) * scale_y}; };
    for (const ui::InputEvent& e : in.events()) {
        switch (e.kind) {
            case ui::InputEvent::Kind::text:
                if (focus) forward_text(e, surface);
                break;
            case ui::InputEvent::Kind::key:
                if (!focus) break;
                if (const auto key = surface_key(e.key)) {
                    surface.push_input(vst3host::KeyInput{*key, e.pressed, modifiers_of(e.modifiers)});
                }
                break;
            case ui::InputEvent::Kind::pointer_moved:
                if (response.hovered || response.dragged || view.captured) {
                    const ui::Vec2 p = to_surface(e.pos);
                    surface.push_input(vst3host::PointerMovedInput{p.x, p.y, modifiers_of(e.modifiers)});
                }
                break;
            case ui::InputEvent::Kind::pointer_button: {
                // Button events carry their own position, so the layer is looked up per event. One
                // that falls on a different layer is left to that layer; a default id does not
                // block it.
                const ui::WidgetId top = in.layer_at(e.pos);
                if (top != layer && top != ui::WidgetId{}) break;
                const ui::Vec2 p = to_surface(e.pos);
                const auto button = static_cast<std::uint8_t>(e.button);
                const vst3host::ButtonInput input{button, e.pressed, p.x, p.y, modifiers_of(e.modifiers)};
                // A press counts only inside the rectangle and starts the capture, which lets the
                // matching release through even when the pointer has left. A release without a
                // capture must itself lie inside.
                if (e.pressed) {
                    if (!contains(rect, e.pos)) break;
                    view.captured = true;
                    surface.push_input(input);
                } else if (view.captured) {
                    view.captured = false;
                    surface.push_input(input);
                } else if (contains(rect, e.pos) && (response.hovered || view.pointer_inside || held)) {
                    surface.push_input(input);
                }
                break;
            }
            case ui::InputEvent::Kind::wheel:
                if (response.hovered) {
                    // The wheel offset becomes points first and surface units second: one line is
                    // 48 points, or 96 units at a factor of 2.
                    const float k = wheel_unit_points(e.wheel_unit);
                    surface.push_input(vst3host::WheelInput{scale_x * k * e.wheel.x, scale_y * k * e.wheel.y,
                                                            modifiers_of(e.modifiers)});
                }
                break;
            // Nothing is sent here, because the leave is derived after the loop, where a capture
            // can still hold it back.
            case ui::InputEvent::Kind::pointer_left:
                break;
        }
    }

    // The leave goes out once, on the change from inside to outside, and waits until a capture has
    // ended. The flag is renewed only now because the release case above needs its value from the
    // previous call.
    const bool over = response.hovered || response.pointer_down_on;
    if (!over && !view.captured && view.pointer_inside) surface.push_input(vst3host::PointerLeftInput{});
    view.pointer_inside = over || view.captured;
}

ui::Response show_hosted_surface(HostedSurfaceView& view, ui::Region& region, vst3host::FrameSurface& surface,
                                 const HostedSurfaceParams& params, bool request_focus) {
    ui::Context& context = region.context();
    const olvan::ThemeTokens theme = olvan::resolve_ui_theme(region);
    const olvan::Language language =
        sync_surface_appearance(view, context, params.language, params.control_style, surface);
    update_hosted_texture(view, context, params.name, surface);

    const float width = std::max(region.available_width(), params.minimum_size.x);
    const float height = std::max(region.available_height(), params.minimum_size.y);
    const ui::Rect rect = region.allocate(width, height);
    ui::Response response = region.interact(rect, region.id().with("hosted-surface"), {true, true, true});

    const SurfaceSizing sizing =
        surface_sizing(params.content_size, {rect.width(), rect.height()}, context.pixels_per_point());
    // Sides are whole numbers and compared exactly, the scale with a tolerance. Since the last
    // scale is stored only when sent, slow drift adds up against it until it passes 0.01 and is
    // reported.
    if (sizing.width != view.last_width || sizing.height != view.last_height ||
        std::abs(sizing.scale - view.last_scale) > 0.01f) {
        view.last_width = sizing.width;
        view.last_height = sizing.height;
        view.last_scale = sizing.scale;
        surface.set_view_size(sizing.width, sizing.height, sizing.scale);
    }

    if (!view.texture) {
        olvan::editor_connection_status(region, rect, {theme.surface, theme.text_weak, theme.accent},
                                        params.status_icon, std::string(connection_text(language)));
    } else if (region.visible()) {
        // Only the painting uses the snapped rectangle; interaction and the scale factors keep the
        // allocated one.
        region.painter().image((*view.texture)->id, snapped_to_pixels(rect, context.pixels_per_point()),
                               {{0, 0}, {1, 1}}, {255, 255, 255, 255});
    }
    // This has to precede the forwarding, which reads the focus to decide whether keys and text go
    // to the surface.
    if (request_focus) context.interaction().request_focus(response.id);
    forward_surface_input(view, context, rect, response, region.layer(), surface, sizing.scale_x, sizing.scale_y);
    return response;
}

}  // namespace tarvel::player_kit
