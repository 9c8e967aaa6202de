#pragma once
// Glyphs rasterized the first time a text needs them, into free rows of the baked atlas, instead of
// every glyph a context might ever draw being baked before its first frame. A glyph comes from the
// first face of its font's family that holds it, placed and rasterized as ImGui's FreeType builder
// places and rasterizes a glyph of a merged font, so a glyph looks the same whenever it was baked.
// Glyphs already placed never move: a glyph added in the middle of a frame is valid for the draw
// data made before it. Only between frames does the atlas grow taller (every glyph's texture
// coordinates recomputed), keeping a reserve of free rows for the glyphs of the next frame.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "ui-toolkit/detail/fonts_plan.hpp"

struct ImFont;
struct ImFontAtlas;
struct ImFontGlyph;

namespace tarvel::ui {

// The glyph a font holds for a code point, or null. Its fallback glyph counts too, though the
// font's lookup tables end before it (see `GlyphDemand::add_font`).
const ImFontGlyph* held_glyph(const ImFont& font, char32_t codepoint);

class GlyphDemand {
public:
    GlyphDemand();
    ~GlyphDemand();
    GlyphDemand(const GlyphDemand&) = delete;
    GlyphDemand& operator=(const GlyphDemand&) = delete;

    // Takes over the free rows of a freshly baked atlas (forgetting the fonts of an earlier bake) and
    // makes it tall enough for the reserve.
    void reset(ImFontAtlas& atlas);
    // Forgets the atlas and its fonts before they are cleared for a new bake.
    void detach();
    // A baked font and its family's faces in draw order, at the font's size in pixels. The font's
    // lookup tables end before its fallback glyph when that is its highest code point.
    void add_font(ImFont& font, std::vector<const FontDefinition*> faces, int pixels);

    // Adds to a font every glyph of a UTF-8 text that it lacks and one of its faces holds.
    void ensure(ImFont& font, std::string_view utf8);
    void ensure(ImFont& font, char32_t codepoint);

    // A glyph was left out for want of room: the atlas must grow before the next frame.
    bool wants_room() const { return wants_room_; }
    // Between frames: grows the atlas when its free rows fell below the reserve.
    void make_room();
    // How the atlas pixels changed since the last call.
    enum class Change : std::uint8_t { none, glyphs_added, grown };
    Change take_change() { return std::exchange(change_, Change::none); }
    // The faces read since the last call, so their bytes' owners may let those pages go.
    std::set<FaceKey> take_read_faces() { return std::exchange(read_faces_, {}); }

private:
    struct Face;
    struct Bitmap;
    struct FontFaces {
        std::vector<const FontDefinition*> faces;
        int pixels = 0;
    };
    Face* face(const FontDefinition& font, int pixels);
    const Bitmap* bitmap(const FontDefinition& font, int pixels, char32_t codepoint);
    // A free place for a w × h block (padding included) on the shelves, or false.
    bool place(int w, int h, int& x, int& y);
    void grow(int height);
    void mark_changed(Change change);

    std::unique_ptr<FreeTypeLibrary> library_;
    std::map<std::pair<FaceKey, int>, std::unique_ptr<Face>> faces_;
    std::map<std::tuple<FaceKey, int, char32_t>, std::unique_ptr<Bitmap>> bitmaps_;
    std::map<const ImFont*, FontFaces> fonts_;
    std::set<std::pair<const ImFont*, char32_t>> absent_;
    struct Shelf {
        int y = 0, height = 0, used = 0;
    };
    std::vector<Shelf> shelves_;
    int free_top_ = 0;  // first row below every shelf
    ImFontAtlas* atlas_ = nullptr;
    bool wants_room_ = false;
    Change change_ = Change::none;
    std::set<FaceKey> read_faces_;
};

}  // namespace tarvel::ui
