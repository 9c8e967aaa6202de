/*
 * Tests which face and size a label gets for a given text, and whether the registered fonts match
 * what the kit says about them. The fixture installs the kit fonts and then the studio fonts into
 * one context, which the tests read through a region or through its font registry. One test
 * compares the character sets, kept as strings, with the character maps FreeType reads from the
 * font bytes.
 */
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <set>

#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-studio-kit/fonts/studio_fonts.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::olvan {
namespace {

using ui::FontChoice;
using ui::FontFamily;

class StudioFonts : public ::testing::Test {
protected:
    StudioFonts() {
        install_kit_fonts(context);
        install_studio_fonts(context);
    }
    ui::Context context;
    // Built from the context, so it must stay declared after it.
    ui::Region region{context, {{0, 0}, {100, 100}}, nullptr};
};

TEST_F(StudioFonts, FontForText) {
    FontChoice ui18 = style_font_with_size(region, 18);
    struct Case {
        const char* name;
        const char* family;
        const char* text;
        float size;
        bool compact;
        FontChoice want;
    };
    // A change of face can change the size too: 30 asked in barlow becomes 26 in stamp, or 17 when
    // compact, while mono at 12 grows to 19 in block. In the digit case the space belongs to the
    // stamp set, so the 2 alone sends the whole label to the UI font.
    const Case cases[] = {
        {"empty text keeps the family", "barlow", "", 30, false, {30, FontFamily::named("barlow")}},
        {"accented Latin", "serif", "Café", 22, false, {22, FontFamily::named("serif")}},
        {"en dash", "barlow", "Rock – Pop", 22, false, {22, FontFamily::named("barlow")}},
        {"CJK in barlow becomes stamp", "barlow", "混响", 30, false, {26, FontFamily::named("stamp")}},
        {"compact stamp", "barlow", "混响", 30, true, {17, FontFamily::named("stamp")}},
        {"a digit is in no set", "barlow", "混响 2", 30, false, ui18},
        {"Cyrillic stays in script", "script", "Привет", 24, false, {24, FontFamily::named("script")}},
        {"Cyrillic in barlow falls to the UI font", "barlow", "Привет", 24, false, ui18},
        {"mono with plain text", "mono", "abc", 12, false, {12, FontFamily::monospace()}},
        {"mono with CJK goes through block", "mono", "混响", 12, false, {19, FontFamily::named("block")}},
        {"script CJK in the brush set", "script", "混响", 20, false, {27, FontFamily::named("brush")}},
        {"serif CJK in engraved", "serif", "延迟", 20, true, {15, FontFamily::named("engraved")}},
        {"unknown family with plain text", "nothere", "abc", 30, true, style_font_with_size(region, 14)},
    };
    for (const auto& c : cases) EXPECT_EQ(font_for_text(region, c.family, c.text, c.size, c.compact), c.want) << c.name;
}

// The view is a copy that next_codepoint shortens on each turn, so the caller's view stays whole.
// Repeated characters count once.
std::set<char32_t> codepoints(std::string_view text) {
    std::set<char32_t> out;
    while (!text.empty()) out.insert(ui::next_codepoint(text));
    return out;
}

// The subset faces hold exactly their sets: a character outside would draw from the wrong face.
TEST_F(StudioFonts, SubsetFacesHoldExactlyTheirSets) {
    struct Case {
        const char* name;
        std::string_view set;
        std::size_t size;
    };
    const Case cases[] = {{"brush", brush_set(), 46},
                          {"stamp", stamp_set(), 82},
                          {"engraved", engraved_set(), 122},
                          {"block", block_set(), 143}};
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const auto& c : cases) {
        // Counts distinct characters, so editing a set means updating its number in the table
        // above.
        EXPECT_EQ(codepoints(c.set).size(), c.size) << c.name;
        const ui::FontDefinition* font = context.fonts().font(c.name);
        ASSERT_NE(font, nullptr) << c.name;
        FT_Face face;
        // FreeType reads these bytes in place instead of copying them, so the font definition must
        // outlive the face.
        ASSERT_EQ(FT_New_Memory_Face(library, font->bytes.data(), static_cast<FT_Long>(font->bytes.size()), 0, &face),
                  0);
        std::set<char32_t> mapped;
        FT_UInt glyph;
        // Glyph index 0 marks the end of the character map.
        for (FT_ULong ch = FT_Get_First_Char(face, &glyph); glyph != 0; ch = FT_Get_Next_Char(face, ch, &glyph))
            mapped.insert(static_cast<char32_t>(ch));
        EXPECT_EQ(mapped, codepoints(c.set)) << c.name;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

TEST_F(StudioFonts, EveryStudioFaceIsAFamilyOfItsOwn) {
    for (const char* name : {"barlow", "serif", "script", "digital", "brush", "stamp", "engraved", "block"})
        EXPECT_EQ(context.fonts().family_fonts(FontFamily::named(name)), std::vector<std::string>{name});
}

}  // namespace
}  // namespace tarvel::olvan
