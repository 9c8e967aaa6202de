/*
 * Applies texture sets and frees to the renderer, giving each change that may alter drawn layers a
 * new generation number. Whole images replace a texture and positioned ones patch it in place. The
 * numbers come from one rising counter, so a key that is freed and set again does not get an old
 * number back.
 */
#include <limits>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "raster-kit/renderer/renderer.hpp"
#include "raster-kit/surface/fatal_text.hpp"

namespace tarvel::raster {

namespace {

// Writes the patch row by row at (y + r) × stored width + (x + c); false when the key has no texture.
bool patch_texture(RasterRenderer& renderer, const TextureSet& entry, PatchPosition at) {
    const auto found = renderer.textures.find(entry.key);
    if (found == renderer.textures.end()) return false;
    RasterTexture& texture = found->second;
    for (std::size_t r = 0; r < entry.image.height; ++r) {
        for (std::size_t c = 0; c < entry.image.width; ++c) {
            const auto row = base::checked_add(at.y, r);
            const auto column = base::checked_add(at.x, c);
            const auto start = row ? base::checked_mul(*row, texture.width) : std::nullopt;
            const auto index = start && column ? base::checked_add(*start, *column) : std::nullopt;
            // Each sum and product is checked, so a huge position stops here instead of wrapping
            // round to a valid index.
            if (!index || *index >= texture.pixels.size()) base::invariant_failure(fatal_text::texture_index);
            const Pixel p = entry.image.pixels[r * entry.image.width + c];
            texture.pixels[*index] = renderer.swap_rb ? swap_red_blue(p) : p;
        }
    }
    texture.options = entry.options;
    // Refreshed because the patch may have overwritten pixel 0.
    texture.first_pixel = texture.pixels[0];
    return true;
}

void take_generation(RasterRenderer& renderer, const TextureKey& key) {
    if (renderer.generation_counter == std::numeric_limits<std::uint64_t>::max()) {
        base::invariant_failure(fatal_text::generations_exhausted);
    }
    renderer.texture_generations[key] = ++renderer.generation_counter;
}

}  // namespace

void apply_texture_delta(RasterRenderer& renderer, std::span<const TextureSet> set) {
    for (const TextureSet& entry : set) {
        const auto area = base::checked_mul(entry.image.width, entry.image.height);
        // Checked before this entry is stored, as the patch loop indexes its pixels by width and
        // height.
        if (!area || *area != entry.image.pixels.size()) base::invariant_failure(fatal_text::image_size_mismatch);
        const bool known = renderer.texture_generations.contains(entry.key);
        if (entry.position) {
            // A patch for an absent texture is skipped and uses up no generation.
            if (!patch_texture(renderer, entry, *entry.position)) continue;
        } else {
            if (entry.image.pixels.empty()) base::invariant_failure(fatal_text::empty_image);
            renderer.textures.insert_or_assign(entry.key,
                                               make_raster_texture(entry.image, entry.options, renderer.swap_rb));
        }
        // keeps_sampled_texels is honoured only for a key that already has a generation; a new or
        // freed key takes one regardless.
        if (!(known && entry.keeps_sampled_texels)) take_generation(renderer, entry.key);
    }
}

void free_textures(RasterRenderer& renderer, std::span<const TextureKey> keys) {
    for (const TextureKey& key : keys) {
        renderer.textures.erase(key);
        renderer.texture_generations.erase(key);
    }
}

}  // namespace tarvel::raster
