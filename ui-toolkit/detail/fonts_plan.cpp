/*
 * Reads font faces with FreeType and decides which font of each family supplies which wanted code
 * points. plan_families asks a FaceCoverage about each font; the coverage opens a face on first
 * use, caches its code point flags, whether it opened and its line height, then closes it. A
 * second pass marks the fallbacks that several families use, which can only be known once every
 * family is planned.
 */
#include "ui-toolkit/detail/fonts_plan.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace tarvel::ui {

FreeTypeLibrary::FreeTypeLibrary() {
    if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
}

FreeTypeLibrary::~FreeTypeLibrary() {
    if (handle) FT_Done_FreeType(handle);
}

// Identity is the address and size of the bytes plus the face index, so equal bytes stored twice
// count as two faces.
FaceKey face_key_of(const FontDefinition& font) { return {font.bytes.data(), font.bytes.size(), font.face_index}; }

namespace {

// FreeType's real dimension of a scalable face: its ascender to its descender, in ems.
double line_per_em_of(FT_Face face) {
    // FreeType's descender is normally negative, so subtracting it adds the depth below the
    // baseline. Ascender 930 and descender -240 at 1000 units per em give 1.17.
    return face->units_per_EM > 0 ? static_cast<double>(face->ascender - face->descender) / face->units_per_EM : 1.0;
}

int line_pixels_for(const FontDefinition& font, double line_per_em, int pixels) {
    // At 20 pixels and 1.17 lines per em, an em-sized font gets 23 (23.4 rounded), any other stays
    // at 20.
    return font.sizing == FontSizing::em ? static_cast<int>(std::lround(pixels * line_per_em)) : pixels;
}

}  // namespace

int line_pixels(const FontDefinition& font, FT_Face face, int pixels) {
    return line_pixels_for(font, face ? line_per_em_of(face) : 1.0, pixels);
}

int FaceCoverage::line_pixels(const FontDefinition& font, int pixels) {
    (void)holds(font);
    // holds() has just filled this for a face that opens; a missing entry means it did not open.
    const auto found = line_per_em_.find(face_key_of(font));
    return line_pixels_for(font, found == line_per_em_.end() ? 1.0 : found->second, pixels);
}

FaceCoverage::FaceCoverage(std::vector<char32_t> wanted)
    : library_(std::make_unique<FreeTypeLibrary>()), wanted_(std::move(wanted)) {}

FaceCoverage::~FaceCoverage() = default;

bool FaceCoverage::opens(const FontDefinition& font) {
    (void)holds(font);
    // The lookup cannot throw, since holds() records an entry for failed faces too.
    return opens_.at(face_key_of(font));
}

// The returned reference stays valid while other faces are added, because map nodes do not move.
const std::vector<bool>& FaceCoverage::holds(const FontDefinition& font) {
    const FaceKey key = face_key_of(font);
    auto found = holds_.find(key);
    if (found != holds_.end()) return found->second;
    std::vector<bool> held(wanted_.size(), false);
    FT_Face face = nullptr;
    const bool opened = library_->handle && !font.bytes.empty() &&
                        FT_New_Memory_Face(library_->handle, font.bytes.data(), static_cast<FT_Long>(font.bytes.size()),
                                           font.face_index, &face) == 0;
    if (opened) {
        // The builder selects the Unicode map and skips what it does not map; so does this.
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
            // Index 0 is FreeType's missing glyph. A face without a Unicode map keeps all flags
            // false but still counts as opened.
            for (std::size_t i = 0; i < wanted_.size(); ++i) held[i] = FT_Get_Char_Index(face, wanted_[i]) != 0;
        }
        line_per_em_[key] = line_per_em_of(face);
        FT_Done_Face(face);
    }
    opens_[key] = opened;
    return holds_.emplace(key, std::move(held)).first->second;
}

std::vector<FamilyPlan> plan_families(const std::vector<std::vector<const FontDefinition*>>& families,
                                      FaceCoverage& coverage) {
    const std::vector<char32_t>& wanted = coverage.wanted();
    std::vector<FamilyPlan> plans(families.size());
    std::map<FaceKey, int> fallback_users;
    for (std::size_t f = 0; f < families.size(); ++f) {
        FamilyPlan& plan = plans[f];
        std::vector<bool> taken(wanted.size(), false);
        for (const FontDefinition* font : families[f]) {
            if (!font || !coverage.opens(*font)) continue;
            const std::vector<bool>& held = coverage.holds(*font);
            FallbackPart part{font, {}, false};
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                // The first font holding a code point claims it: if the first has A and B and the
                // second B and C, the second supplies only C.
                if (!held[i] || taken[i]) continue;
                taken[i] = true;
                // Keeps the order of wanted(), which must be ascending because the glyph ranges
                // are later built from this list.
                part.codepoints.push_back(wanted[i]);
            }
            // The primary's own list is dropped, as it is baked for every wanted code point
            // anyway.
            if (!plan.primary) plan.primary = font;
            else if (!part.codepoints.empty()) {
                // Counts families, not listings: a face repeated within one family finds its code
                // points taken and adds nothing.
                ++fallback_users[face_key_of(*font)];
                plan.fallbacks.push_back(std::move(part));
            }
        }
    }
    for (FamilyPlan& plan : plans) {
        for (FallbackPart& part : plan.fallbacks) part.shared = fallback_users[face_key_of(*part.font)] > 1;
    }
    return plans;
}

}  // namespace tarvel::ui
