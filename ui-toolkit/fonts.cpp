/*
 * Keeps fonts and families, and bakes them into one ImGui atlas whose texture lives in the texture
 * store. Adding a font, a new code point or another set of sizes only marks the registry dirty;
 * build() then bakes everything anew. resolve() looks up the fonts that the last bake left behind,
 * so it finds none before the first one. Text enters through next_codepoint(), which turns UTF-8
 * into the code points that the glyph set collects.
 */
#include "ui-toolkit/fonts.hpp"

#include <imgui.h>
#include <imgui_freetype.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "base-core/embedded.hpp"

TARVEL_EMBEDDED(tarvel_font_dejavu_sans)
TARVEL_EMBEDDED(tarvel_font_dejavu_sans_mono)

namespace tarvel::ui {
namespace {

const std::vector<FontDefinition>& default_fonts() {
  // Built on first use and never changed, so pointers to its entries stay good for the rest of the
  // run.
  static const std::vector<FontDefinition> fonts{
      {"DejaVuSans", base::embedded_bytes(tarvel_font_dejavu_sans, tarvel_font_dejavu_sans_size), 0,
       {{FontFamily::proportional(), FontPriority::back}}},
      {"DejaVuSansMono", base::embedded_bytes(tarvel_font_dejavu_sans_mono, tarvel_font_dejavu_sans_mono_size), 0,
       {{FontFamily::monospace(), FontPriority::back}}},
  };
  return fonts;
}

// One font that FreeType cannot open would fail the whole bake, so each is tried on its own first.
bool freetype_opens(const FontDefinition& font) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Memory_Face(library, font.bytes.data(), static_cast<FT_Long>(font.bytes.size()), font.face_index,
                               &face) == 0;
  if (ok) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

// ImGui copies the bytes of every font config it does not own, which for a large fallback face
// merged into several families at several sizes costs hundreds of megabytes. The registry's bytes
// outlive the atlas, so each config borrows them: added as owned (no copy), then marked as not
// owned (never freed by the atlas).
ImFont* add_borrowed_font(ImFontAtlas& atlas, const FontDefinition& font, float pixels, bool merge,
                          const ImWchar* ranges) {
  ImFontConfig config;
  config.FontData = const_cast<std::uint8_t*>(font.bytes.data());
  config.FontDataSize = static_cast<int>(font.bytes.size());
  config.FontDataOwnedByAtlas = true;
  config.FontNo = font.face_index;
  config.SizePixels = pixels;
  config.GlyphRanges = ranges;
  config.MergeMode = merge;
  config.PixelSnapH = true;
  ImFont* added = atlas.AddFont(&config);
  // Must directly follow AddFont, while the last config in the list is still the one just added.
  atlas.ConfigData.back().FontDataOwnedByAtlas = false;
  return added;
}

}  // namespace

// The text must not be empty. The top bits of the first byte give the length, and each later byte
// adds six bits: E2 88 9E has length 3, keeps 2 from the lead, then makes 0x88 and finally 0x221E.
// A broken sequence drops one byte only, so decoding picks up again at the next one and a loop
// over the text always ends.
char32_t next_codepoint(std::string_view& text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || length > text.size()) {
    text.remove_prefix(1);
    return length == 0 && lead < 0x80 ? lead : U'\uFFFD';
  }
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      text.remove_prefix(1);
      return U'\uFFFD';
    }
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  text.remove_prefix(length);
  return cp;
}

FontRegistry::FontRegistry() {
  for (const auto& font : default_fonts()) add_font(font);
  for (char32_t c = 0x20; c < 0x7F; ++c) glyphs_.insert(c);
  for (char32_t c = 0xA0; c < 0x100; ++c) glyphs_.insert(c);
  glyphs_.insert(0x2026);  // ImGui's ellipsis
  glyphs_.insert(0xFFFD);
}

void FontRegistry::add_font(FontDefinition font) {
  for (const auto& placement : font.placements) {
    auto& names = families_[key_of(placement.family)];
    // Taking the name out first keeps it in the list once and lets a second registration move it
    // to the other end.
    std::erase(names, font.name);
    if (placement.priority == FontPriority::front) names.insert(names.begin(), font.name);
    else names.push_back(font.name);
  }
  std::erase_if(fonts_, [&](const FontDefinition& f) { return f.name == font.name; });
  // The new definition may bring other bytes under the same name, so the remembered FreeType
  // result no longer holds.
  openable_.erase(font.name);
  // Moved last, since the steps above still read the name. Changing this vector invalidates
  // pointers that font() has returned.
  fonts_.push_back(std::move(font));
  dirty_ = true;
}

bool FontRegistry::has_family(const FontFamily& family) const {
  auto it = families_.find(key_of(family));
  return it != families_.end() && !it->second.empty();
}

std::vector<std::string> FontRegistry::family_fonts(const FontFamily& family) const {
  auto it = families_.find(key_of(family));
  return it == families_.end() ? std::vector<std::string>{} : it->second;
}

const FontDefinition* FontRegistry::font(std::string_view name) const {
  for (const auto& f : fonts_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::vector<std::string> FontRegistry::default_proportional_names() { return {"DejaVuSans"}; }

const FontDefinition* FontRegistry::default_font(std::string_view name) {
  for (const auto& f : default_fonts()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

void FontRegistry::add_glyphs(std::string_view utf8) {
  while (!utf8.empty()) {
    char32_t c = next_codepoint(utf8);
    // The range is tested first, so a code point above 0xFFFF is neither stored nor a cause for a
    // new bake.
    if (c <= 0xFFFF && glyphs_.insert(c).second) dirty_ = true;
  }
}

void FontRegistry::set_baked_sizes(std::vector<float> sizes) {
  // resolve() takes the first size that is large enough, which needs ascending order, and it
  // counts on at least one entry. So {18, 14, 14} becomes {14, 18}, and an empty list becomes
  // {14}.
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  if (sizes.empty()) sizes.push_back(14.0f);
  if (sizes != sizes_) dirty_ = true;
  sizes_ = std::move(sizes);
}

void FontRegistry::note_missing(char32_t codepoint) {
  // Only code points never asked for: a glyph that no font holds must not rebuild every frame.
  if (codepoint <= 0xFFFF && glyphs_.insert(codepoint).second) dirty_ = true;
}

bool FontRegistry::build(ImFontAtlas& atlas, TextureStore& textures, float pixels_per_point) {
  atlas.Clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  atlas.TexDesiredWidth = 4096;
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  // Clearing the atlas destroyed the fonts these pointers led to. A font taken from resolve() must
  // not be kept across a bake.
  baked_.clear();

  ImVector<ImWchar> ranges;
  // Joins neighbouring code points into first and last pairs, which relies on the set being walked
  // in ascending order. The starting set gives 0x20 to 0x7E, then 0xA0 to 0xFF, then two single
  // characters as pairs of equal ends. The zero after the loop ends the list for ImGui.
  for (auto it = glyphs_.begin(); it != glyphs_.end();) {
    char32_t first = *it, last = *it;
    for (++it; it != glyphs_.end() && *it == last + 1; ++it) last = *it;
    ranges.push_back(static_cast<ImWchar>(first));
    ranges.push_back(static_cast<ImWchar>(last));
  }
  ranges.push_back(0);

  // The proportional family first, so it is ImGui's default font.
  std::vector<FamilyKey> order;
  order.push_back(key_of(FontFamily::proportional()));
  for (const auto& [key, names] : families_) {
    if (key != order.front() && !names.empty()) order.push_back(key);
  }
  for (const auto& key : order) {
    const auto& names = families_[key];
    for (std::size_t s = 0; s < sizes_.size(); ++s) {
      ImFont* first = nullptr;
      for (std::size_t i = 0; i < names.size(); ++i) {
        const FontDefinition* def = font(names[i]);
        if (!def || def->bytes.empty()) continue;
        // FreeType is tried once per font name, not once per size or family; the result is kept
        // until add_font() drops it.
        auto [known, inserted] = openable_.try_emplace(def->name, false);
        if (inserted) known->second = freetype_opens(*def);
        if (!known->second) continue;
        // A font merges only once another has been added for this family and size, so when the
        // first name is skipped the next becomes the base. A size of 14 at 1.5 pixels per point is
        // baked at 21 pixels.
        ImFont* added = add_borrowed_font(atlas, *def, std::round(sizes_[s] * pixels_per_point), first != nullptr,
                                          ranges.Data);
        if (!first) first = added;
      }
      if (first) baked_[{key, s}] = first;
    }
  }
  // The ranges must outlive Build(); ImGui reads them there.
  bool built = atlas.Build();
  // Cleared before the result is looked at, so a failed bake leaves needs_build() false until
  // fonts, glyphs or sizes change.
  dirty_ = false;
  if (!built) {
    baked_.clear();
    return false;
  }
  // The baked coverage is white ink: premultiplied, every channel equals the alpha. ImGui's own
  // pixel buffers are dropped once copied, since the store's image is the one renderers read.
  unsigned char* coverage = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&coverage, &width, &height);
  // Widened before multiplying, so the texel count is not worked out in int.
  Image image{width, height, std::vector<Color32>(static_cast<std::size_t>(width) * height)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = {coverage[i], coverage[i], coverage[i], coverage[i]};
  atlas.ClearTexData();
  // Later bakes replace the pixels behind the same handle, so those who hold it see the new atlas.
  if (atlas_texture_) textures.replace(atlas_texture_, std::move(image));
  else atlas_texture_ = textures.load("font atlas", std::move(image));
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(atlas_texture_->id)));
  return true;
}

// Picks the smallest baked size that is not below the one asked for, else the largest: with 14 and
// 18 baked, 15 and 30 both give 18. The result is null when no font of the family could be baked.
ImFont* FontRegistry::resolve(const FontChoice& choice) const {
  FamilyKey key = key_of(choice.family);
  if (!has_family(choice.family)) key = key_of(FontFamily::proportional());
  std::size_t index = sizes_.size() - 1;
  for (std::size_t s = 0; s < sizes_.size(); ++s) {
    if (sizes_[s] >= choice.size) {
      index = s;
      break;
    }
  }
  auto it = baked_.find({key, index});
  return it == baked_.end() ? nullptr : it->second;
}

bool FontRegistry::has_glyph(const FontFamily& family, char32_t codepoint) const {
  ImFont* font = resolve({sizes_.front(), family});
  // One size is enough to ask, as all sizes are baked from the same ranges. The range check comes
  // before the cast, which could otherwise cut a high code point down to an unrelated one.
  return font && codepoint <= 0xFFFF && font->FindGlyphNoFallback(static_cast<ImWchar>(codepoint)) != nullptr;
}

}  // namespace tarvel::ui
