/*
 * Builds print images and chooses which of their levels to draw. print_image_texture steps down
 * from level 0, halving at most three times, then finds or uploads the texture of the level where
 * it stopped. Reduced images are kept in the print image for all its users, while textures are
 * cached per context.
 */
#include "olvan-kit/primitives/print.hpp"

#include <cmath>

#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::olvan {

std::shared_ptr<PrintImage> new_print_image(std::string_view name, std::uint64_t key, ui::Image image) {
    auto print = std::make_shared<PrintImage>();
    // Kept as a view: the characters must outlive the print image.
    print->name = name;
    print->id = ui::widget_id(memory_key::print).with(name).with_number(key);
    print->image = std::make_shared<const ui::Image>(std::move(image));
    return print;
}

// An odd last column or row is dropped, so a width of 5 gives 2; print_image_texture stops before
// such sizes.
ui::Image halve_image(const ui::Image& image) {
    ui::Image half{image.width / 2, image.height / 2, {}};
    half.pixels.resize(static_cast<std::size_t>(half.width) * half.height);
    auto at = [&](int x, int y) -> const ui::Color32& {
        return image.pixels[static_cast<std::size_t>(y) * image.width + x];
    };
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            const ui::Color32 &a = at(2 * x, 2 * y), &b = at(2 * x + 1, 2 * y), &c = at(2 * x, 2 * y + 1),
                              &d = at(2 * x + 1, 2 * y + 1);
            // Premultiplied channels can be averaged separately, since a transparent pixel adds no
            // colour.
            auto mean = [](int p, int q, int r, int s) { return static_cast<std::uint8_t>((p + q + r + s + 2) >> 2); };
            half.pixels[static_cast<std::size_t>(y) * half.width + x] = {
                mean(a.r, b.r, c.r, d.r), mean(a.g, b.g, c.g, d.g), mean(a.b, b.b, c.b, d.b), mean(a.a, b.a, c.a, d.a)};
        }
    }
    return half;
}

ui::TextureHandle print_image_texture(const PrintImage& print, ui::Context& context, float image_pixels_per_point) {
    float r = image_pixels_per_point / context.pixels_per_point();
    int level = 0;
    std::shared_ptr<const ui::Image> current = print.image;
    // A ratio of 3 halves once and stops at 1.5; 8 goes to 4, 2 and 1, reaching level 3. A ratio
    // that is not finite stays at level 0.
    while (level < 3 && std::isfinite(r) && r >= 1.65f && current->width >= 2 && current->height >= 2 &&
           current->width % 2 == 0 && current->height % 2 == 0) {
        PrintImage::Level& next = print.levels[static_cast<std::size_t>(level)];
        std::call_once(next.once, [&] { next.image = std::make_shared<const ui::Image>(halve_image(*current)); });
        current = next.image;
        r /= 2.0f;
        ++level;
    }
    // The level is part of the key, so a print drawn at two sizes keeps both textures.
    ui::WidgetId key = print.id.with_number(static_cast<std::uint64_t>(level));
    if (auto cached = context.memory().get_temp<ui::TextureHandle>(key)) return *cached;
    ui::TextureHandle texture = context.textures().load(std::string(print.name), *current);
    context.memory().insert_temp(key, texture);
    return texture;
}

}  // namespace tarvel::olvan
