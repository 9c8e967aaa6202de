#pragma once
// A UI region: a rectangle of a frame with its clip rectangle, enabled flag, opacity, style snapshot
// and tags. Regions nest as a stack (each knows its parent); a tag set on a region applies to it and
// everything nested in it, is looked up outwards, and ends with the region. A child must not
// outlive its parent.

#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/interaction.hpp"
#include "ui-toolkit/painter.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::ui {

class Region {
public:
    // A root region of a frame painting into an ImGui draw list (null: record-only or nothing).
    Region(Context& context, Rect rect, ImDrawList* draw_list, WidgetId id = widget_id("root"));

    // A region nested in this one: clip narrowed to the rectangle, everything else inherited.
    Region child(Rect rect, std::string_view id_text = {}) const;
    // The same with an id of its own making.
    Region child_with_id(Rect rect, WidgetId id) const;

    // A region nested in this one that draws on another layer (a popup's own draw list and clip).
    Region on_layer(Rect rect, ImDrawList* draw_list, WidgetId layer) const;

    Context& context() const { return *context_; }
    Rect rect() const { return rect_; }
    Rect clip_rect() const { return clip_; }
    bool enabled() const { return enabled_; }
    float opacity() const { return opacity_; }
    WidgetId id() const { return id_; }
    const std::shared_ptr<const KitStyle>& style() const { return style_; }
    const Region* parent() const { return parent_; }

    // The popup this region draws on (0: the window's root layer).
    WidgetId layer() const { return layer_; }
    void set_layer(WidgetId layer) { layer_ = layer; }
    // An invisible region (a popup's sizing pass) lays out and measures but paints and senses nothing.
    bool visible() const { return !invisible_; }
    void set_invisible() { invisible_ = true; }

    // Top-down layout: the next rectangle starts at the cursor, `spacing` below the previous one.
    Rect allocate(float width, float height);
    float available_width() const { return std::max(0.0f, rect_.max.x - cursor_.x); }
    float available_height() const { return std::max(0.0f, rect_.max.y - cursor_.y); }
    Vec2 cursor() const { return cursor_; }
    void set_spacing(float spacing) { spacing_ = spacing; }
    // The bottom-right corner of everything allocated so far (the region's own corner when nothing).
    Vec2 content_max() const { return content_max_; }

    // The widget's response this frame; nothing is sensed in a disabled or invisible region.
    Response interact(Rect rect, WidgetId id, Sense sense) const;

    void set_enabled(bool enabled) { enabled_ = enabled && (!parent_ || parent_->enabled_); }
    void multiply_opacity(float k) { opacity_ *= k; }
    void set_opacity(float opacity) { opacity_ = opacity; }
    void set_clip(Rect clip) { clip_ = clip_.intersect(clip); }
    void set_style(std::shared_ptr<const KitStyle> style) { style_ = std::move(style); }

    template <class T>
    void set_tag(std::string key, T value) {
        for (auto& [k, v] : tags_) {
            if (k == key) {
                v = std::move(value);
                return;
            }
        }
        tags_.emplace_back(std::move(key), std::any(std::move(value)));
    }

    // The tag's value on this region or the nearest enclosing one that carries it with type T.
    template <class T>
    const T* find_tag(std::string_view key) const {
        for (const Region* r = this; r; r = r->parent_) {
            for (const auto& [k, v] : r->tags_) {
                if (k == key) {
                    if (const T* value = std::any_cast<T>(&v)) return value;
                }
            }
        }
        return nullptr;
    }

    // The region's painter; with a log, shapes are also recorded there.
    Painter painter(ShapeLog* log = nullptr) const;

private:
    Context* context_;
    const Region* parent_ = nullptr;
    Rect rect_;
    Rect clip_;
    bool enabled_ = true;
    float opacity_ = 1.0f;
    WidgetId id_;
    std::shared_ptr<const KitStyle> style_;
    ImDrawList* draw_list_;
    WidgetId layer_{};
    bool invisible_ = false;
    Vec2 cursor_{};
    Vec2 content_max_{};
    float spacing_ = 0.0f;
    bool allocated_ = false;
    std::vector<std::pair<std::string, std::any>> tags_;
};

}  // namespace tarvel::ui
