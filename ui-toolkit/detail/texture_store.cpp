/*
 * Tracks the textures handed out and changes their pixels under a mutex. The store holds weak
 * pointers, so a texture lives only as long as someone holds a handle to it. Each change raises
 * the texture's generation, and drawn_texels_since records the last one that may have altered
 * texels already drawn, which lets a reader tell a replacement from an extension.
 */
#include "ui-toolkit/texture_store.hpp"

#include <algorithm>

namespace tarvel::ui {

namespace {

// The size a texture of white ink keeps in its colour image, which holds no pixels.
Image size_of(const InkImage& ink) { return {ink.width, ink.height, {}}; }

}  // namespace

// Coverage c becomes white premultiplied by its alpha: 128 gives {128, 128, 128, 128},
// half-transparent white.
Image colours_of(const InkImage& ink) {
    Image image{ink.width, ink.height, std::vector<Color32>(ink.coverage.size())};
    for (std::size_t i = 0; i < ink.coverage.size(); ++i) {
        const std::uint8_t c = ink.coverage[i];
        image.pixels[i] = {c, c, c, c};
    }
    return image;
}

TextureHandle TextureStore::add(Texture texture) {
    std::lock_guard lock(mutex_);
    texture.id = next_id_++;
    auto added = std::make_shared<Texture>(std::move(texture));
    // Dead entries are removed only here; until the next add, the other methods skip them when
    // lock() gives null.
    std::erase_if(textures_, [](const std::weak_ptr<Texture>& t) { return t.expired(); });
    textures_.push_back(added);
    return added;
}

TextureHandle TextureStore::load(std::string name, Image image, TextureOptions options) {
    return add({0, std::move(name), options, std::move(image), {}, 0, 0});
}

TextureHandle TextureStore::load_ink(std::string name, InkImage ink, TextureOptions options) {
    Image size = size_of(ink);
    return add({0, std::move(name), options, std::move(size), std::move(ink), 0, 0});
}

// Gives write access to a texture of this store, and null for any other handle. It does not lock,
// so the caller must already hold mutex_.
std::shared_ptr<Texture> TextureStore::owned(const TextureHandle& texture) const {
    for (const auto& weak : textures_) {
        if (auto owned = weak.lock(); owned && owned == texture) return owned;
    }
    return nullptr;
}

void TextureStore::replace_texels(const TextureHandle& texture, Image image, InkImage ink) {
    std::lock_guard lock(mutex_);
    if (auto t = owned(texture)) {
        t->image = std::move(image);
        t->ink = std::move(ink);
        // Nothing drawn earlier can be kept: from generation 3, both values become 4.
        t->drawn_texels_since = ++t->generation;
    }
}

void TextureStore::extend_texels(const TextureHandle& texture, Image image, InkImage ink) {
    std::lock_guard lock(mutex_);
    if (auto t = owned(texture)) {
        const bool same_size = t->image.width == image.width && t->image.height == image.height;
        t->image = std::move(image);
        t->ink = std::move(ink);
        ++t->generation;
        // At an unchanged size the caller vouches that old texels are the same; this is not
        // checked. From generation 3 only the generation becomes 4.
        if (!same_size) t->drawn_texels_since = t->generation;
    }
}

void TextureStore::replace(const TextureHandle& texture, Image image) { replace_texels(texture, std::move(image), {}); }

void TextureStore::replace_ink(const TextureHandle& texture, InkImage ink) {
    Image size = size_of(ink);
    replace_texels(texture, std::move(size), std::move(ink));
}

void TextureStore::extend(const TextureHandle& texture, Image image) { extend_texels(texture, std::move(image), {}); }

void TextureStore::extend_ink(const TextureHandle& texture, InkImage ink) {
    Image size = size_of(ink);
    extend_texels(texture, std::move(size), std::move(ink));
}

Image TextureStore::exchange(const TextureHandle& texture, Image image) {
    std::lock_guard lock(mutex_);
    if (auto t = owned(texture)) {
        // The old image leaves through the parameter. For a texture not in this store, the caller
        // gets its own image back.
        std::swap(t->image, image);
        t->ink = {};
        t->drawn_texels_since = ++t->generation;
    }
    return image;
}

std::vector<TextureHandle> TextureStore::live() const {
    std::lock_guard lock(mutex_);
    std::vector<TextureHandle> out;
    for (const auto& weak : textures_) {
        if (auto t = weak.lock()) out.push_back(std::move(t));
    }
    return out;
}

TextureHandle TextureStore::find(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    for (const auto& weak : textures_) {
        // Locking before reading the id keeps the texture alive even if its last handle is dropped
        // meanwhile.
        if (auto t = weak.lock(); t && t->id == id) return t;
    }
    return nullptr;
}

}  // namespace tarvel::ui
