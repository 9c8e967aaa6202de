#include "ui-toolkit/texture_store.hpp"

#include <algorithm>

namespace tarvel::ui {

TextureHandle TextureStore::load(std::string name, Image image, TextureOptions options) {
  std::lock_guard lock(mutex_);
  auto texture = std::make_shared<Texture>(Texture{next_id_++, std::move(name), options, std::move(image), 0});
  std::erase_if(textures_, [](const std::weak_ptr<Texture>& t) { return t.expired(); });
  textures_.push_back(texture);
  return texture;
}

void TextureStore::replace(const TextureHandle& texture, Image image) {
  std::lock_guard lock(mutex_);
  for (const auto& weak : textures_) {
    auto owned = weak.lock();
    if (owned && owned == texture) {
      owned->image = std::move(image);
      ++owned->generation;
      return;
    }
  }
}

Image TextureStore::exchange(const TextureHandle& texture, Image image) {
  std::lock_guard lock(mutex_);
  for (const auto& weak : textures_) {
    auto owned = weak.lock();
    if (owned && owned == texture) {
      std::swap(owned->image, image);
      ++owned->generation;
      return image;
    }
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
