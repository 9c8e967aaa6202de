#pragma once
// Textures of one context. Each texture keeps its CPU copy (premultiplied colours, or white ink's
// coverage), so the software renderer and the tests read exactly what was uploaded; GPU renderers
// upload from the same copy.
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

// White ink, one byte of coverage a texel, row-major: every channel of a texel's premultiplied colour
// equals its coverage (the font atlas). A quarter of the memory of the same texels as colours.
struct InkImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
    friend bool operator==(const InkImage&, const InkImage&) = default;
};

// The premultiplied colours of white ink.
Image colours_of(const InkImage& ink);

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
    Image image;  // the colours; a texture of white ink keeps only its size here, its texels in `ink`
    InkImage ink;
    std::uint64_t generation = 0;  // bumped when the pixels are replaced in place (the font atlas)
    // The generation since which every change only added texels nothing had drawn from (glyphs put
    // into free rows of the atlas): a renderer holding this generation or a later one may keep what it
    // drew with the texture.
    std::uint64_t drawn_texels_since = 0;

    bool is_white_ink() const { return !ink.coverage.empty(); }
    // The premultiplied colours, however the texels are kept.
    Image colours() const { return is_white_ink() ? colours_of(ink) : image; }
    // Hands each texel's premultiplied colour to `take`, row-major, without a copy of the texels:
    // for a reader that converts them anyway (a software mirror, an upload in another format).
    template <class Take>
    void for_each_colour(Take&& take) const {
        if (!is_white_ink()) {
            for (const Color32& c : image.pixels) take(c);
            return;
        }
        for (const std::uint8_t c : ink.coverage) take(Color32{c, c, c, c});
    }
};

using TextureHandle = std::shared_ptr<const Texture>;

class TextureStore {
public:
    TextureHandle load(std::string name, Image image, TextureOptions options = {});
    TextureHandle load_ink(std::string name, InkImage ink, TextureOptions options = {});
    // Replaces the pixels of a texture the store owns (the font atlas), keeping its id.
    void replace(const TextureHandle& texture, Image image);
    void replace_ink(const TextureHandle& texture, InkImage ink);
    // The same for new pixels that differ from the texture's only where nothing drew from it before.
    void extend(const TextureHandle& texture, Image image);
    void extend_ink(const TextureHandle& texture, InkImage ink);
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
    TextureHandle add(Texture texture);
    void replace_texels(const TextureHandle& texture, Image image, InkImage ink);
    void extend_texels(const TextureHandle& texture, Image image, InkImage ink);

    mutable std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::vector<std::weak_ptr<Texture>> textures_;
};

}  // namespace tarvel::ui
