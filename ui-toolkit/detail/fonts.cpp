#include "ui-toolkit/fonts.hpp"

#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "base-core/embedded.hpp"
#include "ui-toolkit/detail/fonts_plan.hpp"
#include "ui-toolkit/detail/glyph_demand.hpp"

TARVEL_EMBEDDED(tarvel_font_dejavu_sans)
TARVEL_EMBEDDED(tarvel_font_dejavu_sans_mono)

namespace tarvel::ui {
namespace {

const std::vector<FontDefinition>& default_fonts() {
    static const auto sans = base::embedded_bytes(tarvel_font_dejavu_sans, tarvel_font_dejavu_sans_size);
    static const auto mono = base::embedded_bytes(tarvel_font_dejavu_sans_mono, tarvel_font_dejavu_sans_mono_size);
    // A bake reads the faces and keeps nothing of them: their pages may leave until the next one.
    static const std::vector<FontDefinition> fonts{
        {"DejaVuSans",
         sans,
         0,
         {{FontFamily::proportional(), FontPriority::back}},
         [] { base::release_embedded_pages(sans); }},
        {"DejaVuSansMono",
         mono,
         0,
         {{FontFamily::monospace(), FontPriority::back}},
         [] { base::release_embedded_pages(mono); }},
    };
    return fonts;
}

// What the bake itself holds: the glyphs ImGui picks its fallback, tab and ellipsis from.
constexpr char32_t baked_glyphs[] = {U' ', U'.', U'?', 0x2026, 0xFFFD};

// ImGui's glyph ranges: inclusive pairs of code points, ended by a zero.
ImVector<ImWchar> ranges_of(const std::vector<char32_t>& sorted) {
    ImVector<ImWchar> ranges;
    for (auto it = sorted.begin(); it != sorted.end();) {
        char32_t first = *it, last = *it;
        for (++it; it != sorted.end() && *it == last + 1; ++it) last = *it;
        ranges.push_back(static_cast<ImWchar>(first));
        ranges.push_back(static_cast<ImWchar>(last));
    }
    ranges.push_back(0);
    return ranges;
}

// Hands a family the glyphs its shared fallback baked at the same size: the same atlas pixels and
// advances, moved to the family's baseline exactly as a face merged into the family would sit.
void borrow_glyphs(ImFont& family, const ImFont& shared, const std::vector<char32_t>& codepoints) {
    const float shift = std::floor(family.Ascent + 0.5f) - std::floor(shared.Ascent + 0.5f);
    // The lookup table appends a tab glyph last; it is made again below.
    if (!family.Glyphs.empty() && family.Glyphs.back().Codepoint == '\t') family.Glyphs.pop_back();
    for (char32_t c : codepoints) {
        const ImFontGlyph* glyph = shared.FindGlyphNoFallback(static_cast<ImWchar>(c));
        if (!glyph) continue;
        ImFontGlyph copy = *glyph;
        copy.Y0 += shift;
        copy.Y1 += shift;
        family.Glyphs.push_back(copy);
    }
}

// What the atlas derives from a font's glyphs, derived again now that it holds the borrowed ones:
// the lookup table, the fallback glyph and the ellipsis.
void finish_borrowing(ImFont& font) {
    font.FallbackChar = static_cast<ImWchar>(-1);
    font.EllipsisChar = static_cast<ImWchar>(-1);
    font.BuildLookupTable();
    for (ImWchar ellipsis : {static_cast<ImWchar>(0x2026), static_cast<ImWchar>(0x0085)}) {
        if (font.FindGlyphNoFallback(ellipsis)) {
            font.EllipsisChar = ellipsis;
            break;
        }
    }
}

// ImGui copies the bytes of every font config it does not own, which for a large fallback face
// merged into several families at several sizes costs hundreds of megabytes. The registry's bytes
// outlive the atlas, so each config borrows them: added as owned (no copy), then marked as not
// owned (never freed by the atlas).
ImFont* add_borrowed_font(ImFontAtlas& atlas, const FontDefinition& font, int pixels, bool merge,
                          const ImWchar* ranges) {
    ImFontConfig config;
    config.FontData = const_cast<std::uint8_t*>(font.bytes.data());
    config.FontDataSize = static_cast<int>(font.bytes.size());
    config.FontDataOwnedByAtlas = true;
    config.FontNo = font.face_index;
    config.SizePixels = static_cast<float>(pixels);
    config.GlyphRanges = ranges;
    config.MergeMode = merge;
    config.PixelSnapH = true;
    ImFont* added = atlas.AddFont(&config);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    return added;
}

// The configs of one bake: each family at each size is its primary font with its own fallbacks
// merged in; shared fallbacks are collected and baked once per size after every family, then lent.
class AtlasBake {
public:
    AtlasBake(ImFontAtlas& atlas, FaceCoverage& coverage, const std::vector<float>& sizes, float pixels_per_point)
        : atlas_(atlas), coverage_(coverage), sizes_(sizes), pixels_per_point_(pixels_per_point) {}

    // ImGui reads every config's ranges in Build(), so the bake keeps them until then.
    const ImWchar* keep_ranges(const std::vector<char32_t>& sorted) {
        return ranges_.emplace_back(ranges_of(sorted)).Data;
    }

    ImFont* add_family(const FamilyPlan& plan, std::size_t size, const ImWchar* every_glyph) {
        ImFont* family = add_borrowed_font(atlas_, *plan.primary, pixels(*plan.primary, size), false, every_glyph);
        for (const FallbackPart& part : plan.fallbacks) {
            if (part.shared) {
                auto& wanted = shared_wanted_[{face_key_of(*part.font), size}];
                wanted.insert(wanted.end(), part.codepoints.begin(), part.codepoints.end());
                shared_fonts_.try_emplace(face_key_of(*part.font), part.font);
            } else {
                add_borrowed_font(atlas_, *part.font, pixels(*part.font, size), true, keep_ranges(part.codepoints));
            }
        }
        return family;
    }

    // Each shared fallback once per size, as a font of its own that no family resolves to.
    void add_shared_fallbacks() {
        for (auto& [key, wanted] : shared_wanted_) {
            std::sort(wanted.begin(), wanted.end());
            wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
            const FontDefinition& font = *shared_fonts_.at(key.first);
            shared_baked_[key] = add_borrowed_font(atlas_, font, pixels(font, key.second), false, keep_ranges(wanted));
        }
    }

    // After Build(): the family's font at this size takes its shared fallbacks' glyphs.
    void lend_shared_glyphs(const FamilyPlan& plan, std::size_t size, ImFont& family) const {
        bool lent = false;
        for (const FallbackPart& part : plan.fallbacks) {
            if (!part.shared) continue;
            borrow_glyphs(family, *shared_baked_.at({face_key_of(*part.font), size}), part.codepoints);
            lent = true;
        }
        if (lent) finish_borrowing(family);
    }

    // Once every family took its copies, nothing draws with or looks up a shared font: its glyph
    // list and lookup tables (which reach its highest code point) are freed.
    void free_shared_fonts() const {
        for (const auto& [key, font] : shared_baked_) {
            font->FallbackGlyph = nullptr;
            font->Glyphs.clear();
            font->IndexLookup.clear();
            font->IndexAdvanceX.clear();
        }
    }

private:
    // The builder's size for a font: the size in pixels, or the line that makes it one em.
    int pixels(const FontDefinition& font, std::size_t size) const {
        return coverage_.line_pixels(font, static_cast<int>(std::round(sizes_[size] * pixels_per_point_)));
    }

    ImFontAtlas& atlas_;
    FaceCoverage& coverage_;
    const std::vector<float>& sizes_;
    float pixels_per_point_;
    std::deque<ImVector<ImWchar>> ranges_;
    std::map<FaceKey, const FontDefinition*> shared_fonts_;
    std::map<std::pair<FaceKey, std::size_t>, std::vector<char32_t>> shared_wanted_;
    std::map<std::pair<FaceKey, std::size_t>, ImFont*> shared_baked_;
};

}  // namespace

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

FontRegistry::FontRegistry() : demand_(std::make_unique<GlyphDemand>()) {
    for (const auto& font : default_fonts()) add_font(font);
}

FontRegistry::~FontRegistry() = default;

void FontRegistry::add_font(FontDefinition font) {
    for (const auto& placement : font.placements) {
        auto& names = families_[key_of(placement.family)];
        std::erase(names, font.name);
        if (placement.priority == FontPriority::front) names.insert(names.begin(), font.name);
        else names.push_back(font.name);
    }
    std::erase_if(fonts_, [&](const FontDefinition& f) { return f.name == font.name; });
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

void FontRegistry::set_baked_sizes(std::vector<float> sizes) {
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    if (sizes.empty()) sizes.push_back(14.0f);
    if (sizes != sizes_) dirty_ = true;
    sizes_ = std::move(sizes);
}

void FontRegistry::note_missing(char32_t codepoint) {
    if (std::find(drawn_without_glyph_.begin(), drawn_without_glyph_.end(), codepoint) == drawn_without_glyph_.end()) {
        drawn_without_glyph_.push_back(codepoint);
    }
}

void FontRegistry::start_frame() {
    drawn_without_glyph_.clear();
    demand_->make_room();
}

bool FontRegistry::finish_frame() {
    switch (demand_->take_change()) {
        case GlyphDemand::Change::none:
            break;
        case GlyphDemand::Change::glyphs_added:
            upload_atlas(true);
            break;
        case GlyphDemand::Change::grown:
            upload_atlas(false);
            break;
    }
    for (const FaceKey& key : demand_->take_read_faces()) read_faces_.insert(key);
    for (const FontDefinition& f : fonts_) {
        if (f.after_bake && read_faces_.contains(face_key_of(f))) f.after_bake();
    }
    read_faces_.clear();
    return demand_->wants_room();
}

void FontRegistry::ensure_glyphs(ImFont& font, std::string_view utf8) { demand_->ensure(font, utf8); }

bool FontRegistry::build(ImFontAtlas& atlas, TextureStore& textures, float pixels_per_point) {
    demand_->detach();
    atlas_ = nullptr;
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    atlas.TexDesiredWidth = 2048;
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    baked_.clear();

    // The proportional family first, so it is ImGui's default font.
    std::vector<FamilyKey> order;
    order.push_back(key_of(FontFamily::proportional()));
    for (const auto& [key, names] : families_) {
        if (key != order.front() && !names.empty()) order.push_back(key);
    }
    std::vector<std::vector<const FontDefinition*>> family_fonts;
    for (const auto& key : order) {
        auto& fonts = family_fonts.emplace_back();
        for (const std::string& name : families_[key]) fonts.push_back(font(name));
    }
    FaceCoverage coverage(std::vector<char32_t>(std::begin(baked_glyphs), std::end(baked_glyphs)));
    const std::vector<FamilyPlan> plans = plan_families(family_fonts, coverage);

    AtlasBake bake{atlas, coverage, sizes_, pixels_per_point};
    const ImWchar* every_glyph = bake.keep_ranges(coverage.wanted());
    for (std::size_t f = 0; f < order.size(); ++f) {
        if (!plans[f].primary) continue;
        for (std::size_t s = 0; s < sizes_.size(); ++s)
            baked_[{order[f], s}] = bake.add_family(plans[f], s, every_glyph);
    }
    bake.add_shared_fallbacks();
    bool built = atlas.Build();
    dirty_ = false;
    if (!built) {
        baked_.clear();
        return false;
    }
    for (std::size_t f = 0; f < order.size(); ++f) {
        for (std::size_t s = 0; plans[f].primary && s < sizes_.size(); ++s) {
            bake.lend_shared_glyphs(plans[f], s, *baked_.at({order[f], s}));
        }
    }
    bake.free_shared_fonts();
    atlas_ = &atlas;
    textures_ = &textures;
    demand_->reset(atlas);
    for (std::size_t f = 0; f < order.size(); ++f) {
        std::vector<const FontDefinition*> faces;
        for (const FontDefinition* font : family_fonts[f]) {
            if (font && coverage.opens(*font)) faces.push_back(font);
        }
        for (std::size_t s = 0; plans[f].primary && s < sizes_.size(); ++s) {
            demand_->add_font(*baked_.at({order[f], s}), faces,
                              static_cast<int>(std::round(sizes_[s] * pixels_per_point)));
        }
    }
    upload_atlas(false);
    (void)demand_->take_change();
    for (const FontDefinition& f : fonts_) read_faces_.insert(face_key_of(f));
    return true;
}

void FontRegistry::upload_atlas(bool only_glyphs_added) {
    ImFontAtlas& atlas = *atlas_;
    TextureStore& textures = *textures_;
    // The baked coverage is white ink, and the texture keeps it so, one byte a texel. ImGui keeps its
    // own copy: without it, a back end asking for the atlas pixels would make ImGui bake the atlas
    // again by itself, without the glyphs lent from shared fallbacks.
    unsigned char* coverage = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&coverage, &width, &height);
    InkImage ink{width, height, {coverage, coverage + static_cast<std::size_t>(width) * height}};
    if (atlas_texture_ && only_glyphs_added) textures.extend_ink(atlas_texture_, std::move(ink));
    else if (atlas_texture_) textures.replace_ink(atlas_texture_, std::move(ink));
    else atlas_texture_ = textures.load_ink("font atlas", std::move(ink));
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(atlas_texture_->id)));
}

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
    if (!font || codepoint > 0xFFFF) return false;
    demand_->ensure(*font, codepoint);
    return held_glyph(*font, codepoint) != nullptr;
}

}  // namespace tarvel::ui
