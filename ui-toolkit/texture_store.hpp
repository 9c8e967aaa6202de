#pragma once
// Textures of one context. Each texture keeps its CPU copy (premultiplied colours), so the software
// renderer and the tests read exactly what was uploaded; GPU renderers upload from the same copy.
// A texture lives while a handle to it lives; renderers ask for the live set every frame.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui-toolkit/geometry.hpp"

namespace tarvel::ui {

// Pixels, row-major, premultiplied colours.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Color32> pixels;
    friend bool operator==(const Image&, const Image&) = default;
};

enum class TextureFilter : std::uint8_t { linear, nearest };

// How a texture samples: magnification and minification filters, edges clamped, no mipmaps.
struct TextureOptions {
    TextureFilter magnification = TextureFilter::linear;
    TextureFilter minification = TextureFilter::linear;
    friend bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

// One uploaded texture. The id is what draw commands carry (ImGui's texture id).
struct Texture {
    std::uint64_t id = 0;
    std::string name;
    TextureOptions options;
    Image image;
    std::uint64_t generation = 0;  // bumped when the pixels are replaced in place (the font atlas)
    // The generation since which every change only added texels nothing had drawn from (glyphs put
    // into free rows of the atlas): a renderer holding this generation or a later one may keep what it
    // drew with the texture.
    std::uint64_t drawn_texels_since = 0;
};

using TextureHandle = std::shared_ptr<const Texture>;

class TextureStore {
public:
    TextureHandle load(std::string name, Image image, TextureOptions options = {});
    // Replaces the pixels of a texture the store owns (the font atlas), keeping its id.
    void replace(const TextureHandle& texture, Image image);
    // The same for new pixels that differ from the texture's only where nothing drew from it before.
    void extend(const TextureHandle& texture, Image image);
    // The same, handing back the previous pixels: a texture updated every frame reuses two buffers
    // instead of allocating one per frame. Returns the given image when the texture is not the store's.
    Image exchange(const TextureHandle& texture, Image image);
    // The textures still held by someone, in creation order.
    std::vector<TextureHandle> live() const;
    // The texture behind a draw command's id, when it still lives.
    TextureHandle find(std::uint64_t id) const;

private:
    // The store's own texture behind a handle, or null; the caller holds the lock.
    std::shared_ptr<Texture> owned(const TextureHandle& texture) const;

    mutable std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::vector<std::weak_ptr<Texture>> textures_;
};

}  // namespace tarvel::ui
