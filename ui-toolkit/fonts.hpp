#pragma once
// The font registry of one context: fonts by name, families as ordered lists of font names (the
// first font that has a glyph draws it), and the baked atlas. Font bytes are borrowed and must live
// as long as the process (embedded data or bytes loaded once and never freed).
//
// Baking uses ImGui's FreeType builder at fixed sizes times the pixels per point; a family becomes
// one ImGui font per size, its fonts merged in family order so the first font wins each glyph. A
// fallback face several families share is baked once per size and its glyphs lent to each of them
// (see fonts_plan.hpp); the atlas reads the font bytes in place, never copying them. The glyph set
// is ASCII and Latin-1 plus every text handed to add_glyphs; a glyph found missing while drawing is
// added and the atlas rebuilt before the next frame.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/style.hpp"
#include "ui-toolkit/texture_store.hpp"

struct ImFont;
struct ImFontAtlas;

namespace tarvel::ui {

enum class FontPriority : std::uint8_t { front, back };

// Where a font goes: a family and whether it is inserted first or appended last.
struct FontPlacement {
  FontFamily family;
  FontPriority priority = FontPriority::back;
};

// A font as registered: its name, borrowed bytes, the face inside a collection and its families.
struct FontDefinition {
  std::string name;
  std::span<const std::uint8_t> bytes;
  int face_index = 0;
  std::vector<FontPlacement> placements;
  // Called after each successful bake: the bytes' owner may let go of pages the bake read (a mapped
  // file); the bytes must stay readable for the next bake.
  std::function<void()> after_bake = {};
};

class FontRegistry {
 public:
  // Starts with the toolkit's default fonts (DejaVu Sans and DejaVu Sans Mono).
  FontRegistry();

  void add_font(FontDefinition font);
  bool has_family(const FontFamily& family) const;
  // The font names of a family in draw order; empty for an unknown family.
  std::vector<std::string> family_fonts(const FontFamily& family) const;
  const FontDefinition* font(std::string_view name) const;
  // The names in the toolkit's default proportional family list, and the default font data.
  static std::vector<std::string> default_proportional_names();
  static const FontDefinition* default_font(std::string_view name);

  // Adds every code point of a UTF-8 text to the glyph set.
  void add_glyphs(std::string_view utf8);
  // The sizes in points at which every family is baked.
  void set_baked_sizes(std::vector<float> sizes);
  const std::vector<float>& baked_sizes() const { return sizes_; }
  // True when fonts, glyphs or sizes changed since the last bake.
  bool needs_build() const { return dirty_; }
  // Notes a code point that a text needed and the atlas lacked; rebuilt before the next frame.
  void note_missing(char32_t codepoint);
  // The code points drawn in the current frame with the font's replacement glyph, in the order
  // first seen; the frame driver starts each frame with none.
  const std::vector<char32_t>& drawn_without_glyph() const { return drawn_without_glyph_; }
  void start_frame() { drawn_without_glyph_.clear(); }

  // Bakes the atlas into the context's ImGui atlas and its texture into the store.
  bool build(ImFontAtlas& atlas, TextureStore& textures, float pixels_per_point);
  // The baked ImGui font for a choice (unknown families draw with the proportional family).
  ImFont* resolve(const FontChoice& choice) const;
  // Whether the baked fonts of a family hold a glyph for a code point.
  bool has_glyph(const FontFamily& family, char32_t codepoint) const;
  const TextureHandle& atlas_texture() const { return atlas_texture_; }

 private:
  struct FamilyKey {
    FamilyKind kind;
    std::string name;
    auto operator<=>(const FamilyKey&) const = default;
  };
  static FamilyKey key_of(const FontFamily& family) { return {family.kind, family.name}; }
  // Copies the baked atlas into the texture store (the texture keeps its id across bakes).
  void upload_atlas(ImFontAtlas& atlas, TextureStore& textures);

  std::vector<FontDefinition> fonts_;
  std::map<FamilyKey, std::vector<std::string>> families_;
  std::set<char32_t> glyphs_;
  std::vector<char32_t> drawn_without_glyph_;
  std::vector<float> sizes_{14.0f};
  bool dirty_ = true;
  std::map<std::pair<FamilyKey, std::size_t>, ImFont*> baked_;
  TextureHandle atlas_texture_;
};

// Decodes one UTF-8 code point from the front of a text (invalid bytes become U+FFFD, one byte each).
char32_t next_codepoint(std::string_view& text);

}  // namespace tarvel::ui
