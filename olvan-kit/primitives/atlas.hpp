#pragma once
// An icon atlas: a PNG embedded in the program, cut into a grid of equal cells, decoded once per
// process on the first cell request (never retried after a failure) and drawn as a print image.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "olvan-kit/primitives/print.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::olvan {

struct IconAtlas {
    std::optional<std::uint32_t> row_limit;  // pixel rows read from the top; none reads the whole image
    std::string_view name;
    std::span<const std::uint8_t> png;
    std::uint32_t columns = 1;
    std::uint32_t rows = 1;

    mutable std::once_flag decode_once;
    mutable std::shared_ptr<PrintImage> decoded;  // null when decoding failed
};

// The atlas decoded under the PNG limits (64 MiB decoder memory, 4096 × 4096, 4,194,304 pixels).
std::shared_ptr<PrintImage> decode_atlas_png(const IconAtlas& atlas);

// A cell's texture and its texture-coordinate rectangle (fractions of the whole image, inset by
// `inset` texels); none for a bad index or inset or an atlas that did not decode.
std::optional<std::pair<ui::TextureHandle, ui::Rect>> atlas_cell_uv(const IconAtlas& atlas, ui::Context& context,
                                                                    std::uint32_t cell, float inset,
                                                                    float image_pixels_per_point);

}  // namespace tarvel::olvan
