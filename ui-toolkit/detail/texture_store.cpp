#include "ui-toolkit/texture_store.hpp"

#include <algorithm>

namespace tarvel::ui {

TextureHandle TextureStore::load(std::string name, Image image, TextureOptions options) {
    std::lock_guard lock(mutex_);
    auto texture = std::make_shared<Texture>(Texture{next_id_++, std::move(name), options, std::move(image), 0, 0});
    std::erase_if(textures_, [](const std::weak_ptr<Texture>& t) { return t.expired(); });
    textures_.push_back(texture);
    return texture;
}

std::shared_ptr<Texture> TextureStore::owned(const TextureHandle& texture) const {
    for (const auto& weak : textures_) {
        if (auto owned = weak.lock(); owned && owned == texture) return owned;
    }
    return nullptr;
}

void TextureStore::replace(const TextureHandle& texture, Image image) {
    std::lock_guard lock(mutex_);
    if (auto t = owned(texture)) {
        t->image = std::move(image);
        t->drawn_texels_since = ++t->generation;
    }
}

void TextureStore::extend(const TextureHandle& texture, Image image) {
    std::lock_guard lock(mutex_);
    if (auto t = owned(texture)) {
        const bool same_size = t->image.width == image.width && t->image.height == image.height;
        t->image = std::move(image);
        ++t->generation;
        if (!same_size) t->drawn_texels_since = t->generation;
    }
}

Image TextureStore::exchange(const TextureHandle& texture, Image image) {
    std::lock_guard lock(mutex_);
    if (auto t = owned(texture)) {
        std::swap(t->image, image);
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
        if (auto t = weak.lock(); t && t->id == id) return t;
    }
    return nullptr;
}

}  // namespace tarvel::ui
