#include "ui-toolkit/detail/glyph_demand.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base-core/text.hpp"

#include "ui-toolkit/fonts.hpp"

namespace tarvel::ui {
namespace {

// Rows kept free below the shelves at the start of each frame: room for the glyphs one frame
// brings, a whole page of labels in a language just chosen.
constexpr int reserve_rows = 256;

// The builder's rounding of 26.6 metrics up to whole pixels.
float ceil_pixels(FT_Pos value) { return static_cast<float>(((value + 63) & -64) / 64); }

// Texture coordinates of every glyph and of the atlas's own rectangles, for a taller atlas: the
// texel rows are recovered from the old coordinates and divided anew, exactly as a bake divides them.
void rescale_coordinates(ImFontAtlas& atlas, int old_height) {
    const auto row = [old_height](float v) { return std::round(v * static_cast<float>(old_height)); };
    const auto height = static_cast<float>(atlas.TexHeight);
    for (ImFont* font : atlas.Fonts) {
        for (ImFontGlyph& glyph : font->Glyphs) {
            glyph.V0 = row(glyph.V0) / height;
            glyph.V1 = row(glyph.V1) / height;
        }
    }
    atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(atlas.TexWidth), 1.0f / height);
    if (atlas.PackIdMouseCursors >= 0) {
        const ImFontAtlasCustomRect* white = atlas.GetCustomRectByIndex(atlas.PackIdMouseCursors);
        atlas.TexUvWhitePixel.y = (static_cast<float>(white->Y) + 0.5f) * atlas.TexUvScale.y;
    }
    if ((atlas.Flags & ImFontAtlasFlags_NoBakedLines) == 0 && atlas.PackIdLines >= 0) {
        const ImFontAtlasCustomRect* lines = atlas.GetCustomRectByIndex(atlas.PackIdLines);
        for (int n = 0; n <= IM_DRAWLIST_TEX_LINES_WIDTH_MAX; ++n) {
            const float v0 = static_cast<float>(lines->Y + n) * atlas.TexUvScale.y;
            const float v1 = static_cast<float>(lines->Y + n + 1) * atlas.TexUvScale.y;
            atlas.TexUvLines[n].y = atlas.TexUvLines[n].w = (v0 + v1) * 0.5f;
        }
    }
}

// Enters the glyph just added into the font's lookup tables, as ImGui's full rebuild of them would
// (which costs as much as the font's highest code point, for every text that brings a glyph).
void index_last_glyph(ImFont& font) {
    font.DirtyLookupTables = false;
    const ImFontGlyph& glyph = font.Glyphs.back();
    const int c = static_cast<int>(glyph.Codepoint);
    const int old_size = font.IndexLookup.Size;
    font.GrowIndex(c + 1);
    for (int i = old_size; i < font.IndexAdvanceX.Size; ++i) font.IndexAdvanceX[i] = font.FallbackAdvanceX;
    font.IndexAdvanceX[c] = glyph.AdvanceX;
    font.IndexLookup[c] = static_cast<ImWchar>(font.Glyphs.Size - 1);
    const int page = c / 4096;
    font.Used4kPagesMap[page >> 3] |= static_cast<ImU8>(1 << (page & 7));
}

// Lookup tables reach a font's highest code point, and every font holds U+FFFD as its fallback:
// 65,534 entries, about 390 KB a font, for one glyph. ImGui answers every code point past the
// tables' end with the fallback glyph, so the tables can end after the highest other code point.
void end_index_before_fallback(ImFont& font) {
    if (!font.FallbackGlyph || static_cast<int>(font.FallbackGlyph->Codepoint) + 1 != font.IndexLookup.Size) return;
    int last = -1;
    for (const ImFontGlyph& glyph : font.Glyphs) {
        if (&glyph != font.FallbackGlyph) last = std::max(last, static_cast<int>(glyph.Codepoint));
    }
    // ImVector never gives memory back on its own: the kept entries move to tables of their size.
    ImVector<float> advances;
    ImVector<ImWchar> lookup;
    advances.resize(last + 1);
    lookup.resize(last + 1);
    std::copy_n(font.IndexAdvanceX.Data, last + 1, advances.Data);
    std::copy_n(font.IndexLookup.Data, last + 1, lookup.Data);
    font.IndexAdvanceX.swap(advances);
    font.IndexLookup.swap(lookup);
}

}  // namespace

const ImFontGlyph* held_glyph(const ImFont& font, char32_t codepoint) {
    if (codepoint > 0xFFFF) return nullptr;
    if (const ImFontGlyph* glyph = font.FindGlyphNoFallback(static_cast<ImWchar>(codepoint))) return glyph;
    return font.FallbackGlyph && font.FallbackGlyph->Codepoint == codepoint ? font.FallbackGlyph : nullptr;
}

// A face opened once at one pixel size, with the builder's size request and load flags.
struct GlyphDemand::Face {
    FT_Face handle = nullptr;
    ~Face() {
        if (handle) FT_Done_Face(handle);
    }
};

// A glyph rasterized and placed in the atlas, shared by every font drawing it from the same face
// at the same size; `placed` is false for a glyph the face maps but cannot load or render.
struct GlyphDemand::Bitmap {
    bool placed = false;
    int x = 0, y = 0, width = 0, height = 0;  // its texels in the atlas
    int left = 0, top = 0;                    // from the pen position on the baseline
    float advance = 0.0f;
};

GlyphDemand::GlyphDemand() : library_(std::make_unique<FreeTypeLibrary>()) {}
GlyphDemand::~GlyphDemand() = default;

void GlyphDemand::detach() {
    atlas_ = nullptr;
    fonts_.clear();
    absent_.clear();
    bitmaps_.clear();
    shelves_.clear();
    free_top_ = 0;
    wants_room_ = false;
    change_ = Change::none;
}

void GlyphDemand::reset(ImFontAtlas& atlas) {
    detach();
    atlas_ = &atlas;
    free_top_ = atlas.TexHeight;
    make_room();
}

void GlyphDemand::add_font(ImFont& font, std::vector<const FontDefinition*> faces, int pixels) {
    end_index_before_fallback(font);
    fonts_[&font] = {std::move(faces), pixels};
}

GlyphDemand::Face* GlyphDemand::face(const FontDefinition& font, int pixels) {
    auto& slot = faces_[{face_key_of(font), pixels}];
    if (slot) return slot->handle ? slot.get() : nullptr;
    slot = std::make_unique<Face>();
    if (!library_->handle ||
        FT_New_Memory_Face(library_->handle, font.bytes.data(), static_cast<FT_Long>(font.bytes.size()),
                           font.face_index, &slot->handle) != 0) {
        slot->handle = nullptr;
        return nullptr;
    }
    FT_Select_Charmap(slot->handle, FT_ENCODING_UNICODE);
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(line_pixels(font, slot->handle, pixels)) * 64;
    FT_Request_Size(slot->handle, &request);
    return slot.get();
}

const GlyphDemand::Bitmap* GlyphDemand::bitmap(const FontDefinition& font, int pixels, char32_t codepoint) {
    const auto key = std::tuple{face_key_of(font), pixels, codepoint};
    if (auto found = bitmaps_.find(key); found != bitmaps_.end()) return found->second.get();
    Face* f = face(font, pixels);
    if (!f) return nullptr;
    auto made = std::make_unique<Bitmap>();
    const FT_UInt index = FT_Get_Char_Index(f->handle, codepoint);
    if (index == 0 || FT_Load_Glyph(f->handle, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0 ||
        FT_Render_Glyph(f->handle->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return bitmaps_.emplace(key, std::move(made)).first->second.get();
    }
    const FT_GlyphSlot slot = f->handle->glyph;
    const FT_Bitmap& ink = slot->bitmap;
    const int padding = atlas_->TexGlyphPadding;
    int x = 0, y = 0;
    if (!place(static_cast<int>(ink.width) + padding, static_cast<int>(ink.rows) + padding, x, y)) {
        wants_room_ = true;
        return nullptr;  // not remembered: asked again once the atlas has grown
    }
    made->placed = true;
    made->x = x + padding;
    made->y = y + padding;
    made->width = static_cast<int>(ink.width);
    made->height = static_cast<int>(ink.rows);
    made->left = slot->bitmap_left;
    made->top = -slot->bitmap_top;
    made->advance = ceil_pixels(slot->advance.x);
    for (int row = 0; row < made->height; ++row) {
        std::memcpy(atlas_->TexPixelsAlpha8 + static_cast<std::size_t>(made->y + row) * atlas_->TexWidth + made->x,
                    ink.buffer + static_cast<std::ptrdiff_t>(row) * ink.pitch, static_cast<std::size_t>(made->width));
    }
    mark_changed(Change::glyphs_added);
    return bitmaps_.emplace(key, std::move(made)).first->second.get();
}

void GlyphDemand::ensure(ImFont& font, std::string_view utf8) {
    const auto entry = fonts_.find(&font);
    if (entry == fonts_.end()) return;
    // Each added glyph may move the glyph list; the fallback keeps its place in it.
    const std::ptrdiff_t fallback_at = font.FallbackGlyph ? font.FallbackGlyph - font.Glyphs.Data : -1;
    for (std::string_view rest = utf8; !rest.empty();) {
        const char32_t c = next_codepoint(rest);
        if (c < 0x20 || c > 0xFFFF || held_glyph(font, c) || absent_.contains({&font, c})) {
            continue;
        }
        const FontDefinition* holder = nullptr;
        for (const FontDefinition* candidate : entry->second.faces) {
            Face* f = face(*candidate, entry->second.pixels);
            if (f) read_faces_.insert(face_key_of(*candidate));  // its character map was read
            if (f && FT_Get_Char_Index(f->handle, c) != 0) {
                holder = candidate;
                break;
            }
        }
        const Bitmap* made = holder ? bitmap(*holder, entry->second.pixels, c) : nullptr;
        if (holder && !made) continue;  // no room: left for the next frame
        if (!made || !made->placed) {
            absent_.insert({&font, c});
            continue;
        }
        const float x0 = static_cast<float>(made->left);
        const float y0 = static_cast<float>(made->top) + IM_ROUND(font.Ascent);
        const auto width = static_cast<float>(atlas_->TexWidth), height = static_cast<float>(atlas_->TexHeight);
        font.AddGlyph(font.ConfigData, static_cast<ImWchar>(c), x0, y0, x0 + static_cast<float>(made->width),
                      y0 + static_cast<float>(made->height), static_cast<float>(made->x) / width,
                      static_cast<float>(made->y) / height, static_cast<float>(made->x + made->width) / width,
                      static_cast<float>(made->y + made->height) / height, made->advance);
        if (fallback_at >= 0) font.FallbackGlyph = &font.Glyphs[static_cast<int>(fallback_at)];
        index_last_glyph(font);
    }
}

void GlyphDemand::ensure(ImFont& font, char32_t codepoint) {
    std::string utf8;
    base::append_utf8(utf8, codepoint);
    ensure(font, utf8);
}

bool GlyphDemand::place(int w, int h, int& x, int& y) {
    if (!atlas_ || w > atlas_->TexWidth) return false;
    // A shelf of about the block's height keeps the rows dense; a new shelf starts below the last.
    for (Shelf& shelf : shelves_) {
        if (h <= shelf.height && h * 4 >= shelf.height * 3 && shelf.used + w <= atlas_->TexWidth) {
            x = shelf.used;
            y = shelf.y;
            shelf.used += w;
            return true;
        }
    }
    if (free_top_ + h > atlas_->TexHeight) return false;
    shelves_.push_back({free_top_, h, w});
    x = 0;
    y = free_top_;
    free_top_ += h;
    return true;
}

void GlyphDemand::make_room() {
    if (!atlas_ || !atlas_->TexPixelsAlpha8) return;
    if (!wants_room_ && atlas_->TexHeight - free_top_ >= reserve_rows) return;
    wants_room_ = false;
    grow(std::max(free_top_ + reserve_rows * 2, atlas_->TexHeight + atlas_->TexHeight / 2));
}

void GlyphDemand::grow(int height) {
    const int old_height = atlas_->TexHeight;
    const std::size_t old_size = static_cast<std::size_t>(atlas_->TexWidth) * old_height;
    auto* pixels = static_cast<unsigned char*>(IM_ALLOC(static_cast<std::size_t>(atlas_->TexWidth) * height));
    std::memcpy(pixels, atlas_->TexPixelsAlpha8, old_size);
    std::memset(pixels + old_size, 0, static_cast<std::size_t>(atlas_->TexWidth) * height - old_size);
    IM_FREE(atlas_->TexPixelsAlpha8);
    atlas_->TexPixelsAlpha8 = pixels;
    atlas_->TexHeight = height;
    rescale_coordinates(*atlas_, old_height);
    mark_changed(Change::grown);
}

void GlyphDemand::mark_changed(Change change) {
    // ImGui's RGBA copy, made for a back end that asked for one, is made again from the new texels.
    if (atlas_->TexPixelsRGBA32) {
        IM_FREE(atlas_->TexPixelsRGBA32);
        atlas_->TexPixelsRGBA32 = nullptr;
    }
    if (change_ != Change::grown) change_ = change;
}

}  // namespace tarvel::ui
