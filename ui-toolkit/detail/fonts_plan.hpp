#pragma once
// How one bake of the font registry is laid out: which font of each family draws each wanted code
// point, and which fonts several families fall back on. Such a shared fallback (a large CJK face
// behind every UI family) is rasterized once per size and its glyphs handed to each family, instead
// of once per family and size.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ui-toolkit/fonts.hpp"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace tarvel::ui {

FaceKey face_key_of(const FontDefinition& font);

// A FreeType library of the registry's own, for reading faces apart from ImGui's builder; its
// handle is null when FreeType could not start.
struct FreeTypeLibrary {
    FreeTypeLibrary();
    ~FreeTypeLibrary();
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
    FT_LibraryRec_* handle = nullptr;
};

// The pixel height the builder is asked for, for an open face of the font at a size in pixels: the
// size itself for a line-sized font, the line that makes one em of the size for an em-sized one
// (ImGui's builder and the glyph demand both size faces by their line).
int line_pixels(const FontDefinition& font, FT_FaceRec_* face, int pixels);

// Which wanted code points each face holds, read from its Unicode map as ImGui's FreeType builder
// reads it. Each face is opened once; a face FreeType cannot open holds nothing and opens() is false.
class FaceCoverage {
public:
    explicit FaceCoverage(std::vector<char32_t> wanted);
    ~FaceCoverage();
    FaceCoverage(const FaceCoverage&) = delete;
    FaceCoverage& operator=(const FaceCoverage&) = delete;

    const std::vector<char32_t>& wanted() const { return wanted_; }
    bool opens(const FontDefinition& font);
    // One flag per wanted code point, in the order of wanted().
    const std::vector<bool>& holds(const FontDefinition& font);
    // The face's line_pixels() at a size; the size itself for a face that does not open.
    int line_pixels(const FontDefinition& font, int pixels);

private:
    std::unique_ptr<FreeTypeLibrary> library_;
    std::vector<char32_t> wanted_;
    std::map<FaceKey, std::vector<bool>> holds_;
    std::map<FaceKey, bool> opens_;
    std::map<FaceKey, double> line_per_em_;
};

// A later font of a family with exactly the code points no earlier font of the family holds.
struct FallbackPart {
    const FontDefinition* font = nullptr;
    std::vector<char32_t> codepoints;
    bool shared = false;  // other families fall back on the same face: baked once, glyphs handed over
};

// A family's first font that opens (baked for every wanted code point, it gives the family its
// metrics) and the fallbacks after it, in draw order. Fallbacks that supply nothing are left out.
struct FamilyPlan {
    const FontDefinition* primary = nullptr;
    std::vector<FallbackPart> fallbacks;
};

// One plan per family (fonts in draw order, unopenable fonts skipped); a family without a font
// that opens gets an empty plan.
std::vector<FamilyPlan> plan_families(const std::vector<std::vector<const FontDefinition*>>& families,
                                      FaceCoverage& coverage);

}  // namespace tarvel::ui
