/*
 * Decodes an atlas's PNG into a print image and answers a cell number with the texture and
 * rectangle to draw. Cell and inset are checked before the once flag is used, so a bad request
 * never starts the decode. The rectangle is measured on level 0 but given in fractions, so it also
 * fits the reduced level the texture may come from.
 */
#include "olvan-kit/primitives/atlas.hpp"

#include <cmath>

#include "olvan-kit/primitives/detail/png_decode.hpp"

namespace tarvel::olvan {

std::shared_ptr<PrintImage> decode_atlas_png(const IconAtlas& atlas) {
    PngDecodeOptions options;
    options.expand_to_8_bit = true;
    options.max_width = 4096;
    options.max_height = 4096;
    options.max_pixels = 4'194'304;
    options.row_limit = atlas.row_limit;
    std::optional<ui::Image> image = decode_png(atlas.png, options);
    if (!image) return nullptr;
    // The key names these bytes and this decoded size, so two atlases never share textures.
    ui::WidgetId key =
        ui::WidgetId{reinterpret_cast<std::uintptr_t>(atlas.png.data())}
            .with_number(atlas.png.size())
            .with_number((static_cast<std::uint64_t>(image->width) << 32) | static_cast<std::uint32_t>(image->height));
    return new_print_image(atlas.name, key.value, std::move(*image));
}

std::optional<std::pair<ui::TextureHandle, ui::Rect>> atlas_cell_uv(const IconAtlas& atlas, ui::Context& context,
                                                                    std::uint32_t cell, float inset,
                                                                    float image_pixels_per_point) {
    std::uint32_t cells = 0;
    // A grid with zero columns or rows has 0 cells and refuses each index here, before the
    // divisions below.
    if (__builtin_mul_overflow(atlas.columns, atlas.rows, &cells) || cell >= cells) return std::nullopt;
    if (!(inset == 0.0f || (inset > 0.0f && std::isfinite(inset)))) return std::nullopt;
    std::call_once(atlas.decode_once, [&] { atlas.decoded = decode_atlas_png(atlas); });
    if (!atlas.decoded) return std::nullopt;
    const ui::Image& image = *atlas.decoded->image;
    double w = image.width, h = image.height;
    double cw = w / atlas.columns, ch = h / atlas.rows;
    // Half a cell or more of inset would leave an empty or flipped rectangle.
    if (2.0 * inset >= std::min(cw, ch)) return std::nullopt;
    double column = cell % atlas.columns, row = cell / atlas.columns;
    ui::TextureHandle texture = print_image_texture(*atlas.decoded, context, image_pixels_per_point);
    // In a 4 × 2 grid on 40 × 20 pixels, cell 6 is column 2, row 1; an inset of 1 gives x from
    // 21/40 to 29/40 and y from 11/20 to 19/20.
    ui::Rect uv{{static_cast<float>((column * cw + inset) / w), static_cast<float>((row * ch + inset) / h)},
                {static_cast<float>((column * cw + cw - inset) / w), static_cast<float>((row * ch + ch - inset) / h)}};
    return std::pair{std::move(texture), uv};
}

}  // namespace tarvel::olvan
