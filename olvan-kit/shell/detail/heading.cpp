/*
 * Turns a PNG into a toolkit texture on the first call for an image name and answers later calls
 * for that name from the context's temporary memory.
 */
#include "olvan-kit/shell/heading.hpp"

#include "olvan-kit/memory/kit_memory.hpp"
#include "olvan-kit/primitives/detail/png_decode.hpp"

namespace tarvel::olvan {

std::optional<ui::TextureHandle> product_mark_texture(ui::Context& context, std::string_view image_name,
                                                      std::span<const std::uint8_t> png) {
    using Cached = std::optional<ui::TextureHandle>;
    ui::WidgetId key = ui::widget_id_tuple(memory_key::product_mark, image_name);
    // The outer optional tells whether the name was seen before, the inner one whether it gave a
    // texture, so a remembered failure returns here as none.
    if (auto cached = context.memory().get_temp<Cached>(key)) return *cached;
    PngDecodeOptions options;
    options.max_width = 512;
    options.max_height = 512;
    options.max_pixels = 512u * 512u;
    options.accept_rgb = false;
    Cached result;
    if (auto image = decode_png(png, options))
        result = context.textures().load(std::string(image_name), std::move(*image));
    context.memory().insert_temp(key, result);
    return result;
}

}  // namespace tarvel::olvan
