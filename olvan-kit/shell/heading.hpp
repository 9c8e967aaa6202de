#pragma once
// The product mark: the product's embedded PNG turned into a toolkit texture once per run, for the
// window heading and title bar. A failed decode is remembered and not tried again.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ui-toolkit/context.hpp"

namespace tarvel::olvan {

// The mark's texture, or none when the image is missing, corrupt, not 8-bit RGBA or over 512 pixels.
std::optional<ui::TextureHandle> product_mark_texture(ui::Context& context, std::string_view image_name,
                                                      std::span<const std::uint8_t> png);

}  // namespace tarvel::olvan
