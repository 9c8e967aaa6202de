#pragma once
// The font registry of one context: fonts by name, families as ordered lists of font names (the
// first font that has a glyph draws it), and the baked atlas. Font bytes are borrowed and must live
// as long as the process (embedded data or bytes loaded once and never freed).
//
// Baking uses ImGui's FreeType builder at fixed sizes times the pixels per point; a family becomes
// one ImGui font per size, its fonts merged in family order so the first font wins each glyph. A
// fallback face several families share is baked once per size and its glyphs lent to each of them
// (see fonts_plan.hpp); the atlas reads the font bytes in place, never copying them. The bake holds
// only the glyphs a font needs for its fallback and ellipsis; every other glyph is rasterized the
// first time a text is drawn or measured with it (see glyph_demand.hpp), so a context's first frame
// bakes what it shows and nothing more, and a glyph is never drawn as the replacement glyph while
// one of its family's faces holds it.

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

class GlyphDemand;

// A face as FreeType sees it: several registered names may carry the same bytes.
struct FaceKey {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int face_index = 0;
    auto operator<=>(const FaceKey&) const = default;
};

enum class FontPriority : std::uint8_t { front, back };

// Where a font goes: a family and whether it is inserted first or appended last.
struct FontPlacement {
    FontFamily family;
    FontPriority priority = FontPriority::back;
};

// What a font's nominal size spans. ImGui's FreeType builder fits the face's ascender to descender
// into the size, which draws a face with tall line metrics small: Noto Sans CJK, whose line is 1.45
// em, sets an ideograph at 0.69 of the size, where Latin faces (about 1.2 em) set their letters at
// 0.83 of it. A fallback that must match its family's letters spans one em of the size instead.
enum class FontSizing : std::uint8_t { line, em };

// A font as registered: its name, borrowed bytes, the face inside a collection and its families.
struct FontDefinition {
    std::string name;
    std::span<const std::uint8_t> bytes;
    int face_index = 0;
    std::vector<FontPlacement> placements;
    // Called after each successful bake: the bytes' owner may let go of pages the bake read (a mapped
    // file); the bytes must stay readable for the next bake.
    std::function<void()> after_bake = {};
    FontSizing sizing = FontSizing::line;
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

    // The sizes in points at which every family is baked.
    void set_baked_sizes(std::vector<float> sizes);
    const std::vector<float>& baked_sizes() const { return sizes_; }
    // True when fonts or sizes changed since the last bake.
    bool needs_build() const { return dirty_; }
    // Notes a code point that a text drew with the replacement glyph.
    void note_missing(char32_t codepoint);
    // The code points drawn in the current frame with the font's replacement glyph, in the order
    // first seen; the frame driver starts each frame with none.
    const std::vector<char32_t>& drawn_without_glyph() const { return drawn_without_glyph_; }
    // Before a frame: clears the frame's record and grows the atlas when its free rows run low.
    void start_frame();
    // After a frame's drawing: the atlas texture takes the glyphs added, and the owners of the font
    // bytes the frame read hear of it. True when a glyph waits for room, which the next frame makes.
    bool finish_frame();

    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;
    ~FontRegistry();

    // Bakes the atlas into the context's ImGui atlas and its texture into the store, which both
    // must outlive the registry's next bake (glyphs are added to them until then).
    bool build(ImFontAtlas& atlas, TextureStore& textures, float pixels_per_point);
    // Adds to a baked font the glyphs of a text it lacks, before the text is laid out.
    void ensure_glyphs(ImFont& font, std::string_view utf8);
    // The baked ImGui font for a choice (unknown families draw with the proportional family).
    ImFont* resolve(const FontChoice& choice) const;
    // Whether a family draws a code point with a glyph of its own (baking the glyph if need be).
    bool has_glyph(const FontFamily& family, char32_t codepoint) const;
    const TextureHandle& atlas_texture() const { return atlas_texture_; }

private:
    struct FamilyKey {
        FamilyKind kind;
        std::string name;
        auto operator<=>(const FamilyKey&) const = default;
    };
    static FamilyKey key_of(const FontFamily& family) { return {family.kind, family.name}; }
    // Copies the baked atlas into the texture store (the texture keeps its id across bakes); glyphs
    // added to free rows leave what was drawn from the texture before valid.
    void upload_atlas(bool only_glyphs_added);

    std::vector<FontDefinition> fonts_;
    std::map<FamilyKey, std::vector<std::string>> families_;
    std::vector<char32_t> drawn_without_glyph_;
    std::vector<float> sizes_{14.0f};
    bool dirty_ = true;
    std::map<std::pair<FamilyKey, std::size_t>, ImFont*> baked_;
    TextureHandle atlas_texture_;
    ImFontAtlas* atlas_ = nullptr;
    TextureStore* textures_ = nullptr;
    std::unique_ptr<GlyphDemand> demand_;
    std::set<FaceKey> read_faces_;  // by the bake, told to the bytes' owners after the frame
};

// Decodes one UTF-8 code point from the front of a text (invalid bytes become U+FFFD, one byte each).
char32_t next_codepoint(std::string_view& text);

}  // namespace tarvel::ui
