#pragma once
// Print images: a bitmap drawn at many sizes. Up to three half-size reductions are made on demand,
// each uploaded as a texture the first time it is drawn and cached in the toolkit memory; the level
// is chosen from how many image pixels fall on one screen pixel, so a large bitmap drawn small stays
// smooth without the toolkit's own mipmaps. A print image is shared, never copied.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/texture_store.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::olvan {

struct PrintImage {
    std::string_view name;                   // the texture name of every level
    ui::WidgetId id;                         // hash of "olvan.print", the name and the creator's key
    std::shared_ptr<const ui::Image> image;  // level 0

    // Levels 1 to 3, each computed once from the level before (safe from several threads).
    struct Level {
        std::once_flag once;
        std::shared_ptr<const ui::Image> image;
    };
    mutable std::array<Level, 3> levels;
};

std::shared_ptr<PrintImage> new_print_image(std::string_view name, std::uint64_t key, ui::Image image);

// The texture to draw with, given how many level-0 pixels fall on one point of the drawn size.
ui::TextureHandle print_image_texture(const PrintImage& print, ui::Context& context, float image_pixels_per_point);

// Half the width and height; each pixel the rounded mean of a 2 × 2 block, channel by channel.
ui::Image halve_image(const ui::Image& image);

}  // namespace tarvel::olvan
