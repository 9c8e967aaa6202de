#pragma once
// The kit's progress widget: an optional caption row (label left, percentage or value text right)
// above a thin square bar. Fill mode shows a fraction that grows smoothly and falls at once; busy mode
// glides a bright band back and forth. Both are gradient meshes on the white texel.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "olvan-kit/theme/tokens.hpp"
#include "ui-toolkit/painter.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

enum class ProgressEmphasis : std::uint8_t { neutral = 0, accent = 1, success = 2, warning = 3, danger = 4 };

struct ProgressOptions {
    std::optional<std::string> label{};
    std::optional<std::string> value_text{};
    std::optional<std::string> description{};
    std::uint64_t id_source = 0;
    float fraction = 0.0f;
    float bar_height = 6.0f;
    ProgressEmphasis emphasis = ProgressEmphasis::accent;
    bool busy = false;
    bool show_percentage = false;
};

struct GradientStop {
    float position = 0.0f;
    Color32 color{};
};

// A mesh of vertices and triangle indices, drawn on the toolkit's white texel.
struct GradientMesh {
    std::vector<ui::MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
};

// The whole-number percentage shown: 100 only once the fraction reaches 1.
long long progress_percent(float fraction);
// Appends a horizontal colour ramp across `rect`; stops beyond the ends collapse onto the edges.
void add_gradient_band(GradientMesh& mesh, ui::Rect rect, std::span<const GradientStop> stops);
// The stops of a fill run of `shown` (0..1) on a bar `width` points wide.
std::vector<GradientStop> fill_stops(float shown, float width, Color32 start, Color32 emphasis, Color32 highlight);
// The stops of the busy band at glide position j (0..1; 0.5 rests in the middle).
std::vector<GradientStop> busy_stops(float j, Color32 track, Color32 emphasis, Color32 highlight);

// Paints the track and the run or band; returns the stops it drew (none: the track alone).
std::vector<GradientStop> paint_progress_bar(const ProgressOptions& options, ui::Region& region, ui::Rect bar,
                                             ui::WidgetId id, const ThemeTokens& tokens, Color32 emphasis);
ui::Response progress_bar(const ProgressOptions& options, ui::Region& region);

}  // namespace tarvel::olvan
